#pragma once
// An in-memory Shell for tests and the scripted-input tool: the monitor is given, the
// clock is driven by hand, surfaces are pixmaps with the rectangle they were last shown
// at, and every platform call is recorded.

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/fake_http.h"
#include "platform/shell.h"
#include "render/raster/pixmap.h"

namespace platform {

class HeadlessShell final : public Shell {
public:
    struct Surface {
        render::Pixmap pixels;
        SurfaceState state;
        int push_count = 0;
        int partial_push_count = 0;         // pushes that named a dirty rectangle
        std::optional<base::RectI> dirty;   // the dirty rectangle of the last push, none: whole
        bool refuse_buffer = false;  // surface_pixels answers with an empty view
        base::Duration push_time{};  // how long a push of this surface takes (the clock moves on)
    };

    struct Timer {
        uint32_t interval_ms = 0;
        base::Instant due;
    };

    struct Hotkey {
        uint32_t modifiers = 0;
        uint32_t virtual_key = 0;
    };

    explicit HeadlessShell(MonitorInfo monitor = {});

    // ---- test controls ----
    // One monitor (replacing all), or one more beside the others.
    void set_monitor(const MonitorInfo& m) { monitors_.assign(1, m); }
    void add_monitor(const MonitorInfo& m) { monitors_.push_back(m); }
    const MonitorInfo& monitor() const { return monitors_.front(); }
    void advance(base::Duration d) { now_ = now_ + d; }
    void set_now(base::Instant t) { now_ = t; }
    // Pins the wall clock to ms at the fake clock's present moment; from then on it moves
    // with the fake clock. None gives the system's wall clock back.
    void set_wall_clock_ms(std::optional<uint64_t> ms) {
        wall_clock_ = ms;
        wall_clock_set_at_ = now_;
    }
    // The earliest timer due at or before `limit` (lowest id first on a tie); the clock moves
    // to its due time and the timer is scheduled again one interval later.
    std::optional<uint32_t> fire_next_timer(base::Instant limit);
    void set_fonts_folder(std::string dir) { fonts_folder_ = std::move(dir); }
    void set_environment(std::string name, std::optional<std::string> value);
    // The answer the next colour dialog gives.
    void set_colour_answer(std::optional<base::Rgba> answer) { colour_answer_ = answer; }
    // The path the next open-file dialog answers (none: cancelled); the filter it was shown.
    void set_open_file_answer(std::optional<std::string> path) { open_file_answer_ = std::move(path); }
    int open_file_dialog_count() const { return open_file_dialog_count_; }
    const std::string& last_open_file_filter() const { return last_open_file_filter_; }
    // How long each blocking call (the screen capture, the colour dialog) keeps the caller
    // waiting: the clock moves on by this much inside the call, as it would on a desktop.
    void set_blocking_call_time(base::Duration d) { blocking_call_time_ = d; }
    // Screenshot steps: a capture failure (none: the canvas is captured), the Pictures
    // folder (none: a fresh temporary folder made on first use), the clipboard's answer and
    // the local time file names are made from.
    void set_capture_failure(std::optional<std::string> text) { capture_failure_ = std::move(text); }
    void set_pictures_folder(std::string path) { pictures_folder_ = std::move(path); }
    void set_clipboard_answer(std::expected<void, std::string> answer) { clipboard_answer_ = std::move(answer); }
    void set_local_time(LocalTime t) { local_time_ = t; }
    // Hotkeys the "system" refuses to register (another program owns them).
    void refuse_hotkey(int32_t id) { refused_hotkeys_.insert(id); }
    void refuse_buffer(SurfaceId id, bool refuse) { surfaces_[size_t(id)].refuse_buffer = refuse; }
    // The computer's identity (none: /etc/machine-id is read).
    void set_machine_identity(std::optional<std::expected<std::string, std::string>> identity) {
        machine_identity_ = std::move(identity);
    }
    // Seal secrets with a reversible stand-in for a system's protection, so tests see what
    // the core writes where a system seals (Linux itself keeps them by permissions alone).
    void set_sealing(bool on) { sealing_ = on; }
    // The browser refuses to open with this text (none: addresses are recorded, never opened).
    void set_open_url_failure(std::optional<std::string> text) { open_url_failure_ = std::move(text); }
    // Workers use this client instead of the fake one (lousaviva-sim: the real libcurl client).
    void use_http_client(std::unique_ptr<HttpClient> client) { real_http_ = std::move(client); }
    // What pointer_input_queued answers (more input waiting behind the event being handled).
    void set_pointer_input_queued(bool queued) { pointer_input_queued_ = queued; }
    // Makes every push of the surface take this long on the fake clock.
    void set_push_time(SurfaceId id, base::Duration d) { surfaces_[size_t(id)].push_time = d; }

