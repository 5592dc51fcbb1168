/*
 * Runs the Replay's order ticket window. It computes the window's layout and screen rect, builds
 * the texts and colours from the open Replay's book, and turns pointer input into hover, press,
 * drag and tooltip changes. It also paints the window through the shell. A control runs on
 * release, and only when the release lands on the control that was pressed; it then maps to
 * replay_command or ticket_command. The ticket's position is kept on the ReplayState as an offset
 * from the chart rect, while hover, press, drag and collapse live in app.replay.ticket. Its
 * tooltips share app.tooltip under keys of TICKET_TOOLTIP_KEY plus the control.
 */
#include "app/replay/ticket.h"

#include <algorithm>
#include <cmath>

#include "app/frame.h"
#include "app/placement.h"
#include "app/replay/replay.h"
#include "app/replay/session.h"
#include "app/replay/trading.h"
#include "app/status/status.h"
#include "model/money_format.h"

namespace app {

namespace {

using ui::TicketControl;

constexpr base::Rgba BRIGHT_TEXT = base::Rgba::from_packed(0xFFECE9E8);
// The symbol in the ticket's title is cut to this many characters.
constexpr size_t TITLE_SYMBOL_CHARS = 14;

// Positive points show in the gain colour, negative in the loss colour, and zero as neutral.
base::Rgba result_colour(double points) {
    return points > 0 ? ui::TICKET_GAIN : points < 0 ? ui::TICKET_LOSS : ui::TICKET_NEUTRAL;
}

// The first n characters of a UTF-8 text.
std::string first_chars(std::string_view text, size_t n) {
    // Characters are counted by skipping UTF-8 continuation bytes (10xxxxxx). The loop stops at
    // the lead byte of character n + 1, so a multi-byte character is never cut. Example: n = 2 on
    // "ção" stops at i = 3 and returns "cã".
    size_t i = 0, count = 0;
    while (i < text.size()) {
        if ((uint8_t(text[i]) & 0xC0) != 0x80) {
            if (count == n) break;
            ++count;
        }
        ++i;
    }
    return std::string(text.substr(0, i));
}

void run_control(App& app, TicketControl control) {
    switch (control) {
        case TicketControl::Collapse:
            // Collapsing hides any tooltip, because tooltip texts depend on the collapsed state
            // that ticket_tooltip takes.
            app.replay.ticket.collapsed = !app.replay.ticket.collapsed;
            hide_tooltip(app);
            app.dirty.ticket = true;
            return;
        case TicketControl::PreviousDay: replay_command(app, ReplayCommand::PreviousDay); return;
        case TicketControl::StepBack: replay_command(app, ReplayCommand::StepBack); return;
        case TicketControl::PlayPause: replay_command(app, ReplayCommand::PlayPause); return;
        case TicketControl::StepForward: replay_command(app, ReplayCommand::StepForward); return;
        case TicketControl::NextDay: replay_command(app, ReplayCommand::NextDay); return;
        case TicketControl::RestartDay: replay_command(app, ReplayCommand::RestartDay); return;
        case TicketControl::Minus: ticket_command(app, TicketCommand::ContractsMinus); return;
        case TicketControl::Plus: ticket_command(app, TicketCommand::ContractsPlus); return;
        case TicketControl::Step1: ticket_command(app, TicketCommand::Step1); return;
        case TicketControl::Step5: ticket_command(app, TicketCommand::Step5); return;
        case TicketControl::Step10: ticket_command(app, TicketCommand::Step10); return;
        case TicketControl::Buy: ticket_command(app, TicketCommand::Buy); return;
        case TicketControl::Sell: ticket_command(app, TicketCommand::Sell); return;
        case TicketControl::Flatten: ticket_command(app, TicketCommand::Flatten); return;
        case TicketControl::Reverse: ticket_command(app, TicketCommand::Reverse); return;
        case TicketControl::Stop: ticket_command(app, TicketCommand::StopMode); return;
        case TicketControl::Target: ticket_command(app, TicketCommand::TargetMode); return;
    }
}

// The hovered control changes: the ticket repaints and the tooltip follows, as on the toolbar.
void set_ticket_hovered(App& app, std::optional<TicketControl> hovered) {
    auto& t = app.replay.ticket;
    // Nothing happens when the hover is unchanged, so moving within one control does not restart
    // its tooltip.
    if (hovered == t.hovered) return;
    t.hovered = hovered;
    app.dirty.ticket = true;
    const bool has_tooltip = hovered && ui::ticket_tooltip(*hovered, t.collapsed);
    // No tooltip starts while a control is pressed. A tooltip already pending for the same key is
    // left alone; otherwise it restarts as pending.
    if (has_tooltip && !t.pressed) {
        // Example: the control whose enumerator value is 3 uses key 0x83.
        const uint8_t key = uint8_t(TICKET_TOOLTIP_KEY + uint8_t(*hovered));
        if (app.tooltip.state != TooltipState::Pending || app.tooltip.button != key) {
            app.tooltip = {TooltipState::Pending, key};
            app.dirty.bubble = true;
        }
    } else if (ticket_tooltip_control(app.tooltip.button)) {
        hide_tooltip(app);
    }
}

}  // namespace

std::optional<TicketControl> ticket_tooltip_control(uint8_t key) {
    // Keys below the range (the toolbar's own) or at or past TICKET_TOOLTIP_KEY plus the control
    // count stand for no ticket control.
    if (key < TICKET_TOOLTIP_KEY || key >= TICKET_TOOLTIP_KEY + ui::TICKET_CONTROL_COUNT) return std::nullopt;
    return TicketControl(key - TICKET_TOOLTIP_KEY);
}

std::optional<std::string_view> ticket_tooltip_text(const App& app, uint8_t key) {
    auto control = ticket_tooltip_control(key);
    // There is no tooltip without an open Replay, so a key left over from a closed Replay shows
    // nothing.
    if (!control || !app.replay.open) return std::nullopt;
    return ui::ticket_tooltip(*control, app.replay.ticket.collapsed);
}

std::optional<base::RectI> ticket_bubble_rect(const App& app, uint8_t key, int32_t w, int32_t h) {
    auto control = ticket_tooltip_control(key);
    if (!control || !app.replay.open) return std::nullopt;
    const ui::TicketLayout layout = ticket_layout(app);
    const base::RectI ticket = ticket_rect(app);
    for (const auto& b : layout.buttons) {
        if (b.id != *control) continue;
        // Button rects are relative to the ticket window, so the window's x and y are added. The
        // bubble is centred on the button, with its bottom 6 pixels times the scale above the
        // button's top. clamp_into then moves it inside the monitor.
        const double x = ticket.x + b.rect.x + b.rect.width / 2.0 - w / 2.0;
        const double y = ticket.y + b.rect.y - 6.0 * app.scale - h;
        return clamp_into({int32_t(std::lround(x)), int32_t(std::lround(y)), w, h}, app.monitor);
    }
    // A control that is not in the current layout gives no bubble.
    return std::nullopt;
}

ui::TicketLayout ticket_layout(const App& app) { return ui::layout_ticket(app.scale, app.replay.ticket.collapsed); }

base::RectI ticket_rect(const App& app) {
    const ui::TicketLayout layout = ticket_layout(app);
    // Without a Replay the window is hidden, so only the size of this rect matters.
    if (!app.replay.open) return {0, 0, layout.width, layout.height};
    const ReplayState& r = *app.replay.open;
    std::optional<base::Point> moved;
    // An offset is passed only after the ticket has been dragged. Otherwise place_ticket chooses
    // the ticket's place from the chart rect.
    if (r.ticket_moved) moved = r.ticket_offset;
    return place_ticket(layout.width, layout.height, r.chart_rect, moved, app.monitor, app.scale, toolbar_frame(app));
}

// Hover and press are filled even without a Replay; every other field needs the open one. Prices
// and money are formatted with the Replay's quote units.
ui::TicketView ticket_view(const App& app) {
    ui::TicketView v;
    v.hovered = app.replay.ticket.hovered;
    v.pressed = app.replay.ticket.pressed;
    if (!app.replay.open) return v;
    const ReplayState& r = *app.replay.open;
    const auto units = quote_units(r);
    const auto& position = r.book.position();
    auto price = [&units](double p) { return model::format_price(p, units.price_decimals); };
    auto pnl = [&units](double points) { return model::pnl_text(points, units.point_value, units.tick_size); };

    v.title = "Boleta · " + first_chars(r.symbol, TITLE_SYMBOL_CHARS);
    if (position.is_open()) {
        v.position[0] = {std::string(position.side == model::orders::Side::Buy ? "Comprado " : "Vendido ") +
                             std::to_string(position.quantity) + " @ " + price(position.average),
                         BRIGHT_TEXT};
    } else {
        v.position[0] = {"Sem posição", BRIGHT_TEXT};
    }
    // The open result is valued at the Replay's current price.
    const double open = model::orders::open_pnl(position, current_price(r));
    // Today's closed trades only, the span the bot's daily loss limit counts.
    const double day = model::orders::realized_today(r.book.closed_trades(), day_first_tick(r));
    v.position[1] = {"Aberto " + pnl(open), result_colour(open)};
    v.position[2] = {"Dia " + pnl(day), result_colour(day)};
    // Example texts: "1 contrato" and "5 contratos".
    v.contracts = std::to_string(r.contracts) + (r.contracts == 1 ? " contrato" : " contratos");
    v.step = r.contract_step;
    v.stop = position.stop ? "Stop em " + price(*position.stop) : "Stop";
    v.target = position.target ? "Alvo em " + price(*position.target) : "Alvo";
    // Stop and target show as armed only while armed_price_click reports them, which needs the
    // ReplayPrice tool to be active.
    const auto armed = armed_price_click(app);
    v.stop_armed = armed == model::orders::Level::Stop;
    v.target_armed = armed == model::orders::Level::Target;
    v.playing = playing(r);
    return v;
}

void ticket_pointer(App& app, const platform::Event& e) {
    // Middle-button events are ignored. e.client, relative to the ticket window, is used for hit
    // tests; e.screen is used for dragging.
    if (!app.replay.open || e.middle) return;
    auto& t = app.replay.ticket;
    const ui::TicketLayout layout = ticket_layout(app);
    const std::optional<TicketControl> hit = ui::ticket_hit(layout, e.client);
    switch (e.phase) {
        case platform::PointerPhase::Press:
            hide_tooltip(app);
            if (hit) {
                t.pressed = hit;
                t.hovered = hit;
                app.dirty.ticket = true;
            } else if (ui::ticket_header_hit(layout, e.client)) {
                const base::RectI r = ticket_rect(app);
                t.dragging = true;
                // grab is the pointer's offset inside the window, so the window keeps that offset
                // under the pointer while it is dragged.
                t.grab = {e.screen.x - float(r.x), e.screen.y - float(r.y)};
            }
            return;
        case platform::PointerPhase::Move:
            if (t.dragging) {
                ReplayState& r = *app.replay.open;
                // The screen position is made monitor-relative and then stored relative to the
                // chart rect, so the ticket moves with the chart.
                const float x = e.screen.x - t.grab.x - float(app.monitor.x);
                const float y = e.screen.y - t.grab.y - float(app.monitor.y);
                r.ticket_moved = true;
                r.ticket_offset = {x - r.chart_rect.x, y - r.chart_rect.y};
                app.dirty.ticket = true;
                return;
            }
            set_ticket_hovered(app, hit);
            return;
        case platform::PointerPhase::Release: {
            if (t.dragging) {
                t.dragging = false;
                // What is kept is where the ticket shows: inside the chart.
                ReplayState& r = *app.replay.open;
                const base::RectI shown = ticket_rect(app);
                // ticket_rect returns the rect as placed, which may differ from the raw drag
                // position. Storing that rect back means later moves start from the visible spot.
                r.ticket_offset = {float(shown.x - app.monitor.x) - r.chart_rect.x,
                                   float(shown.y - app.monitor.y) - r.chart_rect.y};
                return;
            }
            // A press that ends off its control, or on another control, runs nothing. The press is
            // cleared either way.
            const auto pressed = t.pressed;
            t.pressed.reset();
            app.dirty.ticket = true;
            if (pressed && pressed == hit) run_control(app, *pressed);
            return;
        }
    }
}

void ticket_leave(App& app) {
    auto& t = app.replay.ticket;
    if (t.hovered) {
        t.hovered.reset();
        app.dirty.ticket = true;
    }
    // Only tooltips in the ticket's key range are hidden.
    if (ticket_tooltip_control(app.tooltip.button)) hide_tooltip(app);
}

void present_ticket(App& app, platform::Shell& shell, bool dirty) {
    // The ticket surface is hidden whenever no Replay is open.
    if (!app.replay.open) {
        shell.hide(platform::SurfaceId::Ticket);
        return;
    }
    const ui::TicketLayout layout = ticket_layout(app);
    // The view is built inside the paint callback, from the state at paint time.
    present_surface(shell, platform::SurfaceId::Ticket, dirty, ticket_rect(app),
                    [&](render::PixmapView v) { ui::paint_ticket(v, layout, ticket_view(app), app.text); });
}

}  // namespace app
