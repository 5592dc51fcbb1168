#include "platform/headless/script.h"

#include <charconv>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/headless/simulator.h"

namespace platform {

namespace {

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

template <class T>
std::optional<T> number(std::string_view s) {
    T v{};
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<float> coordinate(std::string_view s) {
    float v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

class Runner {
public:
    Runner(std::ostream& out, const ScriptOptions& options) : out_(out), options_(options) {}

    // Runs one line; an error text when it cannot.
    std::optional<std::string> line(std::string_view text) {
        auto w = split_words(text);
        if (w.empty()) return std::nullopt;
        std::string_view cmd = w[0];
        if (cmd == "monitor") return monitor(w);
        if (cmd == "type") {
            // The text is the rest of the line as it stands, after one separating space.
            size_t at = text.find("type") + 4;
            if (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
            sim().type(text.substr(at));
            return std::nullopt;
        }
        if (cmd == "press" || cmd == "move" || cmd == "release") return pointer(w);
        if (cmd == "rdown") return positioned(w, 4, [&](SurfaceId s, float x, float y) { sim().right_down(s, x, y); });
        if (cmd == "wheel") {
            if (w.size() != 5) return "wheel SURFACE X Y DELTA";
            auto delta = number<int32_t>(w[4]);
            if (!delta) return "bad wheel delta";
            return positioned({w.begin(), w.begin() + 4}, 4,
                              [&](SurfaceId s, float x, float y) { sim().wheel(s, x, y, *delta); });
        }
        if (cmd == "leave") {
            if (w.size() != 2) return "leave SURFACE";
            auto s = surface_from_name(w[1]);
            if (!s) return "unknown surface " + std::string(w[1]);
            sim().leave(*s);
            return std::nullopt;
        }
        if (cmd == "hotkey") {
            auto id = w.size() == 2 ? number<int32_t>(w[1]) : std::nullopt;
            if (!id) return "hotkey ID";
            sim().hotkey(*id);
            return std::nullopt;
        }
        if (cmd == "char") {
            auto unit = w.size() == 2 ? number<uint32_t>(w[1]) : std::nullopt;
            if (!unit || *unit > 0xFFFF) return "char UNIT (one UTF-16 unit)";
            sim().char_unit(char16_t(*unit));
            return std::nullopt;
        }
        if (cmd == "advance") {
            auto ms = w.size() == 2 ? number<int64_t>(w[1]) : std::nullopt;
            if (!ms || *ms < 0) return "advance MS";
            sim().advance_ms(*ms);
            return std::nullopt;
        }
        if (cmd == "wait") {
            auto ms = w.size() == 2 ? number<int64_t>(w[1]) : std::nullopt;
            if (!ms || *ms < 0) return "wait MS";
            sim().wait_for_workers(*ms);
            return std::nullopt;
        }
        if (cmd == "snapshot") {
            if (w.size() != 3) return "snapshot SURFACE FILE.png";
            auto s = surface_from_name(w[1]);
            if (!s) return "unknown surface " + std::string(w[1]);
            std::string message;
            sim().snapshot(*s, std::string(w[2]), message);
            out_ << message << '\n';
            return std::nullopt;
        }
        if (cmd == "state") {
            if (w.size() != 1) return "state takes no arguments";
            out_ << sim().state_line() << '\n';
            return std::nullopt;
        }
        return "unknown command " + std::string(cmd);
    }

private:
    Simulator& sim() {
        if (!sim_) {
            sim_ = std::make_unique<Simulator>(monitor_, options_.fonts_folder);
            if (options_.http_client) sim_->shell().use_http_client(options_.http_client());
            sim_->start();
        }
        // Worker results reach the core between script lines, as messages would.
        sim_->deliver_wakes();
        return *sim_;
    }

    std::optional<std::string> monitor(const std::vector<std::string_view>& w) {
        if (sim_) return "monitor must come before the first event";
        if (w.size() != 4) return "monitor W H DPI";
        auto width = number<int32_t>(w[1]), height = number<int32_t>(w[2]), dpi = number<int32_t>(w[3]);
        if (!width || !height || !dpi || *width <= 0 || *height <= 0 || *dpi <= 0) return "bad monitor";
        monitor_.monitor = {0, 0, *width, *height};
        monitor_.work = monitor_.monitor;
        monitor_.scale = float(*dpi) / 96.0f;
        return std::nullopt;
    }

    template <class F>
    std::optional<std::string> positioned(const std::vector<std::string_view>& w, size_t count, F&& act) {
        if (w.size() != count) return std::string(w[0]) + " SURFACE X Y";
        auto s = surface_from_name(w[1]);
        if (!s) return "unknown surface " + std::string(w[1]);
        auto x = coordinate(w[2]), y = coordinate(w[3]);
        if (!x || !y) return "bad coordinates";
        act(*s, *x, *y);
        return std::nullopt;
    }

    std::optional<std::string> pointer(const std::vector<std::string_view>& w) {
        if (w.size() < 4) return std::string(w[0]) + " SURFACE X Y [shift] [ctrl] [middle]";
        bool shift = false, ctrl = false, middle = false;
        for (size_t i = 4; i < w.size(); ++i) {
            if (w[i] == "shift") shift = true;
            else if (w[i] == "ctrl") ctrl = true;
            else if (w[i] == "middle") middle = true;
            else return "unknown modifier " + std::string(w[i]);
        }
        PointerPhase phase = w[0] == "press" ? PointerPhase::Press
                             : w[0] == "move" ? PointerPhase::Move
                                              : PointerPhase::Release;
        return positioned({w.begin(), w.begin() + 4}, 4, [&](SurfaceId s, float x, float y) {
            sim().pointer(s, phase, x, y, shift, ctrl, middle);
        });
    }

    std::ostream& out_;
    ScriptOptions options_;
    MonitorInfo monitor_{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0f};
    std::unique_ptr<Simulator> sim_;
};

}  // namespace

int run_script(std::istream& in, std::ostream& out, std::ostream& err, const ScriptOptions& options) {
    Runner runner(out, options);
    std::string text;
    int number = 0;
    int status = 0;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (auto error = runner.line(text)) {
            err << "line " << number << ": " << *error << '\n';
            status = 1;
        }
    }
    return status;
}

}  // namespace platform
