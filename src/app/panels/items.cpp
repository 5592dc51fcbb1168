/*
 * Turns flyout item clicks into changes of the app state, and builds the snapshot the flyouts are
 * drawn from. flyout_state copies settings plus Replay, Bot, template and source state into a
 * ui::FlyoutState. run_item first cancels any armed template or source deletion unless the click
 * is that deletion's own ×, then dispatches on the item kind, clamping indexes to their preset
 * ranges. Most Replay items go through needs_replay, which shows a toast and stops when no Replay
 * is open. The status builders produce the first titles of the Replay and Bot flyouts.
 */
#include "app/panels/items.h"

#include <algorithm>
#include <variant>

#include "app/bot/bot.h"
#include "app/bot/runner.h"
#include "app/results/results.h"
#include "app/commands.h"
#include "app/observe/observe.h"
#include "app/panels/panels.h"
#include "app/replay/replay.h"
#include "app/replay/sources.h"
#include "app/status/status.h"
#include "app/templates/templates.h"
#include "app/tools/candle.h"
#include "app/tools/stamps.h"
#include "app/panels/colours.h"

namespace app {

namespace {

using K = ui::FlyoutItemKind;

// The series of the block whose own flyout is open, none for any other flyout.
std::optional<uint32_t> open_block(const App& app) {
    // param is read as a series only for a CandleBlock flyout, and narrowed to 32 bits.
    if (!app.flyout || app.flyout->kind != FlyoutKind::CandleBlock) return std::nullopt;
    return uint32_t(app.flyout->param);
}

// Settings the flyout shows change while it stays open.
void repaint_in_place(App& app) {
    // The canvas is not marked here; callers whose setting changes how the canvas looks also set
    // dirty.canvas themselves.
    app.dirty.panel = true;
    app.dirty.toolbar = true;
}

// A Replay command with no Replay open shows where to open one and does nothing else.
bool needs_replay(App& app) {
    if (app.replay.open) return false;
    // The toast appears beside the Replay button, and the caller returns without running the
    // command.
    show_status(app, NO_REPLAY_TEXT, ToolbarButton::Replay);
    return true;
}

void set_drawing_tool(App& app, const ui::FlyoutItem& item) {
    // A shape replaces the pen until a pen is chosen again; the pen kind is kept meanwhile.
    app.settings.shape = ui::item_shape(item);
    if (!app.settings.shape) app.settings.pen = ui::item_pen(item);
    select_tool(app, ToolMode::Draw);
}

// "Largura N": in a block's own flyout it resizes that block (the flyout stays open), in the
// Trade flyout it is the width of the next candles.
void candle_width(App& app, uint64_t index) {
    // Indexes above 7 fall back to the last preset.
    index = std::min<uint64_t>(index, 7);
    // With a block's flyout open, only that block changes, and the panel repaints to show its new
    // width.
    if (auto series = open_block(app)) {
        set_block_width(app, *series, index);
        app.dirty.panel = true;
        return;
    }
    // The index is stored before choose_candle_tool so the tool starts with the chosen width.
    app.settings.candle_width_index = index;
    choose_candle_tool(app);
}

}  // namespace

ui::FlyoutState flyout_state(const App& app) {
    ui::FlyoutState s;
    s.tool = app.settings.tool;
    s.shape = app.settings.shape;
    s.pen = app.settings.pen;
    s.width_index = app.settings.width_index;
    s.trade_tool = app.settings.trade_tool;
    s.new_block = next_candle_starts_block(app);
    s.candle_numbering = app.settings.candle_numbering;
    s.candle_width_index = app.settings.candle_width_index;
    // Set only for a block's own flyout; the preset is derived from the document at the current
    // scale.
    if (auto series = open_block(app)) s.block_width_index = block_width_preset(app.document, *series, app.scale);
    // Cutting shows only while TemplateCut is the tool and region_for_replay gives nothing.
    s.template_cutting = app.settings.tool == ToolMode::TemplateCut && !region_for_replay(app);
    s.stamp = app.settings.stamp;
    s.stamp_size_index = app.settings.stamp_size_index;
    s.next_number = next_stamp_number(app.document);
    s.text_size_index = app.settings.text_size_index;
    s.ink = app.settings.ink;
    // With the board off, board stays empty so the flyout marks the transparent option.
    if (app.settings.board_on) s.board = app.settings.board_colour;
    s.board_custom = app.settings.board_custom;
    s.replay_loaded = app.replay.open.has_value();
    s.playing = app.replay.open && app.replay.open->play_clock.has_value();
    s.speed_index = app.replay.speed_index;
    if (app.replay.open) {
        // A time frame is offered when it is a whole multiple of the tape's own spacing.
        constexpr int64_t FRAMES[4] = {1, 5, 15, 60};
        // The base is clamped to at least 1 so the modulo never divides by zero. For example, base
        // 5 rejects 1 (below the base) and accepts 5, 15 and 60, giving the mask 0b1110; base 3
        // accepts only 15 and 60, giving 0b1100.
        const int64_t base = std::max<int64_t>(app.replay.open->base_timeframe, 1);
        s.time_frames_allowed = 0;
        for (uint8_t i = 0; i < 4; ++i) {
            if (FRAMES[i] >= base && FRAMES[i] % base == 0) s.time_frames_allowed |= uint8_t(1u << i);
            // If the current timeframe is none of the four, time_frame keeps the FlyoutState
            // default.
            if (FRAMES[i] == app.replay.open->timeframe) s.time_frame = i;
        }
    }
    s.number_day_candles = app.replay.number_day_candles;
    s.replay_status = replay_status_line(app);
    s.bot_on = app.bot.on;
    s.observe_on = app.observe.observing;
    s.bot_target = app.bot.target_index;
    s.bot_stop = app.bot.stop_index;
    // A running results job's progress text takes the place of the Bot status line.
    s.bot_status = results_progress_text(app).value_or(bot_status_line(app));
    if (app.results.job) s.backtest_percent = app.results.job->percent;
    s.bot_average = app.results.average_shown;
    for (const model::Template& t : app.templates.list) s.templates.push_back(t.id);
    // A template is shown as being placed only while the paste tool is active.
    if (app.settings.tool == ToolMode::TemplatePaste) s.placing_template = app.templates.armed;
    s.pending_delete = app.templates.pending_delete;
    for (size_t i = 0; i < source_count(app); ++i) {
        s.sources.push_back(source_symbol(app, i));
        s.source_files.push_back(source_file_name(app, i));
    }
    // A source removed from the list leaves source_open empty, so no entry is marked open.
    if (app.replay.open && app.replay.sources.opened != REMOVED_SOURCE) s.source_open = app.replay.sources.opened;
    s.source_pending_delete = app.replay.sources.pending_delete;
    return s;
}

void run_item(App& app, const ui::FlyoutItem& item) {
    // Any click but one on a template's × cancels an armed deletion.
    if (item.kind != K::TemplateDelete && app.templates.pending_delete) {
        app.templates.pending_delete.reset();
        app.dirty.panel = true;
    }
    // In the same way, an armed candle source deletion is cancelled by any item except its own ×.
    if (item.kind != K::CandleSourceDelete && app.replay.sources.pending_delete) {
        app.replay.sources.pending_delete.reset();
        app.dirty.panel = true;
    }
    // value carries indexes and ids; enum-like choices (trade tool, block mode, direction, stamp)
    // come from e0 instead.
    const uint64_t v = item.value;
    switch (item.kind) {
        case K::DrawTool: set_drawing_tool(app, item); return;
        case K::LineWidth:
            app.settings.width_index = std::min<uint64_t>(v, 3);
            app.dirty.canvas = true;
            repaint_in_place(app);
            return;
        case K::TradeToolChoice:
            // e0 is clamped to 6 before the cast, so no TradeTool beyond that value is produced.
            app.settings.trade_tool = model::TradeTool(std::min<uint8_t>(item.e0, 6));
            select_tool(app, ToolMode::Trade);
            return;
        // True starts a new block; any other e0 continues the current one.
        case K::BlockMode: choose_block_mode(app, item.e0 == ui::BLOCK_NEW); return;
        case K::NumberCandles:
            app.settings.candle_numbering = !app.settings.candle_numbering;
            app.dirty.canvas = true;
            repaint_in_place(app);
            return;
        case K::ContinueThisBlock:
            // Block commands do nothing unless the block's own flyout is open.
            if (auto series = open_block(app)) continue_this_block(app, *series);
            return;
        case K::SaveBlockAsTemplate:
            if (auto series = open_block(app)) save_block_as_template(app, *series);
            // The flyout closes even when no block flyout was open and nothing was saved.
            close_panels(app);
            return;
        case K::DeleteBlock:
            if (auto series = open_block(app)) delete_block(app, *series);
            return;
        case K::GoToDate:
            // The calendar opens in place of this flyout.
            close_panels(app);
            open_calendar(app);
            return;
        case K::PlayPause:
            // This returns before the repaint, because the toast already marks what needs
            // repainting.
            if (needs_replay(app)) return;
            replay_command(app, ReplayCommand::PlayPause);
            repaint_in_place(app);
            return;
        case K::StepBack:
            if (!needs_replay(app)) replay_command(app, ReplayCommand::StepBack);
            return;
        case K::StepForward:
            if (!needs_replay(app)) replay_command(app, ReplayCommand::StepForward);
            return;
        case K::EndReplay:
            if (!needs_replay(app)) replay_command(app, ReplayCommand::Close);
            return;
        case K::DayStep:
            // A nonzero e0 means forward (the next day); zero means the previous day. Scroll and
            // Zoom below follow the same rule.
            if (!needs_replay(app)) replay_command(app, item.e0 ? ReplayCommand::NextDay : ReplayCommand::PreviousDay);
            return;
        case K::Scroll:
            if (!needs_replay(app))
                replay_command(app, item.e0 ? ReplayCommand::ScrollForward : ReplayCommand::ScrollBack);
            return;
        case K::Zoom:
            if (!needs_replay(app)) replay_command(app, item.e0 ? ReplayCommand::ZoomIn : ReplayCommand::ZoomOut);
            return;
        case K::BackToCurrent:
            if (!needs_replay(app)) replay_command(app, ReplayCommand::Recenter);
            return;
        case K::PointValue:
            if (!needs_replay(app)) replay_command(app, ReplayCommand::PointValue);
            return;
        case K::Speed:
            set_replay_speed(app, uint8_t(std::min<uint64_t>(v, 3)));
            repaint_in_place(app);
            return;
        case K::ChartArea:
            // Only a loaded Replay has an area to change; without one the item does nothing.
            if (app.replay.open) replay_command(app, ReplayCommand::ChangeArea);
            return;
        case K::TimeFrame:
            if (needs_replay(app)) return;
            // A value above 3 leaves the timeframe as it is, but the flyout is still repainted.
            if (v <= 3) set_replay_timeframe(app, size_t(v));
            repaint_in_place(app);
            return;
        case K::NumberDayCandles:
            // No needs_replay check here: the command is sent even with no Replay open.
            replay_command(app, ReplayCommand::Numbering);
            repaint_in_place(app);
            return;
        case K::MonthStep:
        case K::CalendarDay:
            // Items of the calendar, which runs them itself.
            return;
        case K::BotToggle: bot_toggle(app); return;
        case K::ObserveToggle: observe_toggle(app); return;
        case K::BotTarget:
            app.bot.target_index = uint8_t(std::min<uint64_t>(v, 3));
            repaint_in_place(app);
            return;
        case K::BotStop:
            app.bot.stop_index = uint8_t(std::min<uint64_t>(v, 3));
            repaint_in_place(app);
            return;
        case K::CandleWidth: candle_width(app, v); return;
        case K::StampChoice:
            app.settings.stamp = model::StampKind(std::min<uint8_t>(item.e0, 11));
            select_tool(app, ToolMode::Stamps);
            return;
        case K::StampSize:
            app.settings.stamp_size_index = std::min<uint64_t>(v, 3);
            app.dirty.canvas = true;
            repaint_in_place(app);
            return;
        case K::TextSize:
            app.settings.text_size_index = std::min<uint64_t>(v, 3);
            app.dirty.canvas = true;
            repaint_in_place(app);
            return;
        case K::ColorSwatch: pick_ink(app, *ui::item_colour(item)); return;
        // An item without a colour means the transparent board, which turns the board off.
        case K::BoardOption: pick_board(app, ui::item_colour(item)); return;
        case K::BoardCustom: choose_board_colour(app); return;
        case K::NewTemplate:
            // Any pending Replay area choice is dropped before the template cutter takes over.
            abandon_replay_area(app);
            select_tool(app, ToolMode::TemplateCut);
            return;
        case K::TemplateThumb: arm_template(app, v); return;
        case K::TemplateDelete: template_delete_click(app, v); return;
        case K::OpenCandleFile: ask_candle_file(app); return;
        case K::CandleSource: source_item_click(app, size_t(v)); return;
        case K::CandleSourceDelete: source_delete_click(app, size_t(v)); return;
        case K::BotResults: bot_results_item(app); return;
        case K::ClassResults: class_results_item(app); return;
        case K::BotAverage: toggle_bot_average(app); return;
    }
}

// For example, an open Replay with no day, paused, gives "Replay · pausado"; with playing and
// speed_index 9 the speed is clamped to the last label, "20×".
std::string replay_status_text(bool open, std::optional<std::string_view> day, bool playing, uint8_t speed_index) {
    if (!open) return "Replay · escolha um dia";
    std::string line = "Replay";
    // An empty day is treated like a missing one, so no stray separator is added.
    if (day && !day->empty()) line += " · " + std::string(*day);
    static constexpr std::string_view SPEEDS[] = {"5×", "10×", "15×", "20×"};
    line += " · ";
    line += playing ? SPEEDS[std::min<uint8_t>(speed_index, 3)] : "pausado";
    return line;
}

std::string replay_status_line(const App& app) {
    if (!app.replay.open) return replay_status_text(false, std::nullopt, false, app.replay.speed_index);
    std::optional<std::string> day;
    // A day is shown only when replay_current_day reports one.
    if (replay_current_day(*app.replay.open)) {
        // "DD/MM/YYYY" of the replayed time.
        day = replay_time_text(series_of(*app.replay.open), app.replay.open->base_timeframe).substr(0, 10);
    }
    // The view points into the local day string, which lives until this call returns.
    return replay_status_text(true, day ? std::optional<std::string_view>(*day) : std::nullopt,
                              app.replay.open->play_clock.has_value(), app.replay.speed_index);
}

// The checks run in order: closed Replay, Bot off, then a stop after two losses today, and only
// after that the operation count and AI suffix.
std::string bot_status_text(bool replay_open, bool on, uint32_t losses_today, uint64_t entries, BotAi ai) {
    if (!replay_open) return "Abra o Replay para ligar";
    if (!on) return std::string(BOT_OFF_TEXT);
    if (losses_today >= 2) return "Bot parou: 2 perdas hoje";
    std::string line = "Bot ligado · " + operations_text(entries);
    switch (ai) {
        case BotAi::Off: break;
        case BotAi::Ready: line += " · com IA"; break;
        case BotAi::Unavailable: line += " · sem IA"; break;
    }
    return line;
}

std::string bot_status_line(const App& app) {
    // With no Replay open, the first check returns, so the other arguments are never read.
    if (!app.replay.open) return bot_status_text(false, app.bot.on, 0, 0, BotAi::Off);
    BotAi ai = BotAi::Off;
    switch (app.ai.ai_status) {
        case AiStatus::Off: break;
        case AiStatus::Ready: ai = BotAi::Ready; break;
        case AiStatus::Unavailable: ai = BotAi::Unavailable; break;
    }
    // The count is clamped before narrowing so a huge value cannot wrap to a small one.
    const size_t losses = bot_losses_today(*app.replay.open);
    // The operation count is the number of trades the Bot has made.
    return bot_status_text(true, app.bot.on, uint32_t(std::min<size_t>(losses, UINT32_MAX)), app.bot.bot_trades.size(), ai);
}

}  // namespace app