    // ---- what the core did ----
    const Surface& surface(SurfaceId id) const { return surfaces_[size_t(id)]; }
    const std::map<uint32_t, Timer>& timers() const { return timers_; }
    const std::map<int32_t, Hotkey>& hotkeys() const { return hotkeys_; }
    // Every register (+id) and unregister (−id) call in order.
    const std::vector<int32_t>& hotkey_calls() const { return hotkey_calls_; }
    bool canvas_click_through() const { return click_through_; }
    bool quit_posted() const { return quit_posted_; }
    bool canvas_focused() const { return canvas_focused_; }
    int focus_calls() const { return focus_calls_; }
    // The windows top first, as the stacking calls left them (creation order at start, the
    // last made on top, as the Windows shell makes them); showing or hiding moves none.
    const std::vector<SurfaceId>& z_order() const { return z_order_; }
    bool is_above(SurfaceId upper, SurfaceId lower) const;
    int stack_calls() const { return stack_calls_; }
    CursorKind cursor() const { return cursor_; }
    std::optional<SurfaceId> captured() const { return captured_; }
    int track_leave_calls() const { return track_leave_calls_; }
    // Channels woken since the last call (thread-safe).
    std::vector<WorkerChannel> take_wakes();
    // Captures taken, and clipboard images set.
    int screenshot_count() const { return screenshot_count_; }
    int clipboard_count() const { return clipboard_count_; }
    // The monitor rectangle of the last capture and the canvas as it was captured.
    const base::RectI& last_screenshot_rect() const { return last_screenshot_rect_; }
    const render::Pixmap& last_screenshot() const { return last_screenshot_; }
    int colour_dialog_count() const { return colour_dialog_count_; }
    std::optional<base::Rgba> last_colour_initial() const { return last_colour_initial_; }
    const std::vector<std::string>& opened_urls() const { return opened_urls_; }
    // The HTTP client handed to workers: tests queue its answers and read its requests.
    FakeHttpClient& fake_http() { return http_; }

