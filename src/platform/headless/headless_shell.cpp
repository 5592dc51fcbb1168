/*
 * Implements the Shell for runs without a screen. Surfaces are in-memory pixmaps, and time is a
 * virtual clock now_ that pushes, blocking calls and fire_next_timer move forward. Dialogs,
 * clipboard, capture and URL opening count their calls and return answers prepared beforehand.
 * File and folder calls pass through to the posix helpers, and environment lookups prefer the
 * overrides set by set_environment. The wake list sits behind its own mutex, so wake may be called
 * from other threads while take_wakes drains it.
 */
#include "platform/headless/headless_shell.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/debug_log.h"
#include "platform/headless/posix_files.h"

namespace platform {

// monitor_at starts from front(), so monitors_ must hold at least one entry.
HeadlessShell::HeadlessShell(MonitorInfo monitor) : monitors_{monitor} {}

MonitorInfo HeadlessShell::monitor_at(int32_t x, int32_t y) {
    // The monitor holding the point, else the nearest one.
    const MonitorInfo* best = &monitors_.front();
    int64_t best_distance = INT64_MAX;
    for (const auto& m : monitors_) {
        const auto& r = m.monitor;
        // Distance on each axis from the point to the rectangle, zero inside it. The +1 treats
        // right() and bottom() as just past the edge: with r.x = 0 and width 100, x = 100 gives dx
        // = 1.
        int64_t dx = x < r.x ? int64_t(r.x) - x : x >= r.right() ? int64_t(x) - r.right() + 1 : 0;
        int64_t dy = y < r.y ? int64_t(r.y) - y : y >= r.bottom() ? int64_t(y) - r.bottom() + 1 : 0;
        int64_t d = dx * dx + dy * dy;
        // The strict '<' keeps the earlier monitor on ties, and a monitor holding the point scores
        // 0, which no later one can beat.
        if (d < best_distance) {
            best_distance = d;
            best = &m;
        }
    }
    return *best;
}

render::PixmapView HeadlessShell::surface_pixels(SurfaceId id, int32_t width, int32_t height) {
    auto& s = surfaces_[size_t(id)];
    if (s.refuse_buffer) return {};
    // Zero or negative sizes still get a 1×1 buffer.
    width = std::max(1, width);
    height = std::max(1, height);
    // Like a DIB section, the buffer keeps its pixels while its size stays.
    if (s.pixels.width() != width || s.pixels.height() != height) s.pixels.resize(width, height);
    return s.pixels.view();
}

bool HeadlessShell::push(SurfaceId id, int32_t x, int32_t y, std::optional<base::RectI> dirty) {
    auto& s = surfaces_[size_t(id)];
    // A push before any buffer was obtained fails and changes nothing.
    if (s.pixels.empty()) return false;
    s.state.shown = true;
    s.state.shown_rect = {x, y, s.pixels.width(), s.pixels.height()};
    ++s.push_count;
    // Only the latest dirty rect is kept; partial_push_count counts the pushes that had one.
    s.dirty = dirty;
    if (dirty) ++s.partial_push_count;
    advance(s.push_time);
    return true;
}

void HeadlessShell::hide(SurfaceId id) { surfaces_[size_t(id)].state.shown = false; }

void HeadlessShell::stack_windows(std::span<const SurfaceId> top_down) {
    ++stack_calls_;
    // Walks top_down bottom-up, moving each id to the front, so z_order_ then begins with top_down
    // in its given order and the other ids keep their order beneath. E.g. {C,A,B} with top_down
    // {A,B}: B gives {B,C,A}, then A gives {A,B,C}.
    for (size_t i = top_down.size(); i-- > 0;) {
        std::erase(z_order_, top_down[i]);
        z_order_.insert(z_order_.begin(), top_down[i]);
    }
}

bool HeadlessShell::is_above(SurfaceId upper, SurfaceId lower) const {
    auto u = std::find(z_order_.begin(), z_order_.end(), upper);
    auto l = std::find(z_order_.begin(), z_order_.end(), lower);
    return u < l;
}

void HeadlessShell::set_timer(uint32_t timer_id, uint32_t interval_ms) {
    // Setting an existing id replaces it and restarts its countdown from now_.
    timers_[timer_id] = Timer{interval_ms, now_ + base::Duration::from_ms(interval_ms)};
}

std::optional<uint32_t> HeadlessShell::fire_next_timer(base::Instant limit) {
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due > limit) continue;
        if (best == timers_.end() || it->second.due < best->second.due) best = it;
    }
    if (best == timers_.end()) return std::nullopt;
    // The clock never goes back: a timer due before now_ fires without moving now_.
    now_ = std::max(now_, best->second.due);
    // The next due time counts from the old due time, not from now_, so a timer that fell behind
    // fires repeatedly until it catches up; an interval of 0 counts as 1 ms so each call still
    // moves the timer on.
    best->second.due = best->second.due + base::Duration::from_ms(std::max<uint32_t>(1, best->second.interval_ms));
    return best->first;
}

