/*
 * Drives the app without a real window, over a headless shell that stands in for the platform. The
 * app is created lazily by start(), which every entry point that reaches the app runs first,
 * either directly or through send(). Scripted inputs become Events that all pass through send(),
 * so app::dispatch runs and then the optional observer sees each one. Methods that act on the app
 * directly (bot, order, open_candles) first copy the shell's clock into the app and finish with
 * sync_frame, so the surfaces match the new state. Fake time moves only in advance_ms, by firing
 * due timers, while worker results arrive as wake events in deliver_wakes and wait_for_workers.
 * state_line, snapshot and picture only read the shell and the app, to report or render what a
 * script has produced.
 */
#include "platform/headless/simulator.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/app.h"
#include "app/bot/bot.h"
#include "app/observe/observe.h"
#include "app/frame.h"
#include "app/panels/items.h"
#include "app/replay/session.h"
#include "app/replay/sources.h"
#include "app/replay/ticket.h"
#include "app/replay/trading.h"
#include "base/utf8.h"
#include "model/money_format.h"
#include "render/png/png.h"
#include "render/raster/raster.h"
#include "ui/about_panel.h"
#include "ui/calendar.h"

namespace platform {

// The shell is built for the given monitor, and the fonts folder is kept here as well as being
// handed to the shell.
Simulator::Simulator(MonitorInfo monitor, std::string fonts_folder)
    : shell_(monitor), fonts_folder_(std::move(fonts_folder)) {
    shell_.set_fonts_folder(fonts_folder_);
}

Simulator::~Simulator() = default;

// Runs at most once, since a second call returns at once. The hotkeys are registered before the
// app exists, and the app is placed on whichever monitor holds the screen point (0,0).
void Simulator::start() {
    if (app_) return;
    app::register_global_hotkeys(shell_);
    app_ = app::create_app(shell_, shell_.monitor_at(0, 0));
    app::sync_frame(*app_, shell_);
}

// The observer is called only after dispatch has returned, so it sees each event once the core has
// already handled it.
app::DispatchResult Simulator::send(const Event& e) {
    start();
    auto result = app::dispatch(*app_, shell_, e);
    if (observer_) observer_(e);
    return result;
}

app::DispatchResult Simulator::pointer(SurfaceId s, PointerPhase phase, float x, float y, bool shift, bool ctrl,
                                       bool middle) {
    start();
    Event e;
    e.kind = EventKind::Pointer;
    e.surface = s;
    e.phase = phase;
    e.client = {x, y};
    // The surface state is read at send time, so a window moved by an earlier event shifts the
    // screen point of later ones.
    auto st = shell_.surface_state(s);
    // Screen = client + where the window was last shown (the origin before its first push).
    e.screen = {x + float(st.shown_rect.x), y + float(st.shown_rect.y)};
    e.shift = shift;
    e.ctrl = ctrl;
    e.middle = middle;
    return send(e);
}

// A press and then a release at the same client point, with pointer's default modifiers.
void Simulator::click(SurfaceId s, float x, float y) {
    pointer(s, PointerPhase::Press, x, y);
    pointer(s, PointerPhase::Release, x, y);
}

// Only the client position is filled in here.
app::DispatchResult Simulator::right_down(SurfaceId s, float x, float y) {
    Event e;
    e.kind = EventKind::RightDown;
    e.surface = s;
    e.client = {x, y};
    return send(e);
}

app::DispatchResult Simulator::wheel(SurfaceId s, float x, float y, int32_t delta) {
    Event e;
    e.kind = EventKind::Wheel;
    e.surface = s;
    e.client = {x, y};
    auto st = shell_.surface_state(s);
    // As on Windows, the wheel also carries the pointer's screen position.
    e.screen = {x + float(st.shown_rect.x), y + float(st.shown_rect.y)};
    e.wheel_delta = delta;
    return send(e);
}

app::DispatchResult Simulator::leave(SurfaceId s) {
    Event e;
    e.kind = EventKind::MouseLeave;
    e.surface = s;
    return send(e);
}

// Hotkey events are addressed to the toolbar surface whatever window has the focus.
app::DispatchResult Simulator::hotkey(int32_t id) {
    Event e;
    e.kind = EventKind::Hotkey;
    e.surface = SurfaceId::Toolbar;
    e.hotkey_id = id;
    return send(e);
}

// Returns false, without syncing the frame, for an unknown command or a value that is not in its
// table. For example, "target 150" sets target_index to 2 and "stop wick" sets stop_index to 0.
bool Simulator::bot(std::string_view what, std::string_view value) {
    start();
    app::App& a = *app_;
    a.now = shell_.now();
    static constexpr std::string_view TARGETS[] = {"50", "100", "150", "200"};
    static constexpr std::string_view STOPS[] = {"wick", "50", "100", "150"};
    auto index_of = [&](const auto& names) -> std::optional<uint8_t> {
        for (size_t i = 0; i < std::size(names); ++i)
            if (names[i] == value) return uint8_t(i);
        return std::nullopt;
    };
    // on, off and observe take no value, so something like "on 50" is refused before any state
    // changes.
    if ((what == "on" || what == "off" || what == "observe") && !value.empty()) return false;
    if (what == "on" || what == "off") {
        // Toggles only when the bot's state differs from the one asked for, so a repeated "on"
        // leaves it on, whereas "observe" flips its state on every call.
        if (a.bot.on != (what == "on")) app::bot_toggle(a);
    } else if (what == "observe") {
        app::observe_toggle(a);
    } else if (what == "target" && index_of(TARGETS)) {
        a.bot.target_index = *index_of(TARGETS);
    } else if (what == "stop" && index_of(STOPS)) {
        a.bot.stop_index = *index_of(STOPS);
    } else {
        return false;
    }
    a.dirty.panel = true;
    app::sync_frame(a, shell_);
    return true;
}

// The shell is primed with the answer its open-file dialog will give, so ask_candle_file receives
// the path without any real dialog.
void Simulator::open_candles(const std::string& path) {
    start();
    app::App& a = *app_;
    a.now = shell_.now();
    shell_.set_open_file_answer(path);
    app::ask_candle_file(a);
    app::sync_frame(a, shell_);
}

// With a price, only "stop" and "target" are accepted, so "buy" given a price returns false.
// Without a price, only the four ticket commands are accepted.
bool Simulator::order(std::string_view kind, std::optional<double> price) {
    start();
    app::App& a = *app_;
    a.now = shell_.now();
    using app::TicketCommand;
    if (price) {
        if (kind == "stop") app::place_level(a, model::orders::LevelMode::Stop, *price);
        else if (kind == "target") app::place_level(a, model::orders::LevelMode::Target, *price);
        else return false;
    } else if (kind == "buy") {
        app::ticket_command(a, TicketCommand::Buy);
    } else if (kind == "sell") {
        app::ticket_command(a, TicketCommand::Sell);
    } else if (kind == "flatten") {
        app::ticket_command(a, TicketCommand::Flatten);
    } else if (kind == "reverse") {
        app::ticket_command(a, TicketCommand::Reverse);
    } else {
        return false;
    }
    app::sync_frame(a, shell_);
    return true;
}

// Each unit goes to the canvas surface.
app::DispatchResult Simulator::char_unit(char16_t unit, bool shift_down) {
    Event e;
    e.kind = EventKind::Char;
    e.surface = SurfaceId::Canvas;
    e.unit = unit;
    e.shift_down = shift_down;
    return send(e);
}

// Code points above the BMP are split into a UTF-16 surrogate pair. For example, U+1F600 gives v =
// 0xF600, which produces 0xD83D and then 0xDE00, sent as two Char events.
void Simulator::type(std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = base::utf8_next(utf8, pos);
        if (c >= 0x10000) {
            char32_t v = c - 0x10000;
            char_unit(char16_t(0xD800 + (v >> 10)));
            char_unit(char16_t(0xDC00 + (v & 0x3FF)));
        } else {
            char_unit(char16_t(c));
        }
    }
}