    // ---- Shell ----
    base::Instant now() override { return now_; }
    uint64_t wall_clock_ms() override;
    MonitorInfo monitor_at(int32_t x, int32_t y) override;
    render::PixmapView surface_pixels(SurfaceId id, int32_t width, int32_t height) override;
    bool push(SurfaceId id, int32_t x, int32_t y, std::optional<base::RectI> dirty) override;
    bool pointer_input_queued() override { return pointer_input_queued_; }
    void hide(SurfaceId id) override;
    SurfaceState surface_state(SurfaceId id) const override { return surfaces_[size_t(id)].state; }
    void set_canvas_click_through(bool through) override { click_through_ = through; }
    void stack_windows(std::span<const SurfaceId> top_down) override;
    void set_timer(uint32_t timer_id, uint32_t interval_ms) override;
    void kill_timer(uint32_t timer_id) override { timers_.erase(timer_id); }
    bool register_hotkey(int32_t id, uint32_t modifiers, uint32_t virtual_key) override;
    void unregister_hotkey(int32_t id) override;
    void set_capture(SurfaceId id) override { captured_ = id; }
    void release_capture() override { captured_.reset(); }
    bool track_leave(SurfaceId) override {
        ++track_leave_calls_;
        return true;
    }
    void set_cursor(CursorKind cursor) override { cursor_ = cursor; }
    void focus_canvas() override {
        canvas_focused_ = true;
        ++focus_calls_;
    }
    void release_focus() override {
        canvas_focused_ = false;
        ++focus_calls_;
    }
    std::expected<CapturedImage, std::string> capture_monitor(const base::RectI& monitor) override;
    std::expected<std::string, std::string> known_folder(KnownFolder folder) override;
    std::expected<void, std::string> make_folder(const std::string& path) override;
    std::expected<void, std::string> set_clipboard_image(const CapturedImage& image) override;
    LocalTime local_time() override { return local_time_; }
    char path_separator() const override { return '/'; }
    std::optional<base::Rgba> choose_colour(base::Rgba initial) override;
    std::optional<std::string> choose_file_to_open(std::string_view filter_name, std::string_view patterns,
                                                   std::string_view all_name) override;
    std::expected<uint64_t, std::string> file_size(const std::string& path) override;
    std::expected<void, std::string> open_url(std::string_view url) override;
    void post_quit() override { quit_posted_ = true; }
    void wake(WorkerChannel channel) override;
    std::string fonts_folder() override { return fonts_folder_; }
    std::optional<std::string> environment(const char* name) override;
    // The real file service (tests point XDG_DATA_HOME at a temporary folder).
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
    HttpClient& http() override { return real_http_ ? *real_http_ : http_; }

private:
    std::vector<MonitorInfo> monitors_;
    base::Instant now_{1'000'000'000};
    std::optional<uint64_t> wall_clock_;
    base::Instant wall_clock_set_at_;
    std::array<Surface, SURFACE_COUNT> surfaces_;
    std::map<uint32_t, Timer> timers_;
    std::map<int32_t, Hotkey> hotkeys_;
    std::vector<int32_t> hotkey_calls_;
    std::set<int32_t> refused_hotkeys_;
    bool click_through_ = true;
    bool pointer_input_queued_ = false;
    bool quit_posted_ = false;
    bool canvas_focused_ = false;
    int focus_calls_ = 0;
    int stack_calls_ = 0;
    std::vector<SurfaceId> z_order_{SurfaceId::Ticket, SurfaceId::ChartInput, SurfaceId::Bubble,
                                    SurfaceId::Panel,  SurfaceId::Toolbar,    SurfaceId::Canvas};
    int track_leave_calls_ = 0;
    CursorKind cursor_ = CursorKind::Arrow;
    std::optional<SurfaceId> captured_;
    std::mutex wake_mutex_;
    std::vector<WorkerChannel> wakes_;
    std::string fonts_folder_;
    std::map<std::string, std::optional<std::string>> env_overrides_;
    std::optional<base::Rgba> colour_answer_;
    std::optional<std::string> open_file_answer_;
    std::string last_open_file_filter_;
    int open_file_dialog_count_ = 0;
    std::optional<base::Rgba> last_colour_initial_;
    std::optional<std::string> capture_failure_;
    std::optional<std::string> pictures_folder_;
    std::expected<void, std::string> clipboard_answer_;
    LocalTime local_time_{2026, 3, 5, 9, 7, 3};
    int screenshot_count_ = 0;
    int clipboard_count_ = 0;
    base::RectI last_screenshot_rect_{};
    render::Pixmap last_screenshot_;
    int colour_dialog_count_ = 0;
    base::Duration blocking_call_time_{};
    std::vector<std::string> opened_urls_;
    FakeHttpClient http_;
    std::unique_ptr<HttpClient> real_http_;
    std::optional<std::expected<std::string, std::string>> machine_identity_;
    bool sealing_ = false;
    std::optional<std::string> open_url_failure_;
};

}  // namespace platform
