/*
 * Runs a script of input lines against a headless Simulator and reports each refused line on the
 * error stream. run_script reads the lines, and Runner splits each into words, checks every number
 * against fixed limits and turns the command into one Simulator call. The Simulator is built on
 * the first call of sim(), from the monitor set so far, so a "monitor" line must come before any
 * line that reaches it. Between lines, worker wakes are handed to the core. Output commands
 * (snapshot, picture, state) write their text to the output stream.
 */
#include "platform/headless/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/hotkeys.h"
#include "platform/headless/simulator.h"

namespace platform {

namespace {

// Words are split on spaces and tabs; a '#' only starts a comment at the start of a word, so "move
// Canvas 3 4 # x" gives four words while "a#b" stays one word.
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

// Limits of the numbers a script may give; anything outside is refused, never clamped.
constexpr float MAX_COORDINATE = 100'000;           // client pixels, either sign
constexpr int64_t MAX_ADVANCE_MS = 86'400'000;      // one day per line
constexpr int32_t MAX_MONITOR_SIDE = 8192;          // pixels
constexpr int32_t MIN_DPI = 48, MAX_DPI = 960;      // half to ten times 96
constexpr int32_t MAX_WHEEL_DELTA = 120 * 100;      // a hundred notches

// A whole decimal number, all of the word.
template <class T>
std::optional<T> number(std::string_view s) {
    // from_chars accepts a leading '-' for signed types but never a '+', and reports numbers out
    // of the type's range as errors; the end check refuses trailing text such as "12ms".
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Both bounds are inclusive: with 1 and 8192, "8192" passes and "8193" or "0" is refused.
template <class T>
std::optional<T> number_in(std::string_view s, T low, T high) {
    auto v = number<T>(s);
    if (!v || *v < low || *v > high) return std::nullopt;
    return v;
}

// A UTF-16 unit, decimal or 0x-prefixed hexadecimal (the form code units are written in).
std::optional<uint32_t> code_unit(std::string_view s) {
    uint32_t v{};
    int base = 10;
    // Two characters alone ("0x") stay decimal: from_chars reads the "0", stops at 'x' and the end
    // check refuses the word. "0x41" gives 65.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc{} || p != s.data() + s.size() || v > 0xFFFF) return std::nullopt;
    return v;
}

// A finite coordinate within the limit (from_chars would take "nan" and "inf").
std::optional<float> coordinate(std::string_view s) {
    float v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    // from_chars also takes exponents such as "1e3", which pass when within the limit.
    if (!std::isfinite(v) || std::fabs(v) > MAX_COORDINATE) return std::nullopt;
    return v;
}

// A finite price, all of the word.
std::optional<double> price_number(std::string_view s) {
    double v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "RRGGBB" in hexadecimal (no "#": that starts a comment), opaque.
std::optional<base::Rgba> backdrop_colour(std::string_view s) {
    // The digit check keeps signs and short or long words out, so only six hex digits reach
    // from_chars; "FF8000" gives red 255, green 128, blue 0, since each cast keeps the low byte of
    // its shift.
    if (s.size() != 6 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(uint8_t(c)); }))
        return std::nullopt;
    uint32_t v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return base::Rgba{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
}

// Accepted ids are the two fixed ones plus any id in the table.
bool hotkey_exists(int32_t id) {
    if (id == app::HOTKEY_ESCAPE || id == app::HOTKEY_DELETE) return true;
    return std::any_of(app::HOTKEY_TABLE.begin(), app::HOTKEY_TABLE.end(),
                       [&](const app::HotkeyEntry& e) { return e.id == id; });
}

// Holds the output stream, the options and the monitor for the Simulator it makes on first use;
// monitor_ starts at 1920 by 1080 at scale 1.
class Runner {
public:
    Runner(std::ostream& out, const ScriptOptions& options) : out_(out), options_(options) {}

    // Runs one line; an error text when it cannot.
    std::optional<std::string> line(std::string_view text) {
        auto w = split_words(text);
        if (w.empty()) return std::nullopt;
        std::string_view cmd = w[0];
        if (cmd == "monitor") return monitor(w);
        // "type" must be the first word, so the first "type" in the text is the command itself;
        // only one blank after it is dropped, and further blanks and any '#' are part of the typed
        // text.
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
            auto delta = number_in<int32_t>(w[4], -MAX_WHEEL_DELTA, MAX_WHEEL_DELTA);
            if (!delta) return "bad wheel delta (a whole number from -12000 to 12000)";
            // Only the first four words go to positioned, whose count check would otherwise refuse
            // the delta.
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
            if (!id || !hotkey_exists(*id)) return "hotkey ID (1 to 18, 100 or 101)";
            sim().hotkey(*id);
            return std::nullopt;
        }
        if (cmd == "char") {
            auto unit = w.size() == 2 ? code_unit(w[1]) : std::nullopt;
            if (!unit) return "char UNIT (one UTF-16 unit)";
            // The cast keeps the value, since code_unit refuses anything above 0xFFFF.
            sim().char_unit(char16_t(*unit));
            return std::nullopt;
        }
        if (cmd == "advance") {
            auto ms = w.size() == 2 ? number_in<int64_t>(w[1], 0, MAX_ADVANCE_MS) : std::nullopt;
            if (!ms) return "advance MS (a whole number from 0 to 86400000)";
            sim().advance_ms(*ms);
            return std::nullopt;
        }
        if (cmd == "wait") {
            // Only a negative or non-numeric time is refused here; no upper limit is checked.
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
            Simulator& simulator = sim();
            // Read before the snapshot, so the note is judged on the state the snapshot saw.
            const bool hidden = !simulator.shell().surface_state(*s).shown;
            // A hidden surface is a fact worth a note; a file that cannot be written is an error.
            if (!simulator.snapshot(*s, std::string(w[2]), message) && !hidden) return message;
            out_ << message << '\n';
            return std::nullopt;
        }
        if (cmd == "picture") {
            if (w.size() != 6 && w.size() != 7) return "picture FILE.png X Y W H [RRGGBB]";
            auto x = number_in<int32_t>(w[2], -MAX_MONITOR_SIDE, MAX_MONITOR_SIDE);
            auto y = number_in<int32_t>(w[3], -MAX_MONITOR_SIDE, MAX_MONITOR_SIDE);
            auto width = number_in<int32_t>(w[4], 1, MAX_MONITOR_SIDE);
            auto height = number_in<int32_t>(w[5], 1, MAX_MONITOR_SIDE);
            if (!x || !y || !width || !height) return "bad picture area (whole pixels, 1 to 8192 a side)";
            base::Rgba backdrop = Simulator::PICTURE_BACKDROP;
            if (w.size() == 7) {
                auto colour = backdrop_colour(w[6]);
                if (!colour) return "bad backdrop colour (RRGGBB, hexadecimal)";
                backdrop = *colour;
            }
            std::string message;
            if (!sim().picture({*x, *y, *width, *height}, backdrop, std::string(w[1]), message)) return message;
            out_ << message << '\n';
            return std::nullopt;
        }
        if (cmd == "order") {
            constexpr const char* usage = "order buy|sell|flatten|reverse, or order stop|target PRICE";
            if (w.size() < 2 || w.size() > 3) return usage;
            std::optional<double> price;
            if (w.size() == 3) {
                price = price_number(w[2]);
                if (!price) return "bad price (a finite decimal with a dot)";
            }
            const bool level = w[1] == "stop" || w[1] == "target";
            // A price is required for stop and target and refused for the others, so "order stop"
            // and "order buy 5" both give the usage text, as does an order the simulator refuses.
            if (level != price.has_value() || !sim().order(w[1], price)) return usage;
            return std::nullopt;
        }
        if (cmd == "bot") {
            constexpr const char* usage = "bot on|off|observe, bot target 50|100|150|200, or bot stop wick|50|100|150";
            if (w.size() < 2 || w.size() > 3) return usage;
            // With two words, the simulator gets an empty second argument.
            if (!sim().bot(w[1], w.size() == 3 ? w[2] : std::string_view())) return usage;
            return std::nullopt;
        }
        if (cmd == "open-candles") {
            // The path is the rest of the line, blanks included.
            std::string_view rest = text.substr(text.find("open-candles") + std::string_view("open-candles").size());
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
            const std::string path(rest);
            if (path.empty()) return "open-candles FILE";
            sim().open_candles(path);
            return std::nullopt;
        }
        if (cmd == "http-answer") {
            // The status, then the body: the rest of the line as it stands.
            auto status = w.size() >= 2 ? number_in<int64_t>(w[1], 100, 599) : std::nullopt;
            if (!status) return "http-answer STATUS BODY (STATUS 100 to 599)";
            // The words point into text, so the body starts right after the status word's end;
            // leading blanks are dropped and trailing ones kept.
            std::string_view rest = text.substr(size_t(w[1].data() - text.data()) + w[1].size());
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            // From here on every request of the scene gets the queued answers, none the network.
            sim().shell().use_http_client(nullptr);
            sim().shell().fake_http().queue(platform::HttpResponse{int32_t(*status), std::string(rest)});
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
    // Each call, even several within one line, first delivers pending wakes, so worker results
    // reach the core before the command acts. Commands refused before calling sim() never build
    // the Simulator, and a later "monitor" line still works.
    Simulator& sim() {
        if (!sim_) {
            sim_ = std::make_unique<Simulator>(monitor_, options_.fonts_folder);
            if (options_.http_client) sim_->shell().use_http_client(options_.http_client());
            sim_->set_observer(options_.observe);
            sim_->start();
        }
        // Worker results reach the core between script lines, as messages would.
        sim_->deliver_wakes();
        return *sim_;
    }

    std::optional<std::string> monitor(const std::vector<std::string_view>& w) {
        // The Simulator has already been made with the earlier monitor, so a change now would not
        // reach it.
        if (sim_) return "monitor must come before the first event";
        if (w.size() != 4) return "monitor W H DPI";
        auto width = number_in<int32_t>(w[1], 1, MAX_MONITOR_SIDE);
        auto height = number_in<int32_t>(w[2], 1, MAX_MONITOR_SIDE);
        auto dpi = number_in<int32_t>(w[3], MIN_DPI, MAX_DPI);
        if (!width || !height) return "bad monitor size (1 to 8192 pixels a side)";
        if (!dpi) return "bad monitor dpi (48 to 960)";
        // The work area is the whole monitor at the origin; a DPI of 144 gives a scale of 1.5.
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
        if (!x || !y) return "bad coordinates (finite, within 100000 pixels)";
        act(*s, *x, *y);
        return std::nullopt;
    }

    std::optional<std::string> pointer(const std::vector<std::string_view>& w) {
        if (w.size() < 4) return std::string(w[0]) + " SURFACE X Y [shift] [ctrl] [middle]";
        bool shift = false, ctrl = false, middle = false;
        // Modifiers may come in any order and may repeat; any other word refuses the line before
        // anything is sent.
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

// Every line is run even after a refused one; the status is 1 when any line was refused, else 0.
int run_script(std::istream& in, std::ostream& out, std::ostream& err, const ScriptOptions& options) {
    Runner runner(out, options);
    std::string text;
    int number = 0;
    int status = 0;
    while (std::getline(in, text)) {
        // Lines are numbered from 1, and blank and comment lines count, so the numbers in error
        // messages match the file.
        ++number;
        // A trailing carriage return is dropped so scripts with CRLF line ends parse the same as
        // LF ones.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (auto error = runner.line(text)) {
            err << "line " << number << ": " << *error << '\n';
            status = 1;
        }
    }
    return status;
}

}  // namespace platform