app::DispatchResult Simulator::display_changed() {
    Event e;
    e.kind = EventKind::DisplayChanged;
    e.surface = SurfaceId::Toolbar;
    return send(e);
}

// Asks the shell for each timer due by the target instant and sends it as a Timer event. The
// animation timer goes to the canvas and all other timers to the toolbar. Because the shell is
// asked again after every dispatch, a timer re-armed inside the window fires again before the
// clock is set to the target.
void Simulator::advance_ms(int64_t ms) {
    start();
    base::Instant target = shell_.now() + base::Duration::from_ms(ms);
    while (auto id = shell_.fire_next_timer(target)) {
        Event e;
        e.kind = EventKind::Timer;
        e.timer_id = *id;
        e.surface = *id == TIMER_ANIMATION ? SurfaceId::Canvas : SurfaceId::Toolbar;
        send(e);
    }
    shell_.set_now(target);
}

// Takes every pending wake from the shell in one batch, sends each one as a WorkerWake event on
// its channel, and returns how many were sent.
int Simulator::deliver_wakes() {
    start();
    auto wakes = shell_.take_wakes();
    for (auto ch : wakes) {
        Event e;
        e.kind = EventKind::WorkerWake;
        e.surface = SurfaceId::Toolbar;
        e.channel = ch;
        send(e);
    }
    return int(wakes.size());
}

