#pragma once
// The boundary between the portable core and a platform: the events the platform
// delivers and the services the core asks of it. The Windows shell and the headless
// shell both implement Shell; the core never knows which one it talks to.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/rgba.h"
#include "base/time.h"
#include "platform/http.h"
#include "render/raster/pixmap.h"

namespace platform {

// The six windows, in creation and index order.
enum class SurfaceId : uint8_t { Canvas = 0, Toolbar = 1, Panel = 2, Bubble = 3, Ticket = 4, ChartInput = 5 };
inline constexpr int SURFACE_COUNT = 6;

// Timer ids (the toolbar window owns 1, 4 and 5, the canvas 2).
inline constexpr uint32_t TIMER_TOOLTIP = 1;
inline constexpr uint32_t TIMER_ANIMATION = 2;
// A canvas frame held back while pointer input was queued is presented by this one-shot
// timer at the latest (timers come after all waiting input).
inline constexpr uint32_t TIMER_PRESENT = 3;
inline constexpr uint32_t TIMER_LOGIN_POLL = 4;
// While the bot is on: the account's AI configuration is fetched again (toolbar window).
inline constexpr uint32_t TIMER_AI_REFRESH = 5;

// Hotkey modifier bits as the platform takes them.
inline constexpr uint32_t MOD_ALT_BIT = 0x0001;
inline constexpr uint32_t MOD_CONTROL_BIT = 0x0002;
inline constexpr uint32_t MOD_NOREPEAT_BIT = 0x4000;

// Worker result channels. A wake carries the channel's number, so a new channel is one
// value here and one drain function in the core.
enum class WorkerChannel : uint8_t { Account = 1, Ai = 2, Backtest = 3 };

// The channel a wake's number names; none for a number no channel has.
constexpr std::optional<WorkerChannel> worker_channel_from_number(uint64_t number) {
    switch (number) {
        case uint64_t(WorkerChannel::Account): return WorkerChannel::Account;
        case uint64_t(WorkerChannel::Ai): return WorkerChannel::Ai;
        case uint64_t(WorkerChannel::Backtest): return WorkerChannel::Backtest;
        default: return std::nullopt;
    }
}

// The monitor that holds the toolbar: monitor and work rectangles in screen pixels and
// the scale (effective DPI ÷ 96).
struct MonitorInfo {
    base::RectI monitor{0, 0, 1920, 1080};
    base::RectI work{0, 0, 1920, 1080};
    float scale = 1.0f;
    friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

// What a surface last showed on screen.
struct SurfaceState {
    bool shown = false;
    base::RectI shown_rect{};  // screen rectangle of the last successful push
    friend bool operator==(const SurfaceState&, const SurfaceState&) = default;
};

enum class PointerPhase : uint8_t { Press = 0, Move = 1, Release = 2 };

// A pointer position the system recorded, in screen pixels, with its time in milliseconds
// (a wrapping counter).
struct MovePoint {
    int32_t x = 0, y = 0;
    uint32_t time = 0;
    friend constexpr bool operator==(const MovePoint&, const MovePoint&) = default;
};

// The cursors the core can ask for.
enum class CursorKind : uint8_t { Arrow, Hand, SizeAll, SizeNS, IBeam, Cross, OpenHand, ClosedHand, None };

enum class EventKind : uint8_t {
    Pointer,         // left or middle button press, move, release
    RightDown,       // right button pressed
    Wheel,           // wheel_delta in 1/120 notches
    MouseLeave,      // the pointer left the surface
    Char,            // one UTF-16 unit of typed text (unit, shift_down)
    KillFocus,       // the canvas lost the keyboard focus
    Timer,           // timer_id fired
    Hotkey,          // hotkey_id pressed
    WorkerWake,      // a worker posted a result on channel
    DisplayChanged,  // display configuration or DPI changed
    SetCursor,       // the platform asks which cursor the surface shows
    CaptureLost,     // the surface lost the mouse capture (held since a press)
    AnotherStart,    // the program was started again while this copy runs (that copy exits)
};

// A captured monitor: rows top to bottom, bytes blue, green, red and an undefined fourth.
struct CapturedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The parts of the local wall-clock time a file name uses.
struct LocalTime {
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The user's folders the program writes into.
enum class KnownFolder : uint8_t { Pictures = 0 };

// One platform event as a plain record; the fields that matter depend on kind.
struct Event {
    EventKind kind = EventKind::Pointer;
    SurfaceId surface = SurfaceId::Canvas;
    PointerPhase phase = PointerPhase::Move;
    base::Point client{};  // position in the surface's own pixels
    base::Point screen{};  // client + the surface's shown position (0, 0 if never shown)
    bool shift = false;
    bool ctrl = false;
    bool middle = false;
    int32_t wheel_delta = 0;
    char16_t unit = 0;
    bool shift_down = false;  // Shift held when a Char arrived (Shift+Enter gives a line feed)
    uint32_t timer_id = 0;
    int32_t hotkey_id = 0;
    WorkerChannel channel = WorkerChannel::Account;
    // Pointer: when the system recorded this position (0 when unknown), and for a move,
    // the positions it recorded up to this one, newest first (history[0] is this one);
    // moves it merged while the program was busy are among them. Empty when unknown.
    uint32_t time = 0;
    std::vector<MovePoint> history{};
};

// Services a platform gives the core. Everything except wake() is called on the
// user-interface thread only.
class Shell {
public:
    virtual ~Shell() = default;