bool HeadlessShell::register_hotkey(int32_t id, uint32_t modifiers, uint32_t virtual_key) {
    // Every call is logged, refused or not, and unregister logs the negated id, so a test can read
    // the order of both.
    hotkey_calls_.push_back(id);
    if (refused_hotkeys_.contains(id)) {
        base::debug_line("hotkey " + std::to_string(id) + " refused");
        return false;
    }
    hotkeys_[id] = Hotkey{modifiers, virtual_key};
    return true;
}

void HeadlessShell::unregister_hotkey(int32_t id) {
    hotkey_calls_.push_back(-id);
    hotkeys_.erase(id);
}

std::expected<CapturedImage, std::string> HeadlessShell::capture_monitor(const base::RectI& monitor) {
    ++screenshot_count_;
    advance(blocking_call_time_);
    last_screenshot_rect_ = monitor;
    // What a capture would see of the program: the canvas (the controls are excluded).
    const auto& canvas = surfaces_[size_t(SurfaceId::Canvas)];
    // The canvas is copied before the failure check, so last_screenshot_ holds what a capture
    // would have seen even when the capture fails.
    last_screenshot_ = render::Pixmap(canvas.pixels.width(), canvas.pixels.height());
    if (!canvas.pixels.empty()) last_screenshot_.view().copy_from(canvas.pixels.view());
    if (capture_failure_) return std::unexpected(*capture_failure_);
    CapturedImage image;
    image.width = std::max(1, monitor.width);
    image.height = std::max(1, monitor.height);
    image.pixels.assign(size_t(image.width) * 4 * size_t(image.height), 0);
    // The canvas's pixels where it covers the monitor, black elsewhere.
    int32_t w = std::min(image.width, last_screenshot_.width());
    int32_t h = std::min(image.height, last_screenshot_.height());
    // Rows copy the smaller of the two widths: a 1920-wide monitor over a 1000-wide canvas takes
    // 1000 pixels per row and leaves 920 black.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(image.pixels.data() + size_t(y) * 4 * size_t(image.width), &last_screenshot_.view().at(0, y),
                    size_t(w) * 4);
    return image;
}

std::expected<std::string, std::string> HeadlessShell::known_folder(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::Pictures:
            // Made once in TMPDIR, or in /tmp when that is unset or empty, and reused afterwards;
            // mkdtemp rewrites the XXXXXX in place, which is why pattern.data() is passed.
            if (!pictures_folder_) {
                const char* tmp = std::getenv("TMPDIR");
                std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lousaviva-pictures-XXXXXX";
                if (!::mkdtemp(pattern.data())) return std::unexpected(std::string(std::strerror(errno)));
                pictures_folder_ = pattern;
            }
            return *pictures_folder_;
    }
    std::unreachable();
}

std::expected<void, std::string> HeadlessShell::make_folder(const std::string& path) {
    return posix::make_folders(path);
}

std::expected<void, std::string> HeadlessShell::set_clipboard_image(const CapturedImage&) {
    ++clipboard_count_;
    return clipboard_answer_;
}

std::optional<base::Rgba> HeadlessShell::choose_colour(base::Rgba initial) {
    ++colour_dialog_count_;
    advance(blocking_call_time_);
    last_colour_initial_ = initial;
    // The same prepared colour comes back on every call.
    return colour_answer_;
}

std::optional<std::string> HeadlessShell::choose_file_to_open(std::string_view filter_name, std::string_view patterns,
                                                              std::string_view all_name) {
    ++open_file_dialog_count_;
    advance(blocking_call_time_);
    last_open_file_filter_ = std::string(filter_name) + "|" + std::string(patterns) + "|" + std::string(all_name);
    // The prepared path is handed out once; later calls get nullopt.
    return std::exchange(open_file_answer_, std::nullopt);
}

std::expected<uint64_t, std::string> HeadlessShell::file_size(const std::string& path) { return posix::file_size(path); }

void HeadlessShell::wake(WorkerChannel channel) {
    std::lock_guard lock(wake_mutex_);
    wakes_.push_back(channel);
}