// This runs in real time rather than simulated time, polling every 5 ms until no worker runs or
// the deadline passes. With ms = 0 the loop body is normally skipped.
int Simulator::wait_for_workers(int64_t ms) {
    start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int delivered = deliver_wakes();
    // Delivering a result may start another worker (a sign-in fetches the AI
    // configuration), so the wait goes on until none runs.
    while (app::running_workers() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        delivered += deliver_wakes();
    }
    // One last delivery catches wakes from a worker that finished between the final poll and the
    // end of the loop.
    return delivered + deliver_wakes();
}

// Returns nothing when the byte names no toolbar button, when the app has not started, or when the
// current layout gives that button no rectangle.
std::optional<base::Point> Simulator::button_centre(uint8_t id) const {
    auto button = ui::toolbar_button_from_byte(id);
    if (!button || !app_) return std::nullopt;
    auto r = ui::toolbar_button_rect(app_->toolbar.layout, *button);
    if (!r) return std::nullopt;
    return r->centre();
}

// The inverse of surface_name. Any other name yields nothing, which lets the script refuse the
// line.
std::optional<SurfaceId> surface_from_name(std::string_view name) {
    if (name == "canvas") return SurfaceId::Canvas;
    if (name == "toolbar") return SurfaceId::Toolbar;
    if (name == "panel") return SurfaceId::Panel;
    if (name == "bubble") return SurfaceId::Bubble;
    if (name == "ticket") return SurfaceId::Ticket;
    if (name == "chart") return SurfaceId::ChartInput;
    return std::nullopt;
}

std::string_view surface_name(SurfaceId s) {
    switch (s) {
        case SurfaceId::Canvas: return "canvas";
        case SurfaceId::Toolbar: return "toolbar";
        case SurfaceId::Panel: return "panel";
        case SurfaceId::Bubble: return "bubble";
        case SurfaceId::Ticket: return "ticket";
        case SurfaceId::ChartInput: return "chart";
    }
    return "?";
}

// Indexed by the numeric tool value, so the order must match the tool enumeration. Any value of 12
// or more prints "?".
std::string_view tool_name(uint8_t tool) {
    static constexpr std::string_view names[] = {"Mouse",  "Select", "Text",        "Draw",
                                                 "Trade",  "Stamps", "Laser",       "Eraser",
                                                 "TemplateCut", "TemplatePaste", "ReplayPrice", "Hand"};
    return tool < std::size(names) ? names[tool] : "?";
}

