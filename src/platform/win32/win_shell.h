#pragma once
// The Windows side of platform::Shell: six layered windows presented with
// UpdateLayeredWindow, timers, hotkeys, capture, cursors, focus for typing, the colour
// dialog, screenshots and the worker wake-up. The core decides; this only carries out.
//
// Handles are held through the structs <windows.h> declares them with, so this header
// stays free of the Windows headers.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/shell.h"

struct HWND__;
struct HDC__;
struct HBITMAP__;
struct HICON__;
struct HINSTANCE__;

namespace win32 {

// A 32-bit DIB section of width × height with its rows top to bottom (the layout of
// render::Pixmap); *bits is set to its first pixel. None when the system refuses.
HBITMAP__* create_top_down_dib(HDC__* dc, int32_t width, int32_t height, void** bits);

// One layered window and the pixel buffer it presents.
struct Surface {
    bool has_bitmap = false;             // a DIB section is selected into the memory DC
    HBITMAP__* bitmap = nullptr;         // the current 32-bit top-down DIB section
    void* previous_bitmap = nullptr;     // what the DC held before the DIB; put back before deleting it
    HWND__* window = nullptr;
    HDC__* dc = nullptr;                 // memory DC kept for the whole run
    uint32_t* pixels = nullptr;          // first pixel of the DIB memory
    int32_t width = 0;
    int32_t height = 0;
    bool shown = false;                  // shown by this program and not hidden since
    int32_t shown_x = 0, shown_y = 0, shown_width = 0, shown_height = 0;
};

class WinShell final : public platform::Shell {
public:
    WinShell();
    ~WinShell() override;
    WinShell(const WinShell&) = delete;
    WinShell& operator=(const WinShell&) = delete;

    // Start-up steps owned by the shell.
    void set_window(platform::SurfaceId id, HWND__* window);
    // One memory DC per window, in the order canvas, toolbar, panel, bubble, ticket, chart
    // input; false (with the error code) when one cannot be made.
    bool make_memory_dcs(uint32_t& error);
    // The two hand cursors drawn by the program itself (each may fail; system fallbacks apply).
    void make_cursors();
    // Gives back every DIB and memory DC.
    void release_surfaces();

    // Which of the six windows a handle is, none for a foreign one.
    std::optional<platform::SurfaceId> surface_of(HWND__* window) const;
    const Surface& surface(platform::SurfaceId id) const { return surfaces_[size_t(id)]; }
    HWND__* window(platform::SurfaceId id) const { return surfaces_[size_t(id)].window; }

    // platform::Shell
    base::Instant now() override;
    platform::MonitorInfo monitor_at(int32_t x, int32_t y) override;
    render::PixmapView surface_pixels(platform::SurfaceId id, int32_t width, int32_t height) override;
    bool push(platform::SurfaceId id, int32_t x, int32_t y, std::optional<base::RectI> dirty) override;
    bool pointer_input_queued() override;
    void hide(platform::SurfaceId id) override;
    platform::SurfaceState surface_state(platform::SurfaceId id) const override;
    void set_canvas_click_through(bool through) override;
    void stack_windows(std::span<const platform::SurfaceId> top_down) override;
    void set_timer(uint32_t timer_id, uint32_t interval_ms) override;
    void kill_timer(uint32_t timer_id) override;
    bool register_hotkey(int32_t id, uint32_t modifiers, uint32_t virtual_key) override;
    void unregister_hotkey(int32_t id) override;
    void set_capture(platform::SurfaceId id) override;
    void release_capture() override;
    bool track_leave(platform::SurfaceId id) override;
    void set_cursor(platform::CursorKind cursor) override;
    void focus_canvas() override;
    void release_focus() override;
    std::expected<platform::CapturedImage, std::string> capture_monitor(const base::RectI& monitor) override;
    std::expected<std::string, std::string> known_folder(platform::KnownFolder folder) override;
    std::expected<void, std::string> make_folder(const std::string& path) override;
    std::expected<void, std::string> set_clipboard_image(const platform::CapturedImage& image) override;
    platform::LocalTime local_time() override;
    char path_separator() const override { return '\\'; }
    std::optional<base::Rgba> choose_colour(base::Rgba initial) override;
    std::optional<std::string> choose_file_to_open(std::string_view filter_name, std::string_view patterns,
                                                   std::string_view all_name) override;
    std::expected<uint64_t, std::string> file_size(const std::string& path) override;
    std::expected<void, std::string> open_url(std::string_view url) override;
    void post_quit() override;
    void wake(platform::WorkerChannel channel) override;
    std::string fonts_folder() override;
    std::optional<std::string> environment(const char* name) override;
    std::expected<std::string, std::string> app_data_dir() override;
    std::expected<std::string, std::string> read_file(const std::string& path, size_t max_bytes) override;
    std::expected<void, std::string> write_file_replacing(const std::string& path,
                                                          std::span<const uint8_t> bytes) override;
    std::expected<bool, std::string> write_file_new(const std::string& path, std::span<const uint8_t> bytes) override;
    std::expected<void, std::string> append_line(const std::string& path, std::string_view line) override;
    std::expected<std::vector<std::string>, std::string> list_dir(const std::string& path) override;
    std::expected<void, std::string> remove_file(const std::string& path) override;
    std::expected<std::string, std::string> machine_identity() override;
    std::expected<std::string, std::string> protect_for_user(std::string_view secret) override;
    std::expected<std::string, std::string> unprotect_for_user(std::string_view sealed) override;
    platform::HttpClient& http() override { return *http_; }

private:
    Surface& at(platform::SurfaceId id) { return surfaces_[size_t(id)]; }
    // Makes the surface's DIB exactly width × height; 0 or the Windows error code.
    uint32_t ensure_bitmap(Surface& s, int32_t width, int32_t height);

    std::array<Surface, platform::SURFACE_COUNT> surfaces_{};
    // Read by worker threads in wake(); written once at start-up.
    std::atomic<HWND__*> wake_window_{nullptr};
    // The canvas is created with WS_EX_TRANSPARENT, i.e. click-through.
    bool click_through_ = true;
    HICON__* open_hand_ = nullptr;
    HICON__* closed_hand_ = nullptr;
    // Typing focus bookkeeping.
    bool typing_focus_ = false;
    bool restore_foreground_ = false;
    HWND__* previous_foreground_ = nullptr;
    // The colour dialog's sixteen custom colours (COLORREF), kept for the run.
    std::array<uint32_t, 16> custom_colours_{};
    int64_t qpc_frequency_ = 0;
    // Made at construction; outlives the workers, which end before the shell does.
    std::unique_ptr<platform::HttpClient> http_;
};

}  // namespace win32