    // Monotonic clock.
    virtual base::Instant now() = 0;
    // The wall clock: milliseconds since 1970-01-01 00:00 UTC, 0 when the clock reads
    // earlier than that. Names things made at a moment (a template's id).
    virtual uint64_t wall_clock_ms() {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        return ms < 0 ? 0 : uint64_t(ms);
    }
    // The monitor containing a screen point (nearest one), with fallbacks 1920 × 1080 at 96 dpi.
    virtual MonitorInfo monitor_at(int32_t x, int32_t y) = 0;

    // The surface's pixel buffer made exactly width × height (both at least 1) and reused
    // while that size holds; an empty view when it cannot be made.
    virtual render::PixmapView surface_pixels(SurfaceId id, int32_t width, int32_t height) = 0;
    // Puts the buffer on screen at (x, y) and shows the window without activating it.
    // dirty, in buffer pixels, holds every pixel that changed since the last push of the
    // same buffer at the same place; none means any may have changed.
    virtual bool push(SurfaceId id, int32_t x, int32_t y, std::optional<base::RectI> dirty) = 0;
    // More pointer input is already waiting to be handled (the canvas may wait for it).
    virtual bool pointer_input_queued() = 0;
    virtual void hide(SurfaceId id) = 0;
    virtual SurfaceState surface_state(SurfaceId id) const = 0;
    // Whether clicks on the canvas fall through to the window below.
    virtual void set_canvas_click_through(bool through) = 0;
    // Stacks the windows in this order, top first, above the program's other windows;
    // hidden ones take their place too.
    virtual void stack_windows(std::span<const SurfaceId> top_down) = 0;

    // Timers: setting an existing one again restarts it.
    virtual void set_timer(uint32_t timer_id, uint32_t interval_ms) = 0;
    virtual void kill_timer(uint32_t timer_id) = 0;

    // Global hotkeys; false (and one debug line) when the system refuses.
    virtual bool register_hotkey(int32_t id, uint32_t modifiers, uint32_t virtual_key) = 0;
    virtual void unregister_hotkey(int32_t id) = 0;

    // Mouse capture while a button is held, and one leave notice after the pointer leaves.
    virtual void set_capture(SurfaceId id) = 0;
    virtual void release_capture() = 0;
    virtual bool track_leave(SurfaceId id) = 0;
    virtual void set_cursor(CursorKind cursor) = 0;

    // Keyboard focus for typing on the canvas, and giving it back.
    virtual void focus_canvas() = 0;
    virtual void release_focus() = 0;

