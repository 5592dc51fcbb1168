// lousaviva-sim: runs the program's core in the in-memory shell from a script on standard
// input or in a file, one event per line. See platform/headless/script.h for the language.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <optional>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "app/bot/backtest.h"
#include "app/bot/bot.h"
#include "app/results/figures.h"
#include "model/candle_file.h"
#include "model/tape.h"
#include "platform/headless/script.h"
#include "platform/http_curl/curl_http_client.h"

namespace {

// Prints the help to standard error; the callers then return 0 for -h or --help, and 2 for a bad
// argument or option.
void usage() {
    std::fputs(
        "usage: lousaviva-sim [--fonts DIR] [SCRIPT]\n"
        "       lousaviva-sim backtest [--candles FILE] [--tf 1|5|15|60] [--target 50|100|150|200]\n"
        "                              [--stop wick|50|100|150] [--json]\n"
        "Runs the core headless from SCRIPT (or standard input), one event per line:\n"
        "  monitor W H DPI | press|move|release SURFACE X Y [shift] [ctrl] [middle]\n"
        "  rdown SURFACE X Y | wheel SURFACE X Y DELTA | leave SURFACE | hotkey ID\n"
        "  char UNIT | type TEXT | advance MS | wait MS | snapshot SURFACE FILE.png | state\n"
        "  picture FILE.png X Y W H [RRGGBB] (the screen as seen over a backdrop, cut to that rectangle)\n"
        "  order buy|sell|flatten|reverse | order stop|target PRICE\n"
        "  bot on|off|observe | bot target 50|100|150|200 | bot stop wick|50|100|150\n"
        "  open-candles FILE (as if the open-file dialog answered FILE)\n"
        "  http-answer STATUS BODY (the answer of the next HTTP request; the body is the rest of the line)\n"
        "SURFACE: canvas toolbar panel bubble ticket chart. '#' starts a comment.\n"
        "backtest runs the bot over every day of the carried tape (or of a candle file), bar\n"
        "by bar, without AI,\n"
        "and prints one line per trade, a summary line and the result panel's lines\n"
        "(--json: one JSON object with the figures, the equity curve and the trades).\n",
        stderr);
}

// A candle file read whole (within the program's cap) and turned into a tape.
std::expected<model::CandleFile, std::string> read_candles(const std::string& path) {
    // Binary mode makes read_candle_file see the file's bytes exactly as stored, with no newline
    // translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(path + ": não deu para abrir o arquivo");
    std::string bytes;
    char buffer[65536];
    // The gcount test keeps the last, partial chunk, where read fails at end of file but still
    // delivered bytes. Reading stops once the text passes model::CANDLE_FILE_MAX_BYTES, so
    // read_candle_file gets at most one 65536-byte chunk beyond the cap.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, size_t(in.gcount()));
        if (bytes.size() > model::CANDLE_FILE_MAX_BYTES) break;
    }
    return model::read_candle_file(path, bytes);
}

// "backtest" and its options; 2 with the usage on a bad option.
int backtest(int argc, char** argv) {
    app::BacktestOptions options;
    std::optional<std::string> candles;
    bool json = false;
    // argv[1] is "backtest", so options start at argv[2]. Every flag except --json takes the next
    // argument, and a flag left without one ends with the usage and 2.
    for (int i = 2; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--json") {
            json = true;
            continue;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        // The value is consumed before the flag is checked, so an unknown flag also swallows its
        // value on the way to the final else.
        std::string_view value = argv[++i];
        if (flag == "--candles") {
            candles = std::string(value);
        } else if (flag == "--tf" && (value == "1" || value == "5" || value == "15" || value == "60")) {
            options.timeframe = std::stoll(std::string(value));
        } else if (flag == "--target" && (value == "50" || value == "100" || value == "150" || value == "200")) {
            options.target_points = uint32_t(std::stoul(std::string(value)));
        } else if (flag == "--stop" && value == "wick") {
            options.stop_mode = model::StopMode::BehindWick;
        } else if (flag == "--stop" && value == "50") {
            options.stop_mode = model::StopMode::Fixed50;
        } else if (flag == "--stop" && value == "100") {
            options.stop_mode = model::StopMode::Fixed100;
        } else if (flag == "--stop" && value == "150") {
            options.stop_mode = model::StopMode::Fixed150;
        } else {
            usage();
            return 2;
        }
    }
    // The tape comes from the --candles file when one is given, and otherwise from
    // model::load_tape.
    model::Tape tape;
    if (candles) {
        auto file = read_candles(*candles);
        if (!file) {
            std::cerr << file.error() << '\n';
            return 1;
        }
        // An empty refusal means the file's base timeframe is accepted; any other text is printed
        // and the run exits 1.
        if (std::string refusal = app::bot_source_refusal(file->base_timeframe); !refusal.empty()) {
            std::cerr << refusal << '\n';
            return 1;
        }
        tape = std::move(file->tape);
    } else {
        tape = model::load_tape();
    }
    // Exit codes: 2 for bad usage, 1 when reading, checking or running the backtest fails, 0 on
    // success.
    auto report = app::run_backtest(std::move(tape), options);
    if (!report) {
        std::cerr << report.error() << '\n';
        return 1;
    }
    const app::BacktestResult result = app::backtest_result(*report, options);
    // With --json only the JSON object is printed. Otherwise the order is: each trade, the
    // summary, the source line, the figures, then the setups.
    if (json) {
        std::cout << app::backtest_json(*report, options, result) << '\n';
        return 0;
    }
    for (const auto& trade : report->trades) std::cout << app::backtest_trade_line(trade) << '\n';
    std::cout << app::backtest_summary_line(report->summary) << '\n';
    std::cout << result.texts.source << '\n';
    for (const auto& line : result.texts.figures) std::cout << line << '\n';
    for (const auto& line : result.texts.setups) std::cout << line << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // "backtest" is recognised only as the first argument; anywhere else it is taken as the script
    // file's name.
    if (argc >= 2 && std::strcmp(argv[1], "backtest") == 0) return backtest(argc, argv);
    platform::ScriptOptions options;
    // Precedence for the fonts folder: a --fonts option, then LV_FONT_DIR, then the built-in
    // LV_SIM_FONT_DIR.
    if (const char* env = std::getenv("LV_FONT_DIR")) options.fonts_folder = env;
    else options.fonts_folder = LV_SIM_FONT_DIR;
    // The real HTTP client: the account service comes from LOUSAVIVA_CONTA_URL.
    options.http_client = [] { return std::make_unique<platform::CurlHttpClient>(); };
    std::string script;
    // The first argument not starting with '-' becomes the script. A second such argument, an
    // unknown option, or --fonts as the last argument prints the usage and exits 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc) {
            options.fonts_folder = argv[++i];
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            usage();
            return 0;
        } else if (script.empty() && argv[i][0] != '-') {
            script = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    // Without a script the events come from standard input; run_script's result is the exit code.
    if (script.empty() || script == "-") return platform::run_script(std::cin, std::cout, std::cerr, options);
    std::ifstream file(script);
    // An unreadable script exits 2, the same code as a bad argument.
    if (!file) {
        std::cerr << "cannot open " << script << '\n';
        return 2;
    }
    return platform::run_script(file, std::cout, std::cerr, options);
}