namespace {

std::string_view flyout_name(app::FlyoutKind k) {
    switch (k) {
        case app::FlyoutKind::Text: return "Text";
        case app::FlyoutKind::Draw: return "Draw";
        case app::FlyoutKind::Trade: return "Trade";
        case app::FlyoutKind::Stamps: return "Stamps";
        case app::FlyoutKind::Color: return "Color";
        case app::FlyoutKind::Board: return "Board";
        case app::FlyoutKind::Templates: return "Templates";
        case app::FlyoutKind::CandleBlock: return "CandleBlock";
        case app::FlyoutKind::Replay: return "Replay";
        case app::FlyoutKind::Calendar: return "Calendar";
        case app::FlyoutKind::Bot: return "Bot";
    }
    return "?";
}

// #RRGGBB, with the alpha byte after it when asked.
std::string hex_colour(base::Rgba c, bool alpha) {
    char text[16];
    if (alpha) std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
    else std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

template <class Map>
std::string id_list(const Map& m) {
    if (m.empty()) return "none";
    std::string out;
    for (const auto& [id, _] : m) {
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

// A number as a plain decimal with a dot and no trailing zeros: "187032.5",
// "-40", "0.25" (to a millionth, which is finer than any price grid).
std::string plain_decimal(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", v);
    std::string out = text;
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    if (out == "-0") out = "0";
    return out;
}

// " position=… realized=… trades=… fills=…" of the open Replay's trade book.
std::string trading_state_text(const model::orders::TradeBook& book) {
    std::string out;
    const auto& position = book.position();
    auto level = [](const std::optional<double>& v) { return v ? plain_decimal(*v) : std::string("none"); };
    if (position.is_open()) {
        out += std::string(" position=") + (position.side == model::orders::Side::Buy ? "long " : "short ");
        out += std::to_string(position.quantity) + "@" + plain_decimal(position.average);
        out += " stop=" + level(position.stop) + " target=" + level(position.target);
    } else {
        out += " position=flat";
    }
    out += " realized=" + plain_decimal(model::orders::realized_pnl(book.closed_trades()));
    out += " trades=" + std::to_string(book.closed_trades().size());
    out += " fills=" + std::to_string(book.fills().size());
    return out;
}

// " replay=none|pending|open" and, while open, where the replay stands, with
// the position, the realized points and the counts of closed trades and fills.
std::string replay_state_text(const app::App& a) {
    if (!a.replay.open) return a.replay.pending ? " replay=pending" : " replay=none";
    const app::ReplayState& r = *a.replay.open;
    // A replay with no bars reports day 0 rather than indexing into an empty list.
    const int64_t day = r.bars.empty() ? 0 : model::day_number(r.candles[r.bars[app::replay_current_bar(r)].first].minute);
    // Prices with a dot and as many decimals as the tick size has.
    int decimals = 0;
    // Multiplies the tick by 10 until it becomes whole, capped at 9 decimals. For example, a tick
    // of 0.25 becomes 2.5 and then 25, which gives 2 decimals.
    for (double tick = r.tick_size; decimals < 9 && std::fabs(tick - std::round(tick)) > 1e-9; tick *= 10) ++decimals;
    auto price = [decimals](double p) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, p);
        return std::string(text);
    };
    std::string out = " replay=open day=" + ui::date_text(day);
    out += " cursor=" + std::to_string(r.cursor);
    // The bar number is 1-based, so the first bar of 300 prints "1/300".
    out += " bar=" + std::to_string(app::replay_current_bar(r) + 1) + "/" + std::to_string(r.bars.size());
    out += " tf=" + std::to_string(r.timeframe);
    out += std::string(" playing=") + (app::playing(r) ? "1" : "0");
    out += " first_visible=" + std::to_string(r.first_visible);
    out += " visible=" + std::to_string(r.visible_count);
    out += " price_min=" + price(r.price_min) + " price_max=" + price(r.price_max);
    out += trading_state_text(r.book);
    out += std::string(" bot=") + (a.bot.on ? "on" : "off");
    out += " bot_trades=" + std::to_string(a.bot.bot_trades.size());
    out += " refusals=" + std::to_string(a.bot.ai_refusals.size());
    out += std::string(" ai_pending=") + (a.bot.pending_ai ? "1" : "0");
    out += " bot_header=\"" + app::bot_header(a) + "\"";
    return out;
}

}  // namespace

// One line of space-separated key=value fields, in a fixed order so that tests can match on them.
// It prints "not started" before the first event has created the app.
std::string Simulator::state_line() const {
    if (!app_) return "not started";
    const app::App& a = *app_;
    std::string panel = "none";
    // The about panel wins over the shortcuts panel, which wins over a flyout. The size and title
    // below follow the same precedence.
    if (a.about_panel.open) panel = "about";
    else if (a.shortcuts_panel.open) panel = "shortcuts";
    else if (a.flyout) panel = std::string(flyout_name(a.flyout->kind));
    std::string toast = a.toast ? "\"" + a.toast->text + "\"" : "none";
    auto r = a.toolbar.rect();
    char toolbar[64];
    std::snprintf(toolbar, sizeof toolbar, "%d,%d,%d,%d", r.x, r.y, r.width, r.height);
    std::string out;
    out += "tool=" + std::string(tool_name(uint8_t(a.settings.tool)));
    out += " annotations=" + std::to_string(a.document.annotations.size());
    out += " undo=" + std::to_string(a.document.undo.size());
    out += " redo=" + std::to_string(a.document.redo.size());
    out += " panel=" + panel;
    out += " toast=" + toast;
    out += " toolbar=" + std::string(toolbar);
    out += " timers=" + id_list(shell_.timers());
    out += " hotkeys=" + id_list(shell_.hotkeys());
    out += " ink=" + hex_colour(a.settings.ink, true);
    out += " board=" + (a.settings.board_on ? hex_colour(a.settings.board_colour, false) : std::string("none"));
    uint32_t pw = 0, ph = 0;
    std::string title, hovered;
    if (a.about_panel.open) {
        pw = a.about_panel.width, ph = a.about_panel.height;
        title = ui::PRODUCT_NAME;
    } else if (a.shortcuts_panel.open) {
        pw = a.shortcuts_panel.width, ph = a.shortcuts_panel.height;
        title = "Atalhos";
    } else if (a.flyout) {
        pw = a.flyout->width, ph = a.flyout->height;
        // A flyout with no titles reports an empty title, and the hovered item's label is empty
        // when that item has none.
        if (!a.flyout->titles.empty())
            title = ui::title_text(*a.flyout, 0, app::flyout_state(a), a.flyout_hovered).text;
        if (a.flyout_hovered) hovered = std::string(ui::item_label(*a.flyout_hovered).value_or(""));
    }
    out += " panel_size=" + std::to_string(pw) + "x" + std::to_string(ph);
    out += " title=\"" + title + "\"";
    out += " hovered=\"" + hovered + "\"";
 out += replay_state_text(a);
    if (a.replay.open || a.replay.pending) {
        // Where the open (or waiting) Replay's candles come from.
        const size_t source = a.replay.open ? a.replay.sources.opened : a.replay.pending->source;
        // A source index equal to REMOVED_SOURCE prints a fixed placeholder instead of asking for
        // the source line.
        out += " source=\"" + (source == app::REMOVED_SOURCE ? std::string("(apagado)") : app::source_line(a, source)) + "\"";
        if (a.replay.open) {
            const app::ReplayState& r = *a.replay.open;
            out += " symbol=" + r.symbol + " base=" + std::to_string(r.base_timeframe) +
                   " decimals=" + std::to_string(r.price_decimals) + " bars=" + std::to_string(r.bars.size()) +
                   " candles=" + std::to_string(r.candles.size()) + " point_value=" + model::format_price(r.point_value, 2);
            const base::RectI t = app::ticket_rect(a);
            out += " ticket=" + std::to_string(t.x) + "," + std::to_string(t.y) + "," + std::to_string(t.width) + "," +
                   std::to_string(t.height);
        }
    }
    out += " templates=" + std::to_string(a.templates.list.size());
    out += std::string(" observing=") + (a.observe.observing ? "1" : "0");
    out += " observed=" + std::to_string(a.observe.observations_written);
    switch (a.ai.ai_status) {
        case app::AiStatus::Off: out += " ai=off"; break;
        case app::AiStatus::Ready: out += " ai=ready"; break;
        case app::AiStatus::Unavailable: out += " ai=unavailable"; break;
    }
    if (a.account.device_token) out += " account=signed_in";
    else if (a.account.pending_login) out += " account=pending";
    else out += " account=signed_out";
    const auto& opened = shell_.opened_urls();
    // Only the most recently opened URL is reported, or "none" if none has been opened.
    out += " opened=" + (opened.empty() ? std::string("none") : opened.back());
    return out;
}

// A hidden surface, or one that has never been painted, writes no file and returns false. The
// message explains the outcome in every case.
bool Simulator::snapshot(SurfaceId s, const std::string& path, std::string& message) const {
    const auto& surface = shell_.surface(s);
    if (!surface.state.shown || surface.pixels.empty()) {
        message = std::string(surface_name(s)) + " is hidden: nothing written";
        return false;
    }
    if (!render::write_png(path, surface.pixels.view())) {
        message = "cannot write " + path;
        return false;
    }
    message = "wrote " + path;
    return true;
}

bool Simulator::picture(base::RectI area, base::Rgba backdrop, const std::string& path, std::string& message) const {
    if (area.empty()) {
        message = "the picture's area is empty";
        return false;
    }
    // The pixmap is the size of the requested area, and its origin is the area's top-left screen
    // pixel.
    render::Pixmap screen(area.width, area.height);
    screen.fill(render::premultiply(backdrop));
    // The chart's input window only takes the pointer; what it covers is painted on the canvas.
    for (SurfaceId s : {SurfaceId::Canvas, SurfaceId::Ticket, SurfaceId::Toolbar, SurfaceId::Panel, SurfaceId::Bubble}) {
        const auto& surface = shell_.surface(s);
        if (!surface.state.shown || surface.pixels.empty()) continue;
        // Each surface is placed at its last shown screen rectangle, offset by the area's origin.
        render::draw_pixmap(screen.view(), surface.pixels.view(), surface.state.shown_rect.x - area.x,
                            surface.state.shown_rect.y - area.y);
    }
    if (!render::write_png(path, screen.view())) {
        message = "cannot write " + path;
        return false;
    }
    message = "wrote " + path;
    return true;
}

}  // namespace platform
