/*
 * Connects the open Replay to the rest of the app: toolbar buttons, hotkeys, calendar clicks,
 * pointer presses and drags, and wheel turns become changes of the ReplayState, and nearly every
 * change ends in replay_chart_changed, which re-anchors drawings, damages the chart and marks the
 * ticket and toolbar dirty. A Replay is first pending, waiting for the user to drag its chart
 * area, and becomes open in replay_area_dragged; close_replay clears the open Replay, pending
 * state, press, drag and ticket state, and the chart anchor. The calendar reads the open Replay's
 * own days only while the selected source is the opened one, and otherwise the selected source's
 * days. replay_chart_hash folds every value the chart painting reads into one number, so a change
 * in any of them changes the hash.
 */
#include "app/replay/replay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "app/bot/average.h"
#include "app/bot/bot.h"
#include "app/commands.h"
#include "app/observe/observe.h"
#include "app/frame.h"
#include "app/panels/panels.h"
#include "app/placement.h"
#include "app/replay/chart_paint.h"
#include "app/replay/sources.h"
#include "app/replay/ticket.h"
#include "app/replay/trading.h"
#include "app/results/results.h"
#include "app/status/status.h"
#include "base/hash.h"
#include "model/money_format.h"
#include "ui/calendar.h"

namespace app {

namespace {

// Every status message from this file is placed against the Replay toolbar button.
constexpr ToolbarButton ANCHOR = ToolbarButton::Replay;

// Empty text is dropped, so a step that returns an empty message shows no status at all.
void say(App& app, std::string_view text) {
    if (!text.empty()) show_status(app, text, ANCHOR);
}

// A Replay command while no Replay is open says how to open one.
ReplayState* require_open(App& app) {
    // Commands that need a chart stop here with the how-to-open text and a null result.
    if (!app.replay.open) {
        show_status(app, NO_REPLAY_TEXT, ANCHOR);
        return nullptr;
    }
    return &*app.replay.open;
}

void chart_changed(App& app) { replay_chart_changed(app); }

// The pointer in overlay pixels (the canvas covers the monitor from its origin).
base::Point overlay_point(const App& app, const platform::Event& e) {
    // Canvas events already carry overlay coordinates; other surfaces carry screen coordinates,
    // shifted by the monitor origin (screen x 2000 on a monitor at x 1920 gives 80).
    if (e.surface == platform::SurfaceId::Canvas) return e.client;
    return {e.screen.x - float(app.monitor.x), e.screen.y - float(app.monitor.y)};
}

// The work area moved into overlay pixels the same way, so maximizing fills it and not the whole
// monitor.
base::RectF work_area_in_overlay(const App& app) {
    return {float(app.work_area.x - app.monitor.x), float(app.work_area.y - app.monitor.y),
            float(app.work_area.width), float(app.work_area.height)};
}

void toggle_maximized(App& app) {
    toggle_maximize(*app.replay.open, work_area_in_overlay(app));
    chart_changed(app);
}

}  // namespace

// The calendar shows the open Replay's own source: its days, its current day.
bool calendar_shows_open(const App& app) {
    // False with no open Replay, and false while the calendar has been cycled to a source other
    // than the opened one.
    return app.replay.open && app.replay.sources.selected == app.replay.sources.opened;
}

const model::DayList& calendar_day_list(App& app) {
    // The open Replay keeps its own day list; any other source asks source_days for it.
    if (calendar_shows_open(app)) return app.replay.open->days;
    return source_days(app, app.replay.sources.selected);
}

void replay_chart_changed(App& app) {
    // Drawings are re-anchored before the damage, so the repaint sees them where the new view puts
    // them.
    reanchor_replay_drawings(app);
    damage_chart(app);
    app.dirty.ticket = true;
    app.dirty.toolbar = true;
}

void replay_say(App& app, std::string_view text) { say(app, text); }

void reanchor_replay_drawings(App& app) {
    // What the user and the bot traded follows the cursor before the drawings do.
    track_observation(app);
    // These two run before the open check, so they also run when no Replay is open.
    bot_follow_cursor(app);
    if (!app.replay.open) return;
    // Each drawing that moves repaints where it was and where it lands.
    const uint64_t revision_before = app.document.revision;
    base::RectF moved;
    // The union starts from an empty rect and grows once per painted bounds the re-anchoring
    // reports.
    auto touched = [&](const model::Annotation& a) { moved = base::union_rect(moved, painted_bounds(app, a)); };
    // Nothing is damaged when no drawing moved.
    if (reanchor_drawings(app.replay.anchor, app.document, *app.replay.open, app.scale, touched)) {
        damage_edited(app, moved, revision_before);
        // Handles and selection boxes follow their drawings.
        damage_live_layers(app);
    }
}

void adopt_replay_drawings(App& app) {
    // Only with an open Replay: drawings are adopted against its current chart rectangle.
    if (app.replay.open) adopt_drawings(app.replay.anchor, app.document, app.replay.open->chart_rect);
}

void replay_button(App& app) {
    // A second press on the button closes the Replay or Calendar flyout; with no Replay active it
    // opens the calendar, otherwise the Replay panel.
    bool replay_panel =
        app.flyout && (app.flyout->kind == FlyoutKind::Replay || app.flyout->kind == FlyoutKind::Calendar);
    if (replay_panel) {
        close_panels(app);
    } else if (!replay_active(app)) {
        open_calendar(app);
    } else {
        close_panels(app);
        open_flyout(app, FlyoutKind::Replay, 0);
    }
}

void hand_button(App& app) {
    // The Hand button toggles: pressed again it goes back to the Mouse tool; it can only be
    // switched on while a Replay is open.
    if (app.settings.tool == ToolMode::Hand) {
        select_tool(app, ToolMode::Mouse);
    } else if (!app.replay.open) {
        show_status(app, NO_REPLAY_TEXT, ANCHOR);
    } else {
        select_tool(app, ToolMode::Hand);
        show_status(app, "Mãozinha: arraste o gráfico para trás e para frente", ANCHOR);
    }
}

void replay_hotkey(App& app, HotkeyAction action) {
    // Only the six Replay hotkeys are handled; every other action is ignored here.
    switch (action) {
        case HotkeyAction::ReplayNext: replay_command(app, ReplayCommand::StepForward); return;
        case HotkeyAction::ReplayBack: replay_command(app, ReplayCommand::StepBack); return;
        case HotkeyAction::ReplayPlay: replay_command(app, ReplayCommand::PlayPause); return;
        case HotkeyAction::ReplayBuy: ticket_command(app, TicketCommand::Buy); return;
        case HotkeyAction::ReplaySell: ticket_command(app, TicketCommand::Sell); return;
        case HotkeyAction::ReplayFlatten: ticket_command(app, TicketCommand::Flatten); return;
        default: return;
    }
}

void replay_command(App& app, ReplayCommand command) {
    // Opening the calendar and toggling numbering are handled before require_open, since both work
    // with no Replay open.
    if (command == ReplayCommand::OpenCalendar) {
        open_calendar(app);
        return;
    }
    if (command == ReplayCommand::Numbering) {
        app.replay.number_day_candles = !app.replay.number_day_candles;
        chart_changed(app);
        return;
    }
    ReplayState* r = require_open(app);
    if (!r) return;
    switch (command) {
        // Already handled above; listed so the switch names every command.
        case ReplayCommand::OpenCalendar:
        case ReplayCommand::Numbering: break;
        case ReplayCommand::PlayPause: play_pause(*r, app.now); break;
        case ReplayCommand::StepForward:
            // The bot hears of a bar close after every step forward, whatever message the step
            // returned.
            say(app, step_forward(*r));
            bot_on_bar_close(app);
            break;
        case ReplayCommand::StepBack: say(app, step_back(*r)); break;
        case ReplayCommand::PreviousDay: say(app, previous_day(*r)); break;
        case ReplayCommand::NextDay:
            // The bot does not carry its position overnight, even across a jump.
            if (next_day_exists(*r)) bot_before_day_jump(app);
            // The day jump itself runs whether or not a next day exists; it reports the outcome
            // through its message.
            say(app, next_day(*r));
            break;
        case ReplayCommand::RestartDay: say(app, restart_day(*r)); break;
        case ReplayCommand::ChangeArea:
            // The new area arrives later through replay_area_dragged, so nothing on the chart
            // changes yet and the function returns before chart_changed.
            app.replay.change_area = true;
            select_tool(app, ToolMode::TemplateCut);
            say(app, "Arraste a área do gráfico");
            return;
        // Returns at once: close_replay resets the open Replay, so r must not be used after it.
        case ReplayCommand::Close: close_replay(app); return;
        case ReplayCommand::ScrollBack: scroll(*r, series_of(*r), ScrollDirection::Back); break;
        case ReplayCommand::ScrollForward: scroll(*r, series_of(*r), ScrollDirection::Forward); break;
        case ReplayCommand::ZoomOut: zoom(*r, series_of(*r), ZoomDirection::Out); break;
        case ReplayCommand::ZoomIn: zoom(*r, series_of(*r), ZoomDirection::In); break;
        case ReplayCommand::Recenter: recenter(*r, series_of(*r)); break;
        case ReplayCommand::PointValue:
            r->point_value = next_point_value(r->point_value);
            // The revision is bumped so replay_chart_hash changes and the chart repaints with the
            // new point value.
            ++r->revision;
            say(app, "Valor do ponto: " + model::format_money(r->point_value) + " por contrato");
            break;
        // toggle_maximized calls chart_changed itself.
        case ReplayCommand::MaximizeRestore: toggle_maximized(app); return;
    }
    chart_changed(app);
}

void set_replay_speed(App& app, uint8_t index) {
    // Out-of-range indices clamp to the last speed; with five speeds, index 9 becomes 4.
    app.replay.speed_index = std::min<uint8_t>(index, uint8_t(REPLAY_SPEEDS.size() - 1));
    app.dirty.panel = true;
}

void set_replay_timeframe(App& app, size_t table_index) {
    ReplayState* r = require_open(app);
    if (!r) return;
    // Whatever set_timeframe reports is shown, and the chart is redrawn either way.
    say(app, set_timeframe(*r, table_index));
    chart_changed(app);
}

// ---- calendar ----

namespace {

// The calendar on a month, with no cell hovered: a hover belongs to the pointer's last
// move over the month shown then.
void show_calendar(App& app, int64_t month) {
    app.replay.calendar_hovered.reset();
    open_flyout(app, FlyoutKind::Calendar, month);
}

}  // namespace

void calendar_leave(App& app) {
    // Repaints only when a cell was hovered, so repeated leaves cost nothing.
    if (!app.replay.calendar_hovered) return;
    app.replay.calendar_hovered.reset();
    app.dirty.panel = true;
}

void open_calendar(App& app) {
    // Panels are closed first; with an empty day list nothing opens.
    close_panels(app);
    const model::DayList& days = calendar_day_list(app);
    if (days.empty()) return;
    // Defaults to the month of the last listed day, or the open Replay's current day while the
    // calendar shows that Replay.
    int64_t day = days.back();
    if (calendar_shows_open(app)) {
        if (auto current = replay_current_day(*app.replay.open)) day = *current;
    }
    show_calendar(app, ui::month_of_day(day));
}

void choose_replay_day(App& app, int64_t day) {
    close_panels(app);
    // A day without a session only shows a status; the Replay stays where it was.
    if (!ui::has_session(calendar_day_list(app), day)) {
        say(app, NO_SESSION_TEXT);
        return;
    }
    if (!calendar_shows_open(app)) {
        // No Replay, or another source than the open one: that source opens on the day.
        open_source(app, app.replay.sources.selected, day);
        return;
    }
    auto current = replay_current_day(*app.replay.open);
    // Only a forward jump from the current day counts as crossing a night for the bot.
    if (current && day > *current) bot_before_day_jump(app);
    say(app, choose_day(*app.replay.open, day));
    chart_changed(app);
}

void calendar_pointer(App& app, const platform::Event& e) {
    if (!app.flyout || app.flyout->kind != FlyoutKind::Calendar) return;
    // The layout is rebuilt from the flyout's month and scale with the same arguments
    // paint_calendar_panel uses, so hits match the painted cells.
    ui::CalendarLayout layout = ui::layout_calendar(app.flyout->param, app.flyout->scale, true);
    std::optional<size_t> hit = ui::calendar_hit(layout, e.client);
    std::optional<uint8_t> hovered;
    if (hit) hovered = uint8_t(*hit);
    // The panel repaints only when the hovered cell changes, including a change to none.
    if (hovered != app.replay.calendar_hovered) {
        app.replay.calendar_hovered = hovered;
        app.dirty.panel = true;
    }
    // Moves and presses only update the hover; items act on release over a cell.
    if (e.phase != platform::PointerPhase::Release || !hit) return;
    const ui::CalendarItem item = layout.items[*hit];
    switch (item.kind) {
        case ui::CalendarItemKind::PreviousMonth:
        case ui::CalendarItemKind::NextMonth:
            // When step_month has no month in that direction, the calendar stays where it is.
            if (auto month = ui::step_month(calendar_day_list(app), layout.month, item.kind)) {
                show_calendar(app, *month);
            }
            return;
        case ui::CalendarItemKind::Day: choose_replay_day(app, item.day); return;
        case ui::CalendarItemKind::Source: cycle_calendar_source(app); return;
        case ui::CalendarItemKind::OpenFile: ask_candle_file(app); return;
    }
}

void paint_calendar_panel(const App& app, render::PixmapView target) {
    if (!app.flyout) return;
    ui::CalendarLayout layout = ui::layout_calendar(app.flyout->param, app.flyout->scale, true);
    const bool shows_open = calendar_shows_open(app);
    // The same choice as calendar_day_list, but read-only: known_source_days is used for a source
    // other than the open one.
    const model::DayList& days = shows_open ? app.replay.open->days : *known_source_days(app, app.replay.sources.selected);
    std::optional<size_t> hovered;
    if (app.replay.calendar_hovered) hovered = *app.replay.calendar_hovered;
    std::optional<int64_t> current;
    if (shows_open) current = replay_current_day(*app.replay.open);
    const std::string line = source_line(app, app.replay.sources.selected);
    ui::paint_calendar(target, layout, days, hovered, current, app.text, line);
}

// ---- the chart area ----

bool replay_takes_area(const App& app) {
    // True while the area tool is active for a Replay that waits for its area or is changing it.
    return app.settings.tool == ToolMode::TemplateCut && (app.replay.pending || app.replay.change_area);
}

void replay_area_dragged(App& app, const base::RectF& area) {
    if (!app.replay.pending && !app.replay.change_area) return;
    // A too-small area shows a status and keeps the pending or change-area state, so the user can
    // drag again.
    if (area_too_small(area, app.scale)) {
        say(app, AREA_TOO_SMALL_TEXT);
        return;
    }
    // Changing the area of the open Replay takes precedence over a pending one when both flags are
    // set.
    if (app.replay.change_area && app.replay.open) {
        app.replay.change_area = false;
        move_chart_area(*app.replay.open, area);
    } else if (app.replay.pending) {
        // The pending state is moved out and cleared before creation, so a failed create_replay
        // leaves nothing pending, keeps the current tool and does not repaint.
        PendingReplay pending = std::move(*app.replay.pending);
        app.replay.pending.reset();
        auto created = create_replay(std::move(pending.tape), area, pending.day, opening_place(pending.source));
        if (!created) return;
        app.replay.open = std::move(created->replay);
        app.replay.sources.opened = pending.source;
        // Drawings made before the chart existed stay where they are.
        app.replay.anchor = ChartAnchor{.valid = false, .mapping = {}, .next_id = app.document.next_id, .ids = {}};
        say(app, created->message + pending.note);
    } else {
        // The change-area flag with no open Replay: the flag is dropped and nothing else happens.
        app.replay.change_area = false;
        return;
    }
    select_tool(app, ToolMode::Mouse);
    chart_changed(app);
}

void abandon_replay_area(App& app) {
    // Does nothing unless an area was being waited for; otherwise it drops both kinds of wait and
    // repaints the toolbar.
    if (!app.replay.pending && !app.replay.change_area) return;
    app.replay.pending.reset();
    app.replay.change_area = false;
    app.dirty.toolbar = true;
}

// ---- playback and closing ----

void replay_animation_tick(App& app) {
    if (!app.replay.open || !playing(*app.replay.open)) return;
    PlaybackTick tick = playback_tick(*app.replay.open, app.now, app.replay.speed_index);
    // A tick that neither advanced nor paused changes nothing on screen, so no status and no
    // repaint.
    if (!tick.advanced && !tick.paused) return;
    say(app, tick.message);
    // Only an advance is a bar close for the bot; a pause just shows its message.
    if (tick.advanced) bot_on_bar_close(app);
    chart_changed(app);
}

void close_replay(App& app) {
    // Bot and results are told first, while the Replay state still exists.
    bot_replay_closed(app);
    results_replay_closed(app);
    app.replay.change_area = false;
    // The carried tape's days are kept for the calendar; an opened file keeps its own.
    if (app.replay.open && app.replay.sources.opened == CARRIED_SOURCE)
        app.replay.calendar_days = std::move(app.replay.open->days);
    // Every press, drag, hover and ticket state is cleared, so no pointer handling refers to a
    // closed chart.
    app.replay.open.reset();
    app.replay.pending.reset();
    app.replay.press.reset();
    app.replay.price_click.reset();
    app.replay.line_drag.reset();
    app.replay.chart_pointer.reset();
    app.replay.ticket.hovered.reset();
    app.replay.ticket.pressed.reset();
    app.replay.ticket.dragging = false;
    // The drawings anchored to the chart were clipped to it; without the chart they show whole.
    const uint64_t revision_before = app.document.revision;
    base::RectF unclipped;
    // Collects the bounds of every drawing that was anchored to the chart; the anchor's ids must
    // still be intact here.
    for (const model::Annotation& a : app.document.annotations)
        if (app.replay.anchor.ids.contains(a.id)) unclipped = base::union_rect(unclipped, painted_bounds(app, a));
    if (!unclipped.empty()) {
        // The revision is bumped so damage_edited repaints those drawings without the chart's
        // clipping.
        ++app.document.revision;
        damage_edited(app, unclipped, revision_before);
    }
    app.replay.anchor = ChartAnchor{};
    track_observation(app);
    // The area tool and the price tool need a chart, so they fall back to Mouse.
    if (app.settings.tool == ToolMode::TemplateCut || app.settings.tool == ToolMode::ReplayPrice) select_tool(app, ToolMode::Mouse);
    damage_chart(app);
    app.dirty.ticket = true;
    app.dirty.toolbar = true;
}

// ---- pointer and wheel ----

void replay_pointer(App& app, const platform::Event& e) {
    // The ticket surface is handled first, even when no Replay is open.
    if (e.surface == platform::SurfaceId::Ticket) {
        ticket_pointer(app, e);
        return;
    }
    if (!app.replay.open) return;
    ReplayState& r = *app.replay.open;
    base::Point p = overlay_point(app, e);
    PlotRect plot = plot_rect(r.chart_rect, app.scale);
    // A line drag takes the event first, except while a pan is in progress.
    if (app.replay.press != ChartPress::Pan && line_drag_pointer(app, e, p)) return;
    switch (e.phase) {
        case platform::PointerPhase::Press: {
            // Only a non-middle press on the chart-input window reaches the results layer.
            if (!e.middle && e.surface == platform::SurfaceId::ChartInput && results_press(app, p)) return;
            if (!e.middle) {
                ChartCorner corner = chart_corner_buttons(r.chart_rect, app.scale);
                if (corner.close.contains(p)) {
                    close_replay(app);
                    return;
                }
                if (corner.maximize.contains(p)) {
                    toggle_maximized(app);
                    return;
                }
            }
            // A pan starts with the middle button on any surface, or with the Hand tool on the
            // canvas, and only inside the chart rectangle.
            bool drags = e.middle || (e.surface == platform::SurfaceId::Canvas && app.settings.tool == ToolMode::Hand);
            if (drags && r.chart_rect.contains(p)) {
                app.replay.press = ChartPress::Pan;
                app.replay.pan = begin_pan(r, plot, p);
            }
            return;
        }
        case platform::PointerPhase::Move:
            // The remembered pointer is cleared outside the chart, which turns replay_cursor off
            // for it.
            set_chart_pointer(app, r.chart_rect.contains(p) ? std::optional(p) : std::nullopt);
            if (app.replay.press == ChartPress::Pan && pan_to(r, series_of(r), plot, app.replay.pan, p)) {
                chart_changed(app);
            }
            return;
        // A release ends any press.
        case platform::PointerPhase::Release: app.replay.press.reset(); return;
    }
}

std::optional<platform::CursorKind> replay_cursor(const App& app, platform::SurfaceId surface) {
    using platform::CursorKind;
    const auto& ctx = app.replay;
    if (!ctx.open) return std::nullopt;
    // Priority: an active pan, then a line drag, then what lies under the remembered pointer.
    if (ctx.press == ChartPress::Pan) return ctx.pan.price_strip ? CursorKind::SizeNS : CursorKind::ClosedHand;
    if (ctx.line_drag) return CursorKind::SizeNS;
    if (!ctx.chart_pointer) return std::nullopt;
    const ReplayState& r = *ctx.open;
    const base::Point p = *ctx.chart_pointer;
    const ChartCorner corner = chart_corner_buttons(r.chart_rect, app.scale);
    const ToolMode tool = app.settings.tool;
    // The corner buttons answer the chart-input window and the Hand tool; drawing
    // tools draw over them.
    const bool corners_act = surface == platform::SurfaceId::ChartInput || tool == ToolMode::Hand;
    if (corners_act && (corner.close.contains(p) || corner.maximize.contains(p))) return CursorKind::Hand;
    const bool grabs_lines = surface == platform::SurfaceId::ChartInput || tool == ToolMode::Select || tool == ToolMode::Hand;
    if (grabs_lines && line_at(r, app.scale, p)) return CursorKind::SizeNS;
    // The strip 76·s wide at the chart's right edge is the price strip of plot_rect; a Hand drag
    // there scales the price range.
    if (surface == platform::SurfaceId::Canvas && tool == ToolMode::Hand && p.x >= r.chart_rect.right() - 76 * app.scale)
        return CursorKind::SizeNS;
    return std::nullopt;
}

void replay_wheel(App& app, const platform::Event& e) {
    if (!app.replay.open || e.wheel_delta == 0) return;
    ReplayState& r = *app.replay.open;
    // Always screen coordinates, whatever surface the wheel event came from.
    base::Point p = {e.screen.x - float(app.monitor.x), e.screen.y - float(app.monitor.y)};
    if (!r.chart_rect.contains(p)) return;
    int magnitude = std::abs(e.wheel_delta);
    // One step per 120 units of wheel delta, at least 1 and at most 3: 60 gives 1, 240 gives 2 and
    // 600 gives 3; a positive delta zooms in.
    int steps = magnitude < 120 ? 1 : std::min(magnitude / 120, 3);
    for (int i = 0; i < steps; ++i) {
        zoom(r, series_of(r), e.wheel_delta > 0 ? ZoomDirection::In : ZoomDirection::Out);
    }
    chart_changed(app);
}

void replay_ticket_leave(App& app) { ticket_leave(app); }

// ---- presentation ----

void present_replay(App& app, platform::Shell& shell, bool ticket_dirty) {
    using platform::SurfaceId;
    // The chart-input window is shown only with the Mouse tool; with any other tool it is hidden
    // so the canvas gets the pointer.
    if (app.settings.tool == ToolMode::Mouse && app.replay.open) {
        // The controls are stacked above it once every window is in place (present).
        present_surface(shell, SurfaceId::ChartInput, false,
                        chart_input_rect(app.replay.open->chart_rect, app.monitor),
                        [](render::PixmapView v) { v.fill(0x01000000); });
    } else {
        shell.hide(SurfaceId::ChartInput);
    }
    present_ticket(app, shell, ticket_dirty);
}

std::optional<uint64_t> replay_chart_hash(const App& app) {
    if (!app.replay.open) return std::nullopt;
    const ReplayState& r = *app.replay.open;
    // Every value the chart painting reads is mixed in; a new one that affects the picture must be
    // added too.
    uint64_t h = 0x5eed;
    auto mix = [&h](uint64_t v) { h = base::hash_combine(h, v); };
    mix(r.first_visible);
    mix(r.visible_count);
    mix(r.cursor);
    mix(uint64_t(r.timeframe));
    mix(r.revision);
    // Doubles and floats are mixed by their exact bits, so any change in a price or in the
    // rectangle changes the hash.
    mix(std::bit_cast<uint64_t>(r.price_min));
    mix(std::bit_cast<uint64_t>(r.price_max));
    mix(std::bit_cast<uint32_t>(r.chart_rect.x));
    mix(std::bit_cast<uint32_t>(r.chart_rect.y));
    mix(std::bit_cast<uint32_t>(r.chart_rect.width));
    mix(std::bit_cast<uint32_t>(r.chart_rect.height));
    mix(r.maximized ? 1 : 0);  // the corner button's icon
    mix(app.replay.number_day_candles ? 1 : 0);
    mix(app.bot.on ? 1 : 0);
    mix(app.results.average_shown ? 1 : 0);
    mix(app.bot.bot_revision);
    mix(app.bot.bot_trades.size());
    mix(app.bot.ai_refusals.size());
    mix(std::hash<std::string>{}(bot_header(app)));
    mix(r.book.orders().size());
    mix(r.book.fills().size());
    mix(r.book.closed_trades().size());
    const auto& position = r.book.position();
    mix(position.quantity);
    mix(uint64_t(position.side));
    mix(std::bit_cast<uint64_t>(position.average));
    // An absent stop or target mixes the constant 1 in place of its price bits.
    mix(position.stop ? std::bit_cast<uint64_t>(*position.stop) : 1);
    mix(position.target ? std::bit_cast<uint64_t>(*position.target) : 1);
    // The preview follows the pointer only while a level is being placed, so the
    // chart is not repainted for every move of the pointer over it.
    if (auto preview = price_preview(app)) {
        // Preview levels are offset by 2 so they never equal the 0 that marks no preview.
        mix(uint64_t(preview->level) + 2);
        mix(std::bit_cast<uint64_t>(preview->price));
    } else {
        mix(0);
    }
    mix(std::bit_cast<uint64_t>(r.point_value));
    mix(r.contracts);
    mix(replay_tags_right(app) ? 1 : 0);
    return h;
}

// The bot's average for the visible bars while the bot is on and the average is shown.
static std::vector<std::optional<double>> bot_average_values(const App& app) {
    if (!app.replay.open || !app.bot.on || !app.results.average_shown) return {};
    const ReplayState& r = *app.replay.open;
    // Guards the last index first_visible + visible_count − 1 against wrapping when no bars are
    // visible.
    if (r.visible_count == 0) return {};
    return bot_averages(r, r.first_visible, r.first_visible + r.visible_count - 1);
}

void reserve_bars_under_ticket(App& app) {
    if (!app.replay.open) return;
    ReplayState& r = *app.replay.open;
    const base::RectI ticket = ticket_rect(app);
    const PlotRect plot = plot_rect(r.chart_rect, app.scale);
    const float left = float(ticket.x - app.monitor.x);
    uint64_t reserved = 0;
    // A ticket over the plot's right half hides the bars that would come next.
    if (left > plot.left + plot.width / 2 && left < plot.right()) {
        const float slot = slot_width(plot, r.visible_count);
        reserved = uint64_t(std::ceil((plot.right() - left) / slot));
    }
    // Written on every call, so a ticket moved away resets the reservation to 0.
    r.right_reserved = reserved;
}

bool replay_tags_right(const App& app) {
    if (!app.replay.open) return false;
    // The ticket's middle left of the plot's middle: it covers the left edge's labels.
    const base::RectI ticket = ticket_rect(app);
    const PlotRect plot = plot_rect(app.replay.open->chart_rect, app.scale);
    // Compares the ticket's horizontal centre with the plot's centre, both in overlay pixels.
    const float middle = float(ticket.x - app.monitor.x) + float(ticket.width) / 2;
    return middle < plot.left + plot.width / 2;
}

void paint_replay_chart(const App& app, render::PixmapView layer) {
    if (!app.replay.open) return;
    // Each paint recomputes the preview, the averages and the tag side, so they follow the pointer
    // and the ticket.
    paint_chart(layer, *app.replay.open,
                ChartPaintOptions{.scale = app.scale,
                                  .numbering = app.replay.number_day_candles,
                                  .bot_status = bot_header(app),
                                  .bot_trades = app.bot.bot_trades,
                                  .ai_refusals = app.bot.ai_refusals,
                                  .preview = price_preview(app),
                                  .average = bot_average_values(app),
                                  .tags_right = replay_tags_right(app)},
                app.text);
}

base::RectF replay_chart_area(const App& app) {
    // With no open Replay the area is an empty rectangle.
    return app.replay.open ? app.replay.open->chart_rect : base::RectF{};
}

bool replay_animating(const App& app) { return app.replay.open && playing(*app.replay.open); }

// Pending counts as active, so the Replay button offers its panel while an area is awaited.
bool replay_active(const App& app) { return app.replay.open.has_value() || app.replay.pending.has_value(); }

bool replay_loaded(const App& app) { return app.replay.open.has_value(); }

}  // namespace app
