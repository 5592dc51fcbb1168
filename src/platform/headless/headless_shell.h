#pragma once
// An in-memory Shell for tests and the scripted-input tool: the monitor is given, the
// clock is driven by hand, surfaces are pixmaps, and every platform call is recorded.

#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "render/raster/pixmap.h"

namespace platform {

class HeadlessShell final : public Shell {
public:
    struct Surface {
        render::Pixmap pixels;
        SurfaceState state;
        int push_count = 0;
    };

    explicit HeadlessShell(MonitorInfo monitor = {});

    // Test controls.
    void set_monitor(const MonitorInfo& m) { monitor_ = m; }
    void advance(base::Duration d) { now_ = now_ + d; }
    const Surface& surface(SurfaceId id) const { return surfaces_[size_t(id)]; }
    const std::map<uint32_t, uint32_t>& timers() const { return timers_; }
    const std::set<int32_t>& hotkeys() const { return hotkeys_; }
    bool canvas_click_through() const { return click_through_; }
    bool quit_posted() const { return quit_posted_; }
    bool canvas_focused() const { return canvas_focused_; }
    CursorKind cursor() const { return cursor_; }
    std::optional<SurfaceId> captured() const { return captured_; }
    // Channels woken since the last call (thread-safe).
    std::vector<WorkerChannel> take_wakes();
    void set_fonts_folder(std::string dir) { fonts_folder_ = std::move(dir); }
    void set_environment(std::string name, std::optional<std::string> value);
    // The answer the next colour dialog gives.
    void set_colour_answer(std::optional<base::Rgba> answer) { colour_answer_ = answer; }
    // The answer the next screenshot gives (default: success).
    void set_screenshot_answer(std::expected<void, std::string> answer) { screenshot_answer_ = std::move(answer); }
    int screenshot_count() const { return screenshot_count_; }
    int colour_dialog_count() const { return colour_dialog_count_; }
    const std::vector<std::string>& opened_urls() const { return opened_urls_; }

    // Shell.
    base::Instant now() override { return now_; }
    MonitorInfo monitor_at(int32_t x, int32_t y) override;
    render::PixmapView surface_pixels(SurfaceId id, int32_t width, int32_t height) override;
    bool push(SurfaceId id, int32_t x, int32_t y) override;
    void hide(SurfaceId id) override;
    SurfaceState surface_state(SurfaceId id) const override { return surfaces_[size_t(id)].state; }
    void set_canvas_click_through(bool through) override { click_through_ = through; }
    void raise_controls() override { ++raise_count_; }
    void set_timer(uint32_t timer_id, uint32_t interval_ms) override { timers_[timer_id] = interval_ms; }
    void kill_timer(uint32_t timer_id) override { timers_.erase(timer_id); }
    bool register_hotkey(int32_t id, uint32_t modifiers, uint32_t virtual_key) override;
    void unregister_hotkey(int32_t id) override { hotkeys_.erase(id); }
    void set_capture(SurfaceId id) override { captured_ = id; }
    void release_capture() override { captured_.reset(); }
    bool track_leave(SurfaceId) override { return true; }
    void set_cursor(CursorKind cursor) override { cursor_ = cursor; }
    void focus_canvas() override { canvas_focused_ = true; }
    void release_focus() override { canvas_focused_ = false; }
    std::expected<void, std::string> save_screenshot(const base::RectI& monitor) override;
    std::optional<base::Rgba> choose_colour(base::Rgba initial) override;
    void open_url(std::string_view url) override { opened_urls_.emplace_back(url); }
    void post_quit() override { quit_posted_ = true; }
    void wake(WorkerChannel channel) override;
    std::string fonts_folder() override { return fonts_folder_; }
    std::optional<std::string> environment(const char* name) override;

private:
    MonitorInfo monitor_;
    base::Instant now_{1'000'000'000};
    std::array<Surface, SURFACE_COUNT> surfaces_;
    std::map<uint32_t, uint32_t> timers_;
    std::set<int32_t> hotkeys_;
    bool click_through_ = true;
    bool quit_posted_ = false;
    bool canvas_focused_ = false;
    int raise_count_ = 0;
    CursorKind cursor_ = CursorKind::Arrow;
    std::optional<SurfaceId> captured_;
    std::mutex wake_mutex_;
    std::vector<WorkerChannel> wakes_;
    std::string fonts_folder_;
    std::map<std::string, std::optional<std::string>> env_overrides_;
    std::optional<base::Rgba> colour_answer_;
    std::expected<void, std::string> screenshot_answer_;
    int screenshot_count_ = 0;
    int colour_dialog_count_ = 0;
    std::vector<std::string> opened_urls_;
};

}  // namespace platform