    // The monitor as the audience sees it, drawings included (the controls are hidden from
    // capture); the system's text on failure.
    virtual std::expected<CapturedImage, std::string> capture_monitor(const base::RectI& monitor) = 0;
    // The path of a user folder (UTF-8); the system's text on failure.
    virtual std::expected<std::string, std::string> known_folder(KnownFolder folder) = 0;
    // Makes the folder and any missing folder above it; an existing folder is fine.
    virtual std::expected<void, std::string> make_folder(const std::string& path) = 0;
    // Puts the image on the clipboard; the system's text on failure.
    virtual std::expected<void, std::string> set_clipboard_image(const CapturedImage& image) = 0;
    // The local wall-clock time.
    virtual LocalTime local_time() = 0;
    // What separates a folder from a name in this system's paths.
    virtual char path_separator() const = 0;
    // The system colour dialog; none when cancelled.
    virtual std::optional<base::Rgba> choose_colour(base::Rgba initial) = 0;
    // The system's open-file dialog offering the files that match `patterns` (e.g.
    // "*.csv;*.txt") under `filter_name`, then every file under `all_name`; the chosen
    // path (UTF-8), none when cancelled.
    virtual std::optional<std::string> choose_file_to_open(std::string_view filter_name, std::string_view patterns,
                                                           std::string_view all_name) = 0;
    // Opens a web address in the user's browser; the system's text on failure.
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;

    // Ends the message loop after the current message.
    virtual void post_quit() = 0;
    // Thread-safe: wakes the user-interface thread to drain a worker channel.
    virtual void wake(WorkerChannel channel) = 0;

    // Files. Paths are UTF-8; every failure carries the system's own text.
    // The program's data folder (%APPDATA%\Lousaviva on Windows, $XDG_DATA_HOME/Lousaviva or
    // ~/.local/share/Lousaviva elsewhere), made when missing.
    virtual std::expected<std::string, std::string> app_data_dir() = 0;
    // The size of a file in bytes; the system's text when it cannot be looked at.
    virtual std::expected<uint64_t, std::string> file_size(const std::string& path) = 0;
    // The whole file; an error, with nothing read, when it holds more than max_bytes.
    virtual std::expected<std::string, std::string> read_file(const std::string& path, size_t max_bytes) = 0;
    // Writes beside the final name, flushes, then moves over it: the old file stays whole
    // until the new one is complete.
    virtual std::expected<void, std::string> write_file_replacing(const std::string& path,
                                                                  std::span<const uint8_t> bytes) = 0;
    // Writes beside the final name, flushes, then moves it into place only if that name is
    // free: false (and nothing written) when a file of that name exists; an existing file
    // is never replaced, even by one written at the same moment.
    virtual std::expected<bool, std::string> write_file_new(const std::string& path,
                                                           std::span<const uint8_t> bytes) = 0;
    // Appends the line and a line feed in one write, creating the file (not its folder).
    virtual std::expected<void, std::string> append_line(const std::string& path, std::string_view line) = 0;
    // The names of the files in a folder (no sub-folders), sorted.
    virtual std::expected<std::vector<std::string>, std::string> list_dir(const std::string& path) = 0;
    virtual std::expected<void, std::string> remove_file(const std::string& path) = 0;

    // A stable identity of this computer as the system keeps it (Windows: MachineGuid,
    // Linux: /etc/machine-id); the core only ever sends a salted hash of it.
    virtual std::expected<std::string, std::string> machine_identity() = 0;
    // Seals a secret so that only the current user of this computer can open it again
    // (Windows: the data protection API). A system that keeps such files private by
    // their permissions alone (the file service writes them readable by their owner
    // only) gives the bytes back as they are.
    virtual std::expected<std::string, std::string> protect_for_user(std::string_view secret) = 0;
    virtual std::expected<std::string, std::string> unprotect_for_user(std::string_view sealed) = 0;

    // The HTTP client workers use; it outlives every worker the core starts.
    virtual HttpClient& http() = 0;

    // Folder holding the TrueType fonts (Windows: %WINDIR%\Fonts).
    virtual std::string fonts_folder() = 0;
    // An environment variable, none when unset.
    virtual std::optional<std::string> environment(const char* name) = 0;
};

}  // namespace platform
