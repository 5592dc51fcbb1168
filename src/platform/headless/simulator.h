#pragma once
// The real core driven by hand: a headless shell, the App, and one call per platform
// event. Timers fire as the fake clock moves; worker wakes are delivered on request.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core.h"
#include "app/dispatch.h"
#include "platform/headless/headless_shell.h"

namespace app {
struct App;
}

namespace platform {

class Simulator {
public:
    // The monitor and the folder the interface font is read from.
    explicit Simulator(MonitorInfo monitor = {}, std::string fonts_folder = {});
    ~Simulator();

    // Start-up as the program does it: hotkeys, the App, the first frame.
    void start();
    bool started() const { return app_ != nullptr; }

    HeadlessShell& shell() { return shell_; }
    // Called with every event after it was dispatched.
    void set_observer(std::function<void(const Event&)> observer) { observer_ = std::move(observer); }
    app::App& app() { return *app_; }

    app::DispatchResult send(const Event& e);
    app::DispatchResult pointer(SurfaceId s, PointerPhase phase, float x, float y, bool shift = false,
                                bool ctrl = false, bool middle = false);
    // Press, then release at the same point.
    void click(SurfaceId s, float x, float y);
    app::DispatchResult right_down(SurfaceId s, float x, float y);
    app::DispatchResult wheel(SurfaceId s, float x, float y, int32_t delta);
    app::DispatchResult leave(SurfaceId s);
    app::DispatchResult hotkey(int32_t id);
    app::DispatchResult char_unit(char16_t unit, bool shift_down = false);
    // Each UTF-16 unit of a UTF-8 text as one typed character.
    void type(std::string_view utf8);
    app::DispatchResult display_changed();
    // Moves the clock by ms, firing every timer that comes due on the way, in order.
    void advance_ms(int64_t ms);
    // An order as the ticket gives it — "buy", "sell", "flatten", "reverse" — or, with a
    // price, a "stop" or "target" line put there with the ticket's side checks; then the
    // frame step, as after an event. False for a kind it does not know.
    // The Bot flyout's items: "on", "off", "observe" (flips observation), "target 50|100|150|200",
    // "stop wick|50|100|150"; false for anything else.
    bool bot(std::string_view what, std::string_view value);
    bool order(std::string_view kind, std::optional<double> price = std::nullopt);
    // "Abrir arquivo de candles…" with the open-file dialog answering `path`.
    void open_candles(const std::string& path);
    // Dispatches one wake for every wake the workers posted so far; returns how many.
    int deliver_wakes();
    // Waits in real time until no worker is running (or ms passed), delivering their
    // results as they come; returns how many wakes were delivered.
    int wait_for_workers(int64_t ms);

    // The centre of a toolbar button in toolbar client pixels (none when it is not shown).
    std::optional<base::Point> button_centre(uint8_t id) const;

    // key=value pairs: tool, annotations, undo, redo, panel, toast, toolbar, timers, hotkeys,
    // ink, board, panel_size, title (the open panel's first title as painted) and hovered
    // (the hovered flyout item's label); values that may hold spaces are quoted. With a
    // Replay open, where it stands and its trading: "position=flat" or
    // "position=long 2@187032.5 stop=186900 target=none", realized (points), trades, fills.
    // Then templates (how many are kept), ai, account and opened (the last address given
    // to the browser).
    std::string state_line() const;
    // Writes the surface as last pushed to a PNG file; false (with the reason) when the
    // surface is hidden or the file cannot be written.
    bool snapshot(SurfaceId s, const std::string& path, std::string& message) const;
    // Writes the screen as the teacher sees it, cut to `area` (screen pixels): a plain
    // backdrop standing for the program behind, then every shown surface where it was last
    // shown, stacked as the windows are (canvas, ticket, toolbar, panel, bubble). False
    // (with the reason) when the area is empty or the file cannot be written.
    bool picture(base::RectI area, base::Rgba backdrop, const std::string& path, std::string& message) const;
    // A light grey desktop, so the dark bar and panels stand out as they do on most screens.
    static constexpr base::Rgba PICTURE_BACKDROP{217, 220, 225, 255};

private:
    HeadlessShell shell_;
    std::string fonts_folder_;
    std::unique_ptr<app::App> app_;
    std::function<void(const Event&)> observer_;
};

// Surface names of the script language: canvas toolbar panel bubble ticket chart.
std::optional<SurfaceId> surface_from_name(std::string_view name);
std::string_view surface_name(SurfaceId s);
std::string_view tool_name(uint8_t tool);

}  // namespace platform