std::vector<WorkerChannel> HeadlessShell::take_wakes() {
    std::lock_guard lock(wake_mutex_);
    // The list is emptied under the lock, so a wake arriving during the drain goes to the next
    // take.
    return std::exchange(wakes_, {});
}

void HeadlessShell::set_environment(std::string name, std::optional<std::string> value) {
    // A nullopt value hides the real variable: environment() then gives nullopt even when it is
    // set.
    env_overrides_[std::move(name)] = std::move(value);
}

uint64_t HeadlessShell::wall_clock_ms() {
    if (!wall_clock_) return Shell::wall_clock_ms();
    const int64_t moved = (now_ - wall_clock_set_at_).ms();
    // The clock moves with now_ from the moment it was set, and going back stops at 0 instead of
    // wrapping: set to 1000, a now_ 500 ms earlier gives 500, and 2000 ms earlier gives 0.
    return moved >= 0 ? *wall_clock_ + uint64_t(moved) : *wall_clock_ - std::min(*wall_clock_, uint64_t(-moved));
}

std::optional<std::string> HeadlessShell::environment(const char* name) {
    if (auto it = env_overrides_.find(name); it != env_overrides_.end()) return it->second;
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
}

std::expected<std::string, std::string> HeadlessShell::app_data_dir() {
    return posix::app_data_dir(environment("XDG_DATA_HOME"), environment("HOME"));
}

std::expected<std::string, std::string> HeadlessShell::read_file(const std::string& path, size_t max_bytes) {
    return posix::read_file(path, max_bytes);
}

std::expected<void, std::string> HeadlessShell::write_file_replacing(const std::string& path,
                                                                     std::span<const uint8_t> bytes) {
    return posix::write_file_replacing(path, bytes);
}

std::expected<bool, std::string> HeadlessShell::write_file_new(const std::string& path, std::span<const uint8_t> bytes) {
    return posix::write_file_new(path, bytes);
}

std::expected<void, std::string> HeadlessShell::append_line(const std::string& path, std::string_view line) {
    return posix::append_line(path, line);
}

std::expected<std::vector<std::string>, std::string> HeadlessShell::list_dir(const std::string& path) {
    return posix::list_dir(path);
}

std::expected<void, std::string> HeadlessShell::remove_file(const std::string& path) { return posix::remove_file(path); }

std::expected<void, std::string> HeadlessShell::open_url(std::string_view url) {
    // A prepared failure is returned on every call, and the URL is then not recorded.
    if (open_url_failure_) return std::unexpected(*open_url_failure_);
    opened_urls_.emplace_back(url);
    return {};
}

std::expected<std::string, std::string> HeadlessShell::machine_identity() {
    if (machine_identity_) return *machine_identity_;
    auto text = posix::read_file("/etc/machine-id", 4096);
    if (!text) return std::unexpected("/etc/machine-id: " + text.error());
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    if (text->empty()) return std::unexpected(std::string("/etc/machine-id está vazio"));
    return *text;
}

namespace {

constexpr std::string_view SEAL_MARK = "headless-seal:";
constexpr uint8_t SEAL_MASK = 0x5A;

}  // namespace

std::expected<std::string, std::string> HeadlessShell::protect_for_user(std::string_view secret) {
    // With sealing off, secrets pass through unchanged both ways.
    if (!sealing_) return std::string(secret);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out(SEAL_MARK);
    // Each byte is XORed with SEAL_MASK and written as two lowercase hex digits after SEAL_MARK,
    // so an n-byte secret becomes 14 + 2n characters.
    for (unsigned char c : secret) {
        uint8_t v = uint8_t(c ^ SEAL_MASK);
        out += HEX[v >> 4];
        out += HEX[v & 15];
    }
    return out;
}

std::expected<std::string, std::string> HeadlessShell::unprotect_for_user(std::string_view sealed) {
    if (!sealing_) return std::string(sealed);
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // The even-length check also keeps sealed[i + 1] within range in the loop below.
    if (!sealed.starts_with(SEAL_MARK) || (sealed.size() - SEAL_MARK.size()) % 2 != 0)
        return std::unexpected(std::string("dados protegidos ilegíveis"));
    std::string out;
    for (size_t i = SEAL_MARK.size(); i < sealed.size(); i += 2) {
        int hi = nibble(sealed[i]), lo = nibble(sealed[i + 1]);
        if (hi < 0 || lo < 0) return std::unexpected(std::string("dados protegidos ilegíveis"));
        // XOR with the same mask undoes protect_for_user byte for byte.
        out += char(uint8_t((hi << 4) | lo) ^ SEAL_MASK);
    }
    return out;
}

}  // namespace platform
