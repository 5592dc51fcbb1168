#include "platform/headless/headless_shell.h"

#include <cstdlib>
#include <utility>

namespace platform {

HeadlessShell::HeadlessShell(MonitorInfo monitor) : monitor_(monitor) {}

MonitorInfo HeadlessShell::monitor_at(int32_t, int32_t) { return monitor_; }

render::PixmapView HeadlessShell::surface_pixels(SurfaceId id, int32_t width, int32_t height) {
    auto& s = surfaces_[size_t(id)];
    width = std::max(1, width);
    height = std::max(1, height);
    if (s.pixels.width() != width || s.pixels.height() != height) s.pixels.resize(width, height);
    return s.pixels.view();
}

bool HeadlessShell::push(SurfaceId id, int32_t x, int32_t y) {
    auto& s = surfaces_[size_t(id)];
    if (s.pixels.empty()) return false;
    s.state.shown = true;
    s.state.shown_rect = {x, y, s.pixels.width(), s.pixels.height()};
    ++s.push_count;
    return true;
}

void HeadlessShell::hide(SurfaceId id) { surfaces_[size_t(id)].state.shown = false; }

bool HeadlessShell::register_hotkey(int32_t id, uint32_t, uint32_t) {
    hotkeys_.insert(id);
    return true;
}

std::expected<void, std::string> HeadlessShell::save_screenshot(const base::RectI&) {
    ++screenshot_count_;
    return screenshot_answer_;
}

std::optional<base::Rgba> HeadlessShell::choose_colour(base::Rgba) {
    ++colour_dialog_count_;
    return colour_answer_;
}

void HeadlessShell::wake(WorkerChannel channel) {
    std::lock_guard lock(wake_mutex_);
    wakes_.push_back(channel);
}

std::vector<WorkerChannel> HeadlessShell::take_wakes() {
    std::lock_guard lock(wake_mutex_);
    return std::exchange(wakes_, {});
}

void HeadlessShell::set_environment(std::string name, std::optional<std::string> value) {
    env_overrides_[std::move(name)] = std::move(value);
}

std::optional<std::string> HeadlessShell::environment(const char* name) {
    if (auto it = env_overrides_.find(name); it != env_overrides_.end()) return it->second;
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
}

}  // namespace platform
