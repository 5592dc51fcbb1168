// lousaviva-sim: runs the program's core in the in-memory shell from a script on standard
// input or in a file, one event per line. See platform/headless/script.h for the language.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/headless/script.h"
#include "platform/http_curl/curl_http_client.h"

namespace {

void usage() {
    std::fputs(
        "usage: lousaviva-sim [--fonts DIR] [SCRIPT]\n"
        "Runs the core headless from SCRIPT (or standard input), one event per line:\n"
        "  monitor W H DPI | press|move|release SURFACE X Y [shift] [ctrl] [middle]\n"
        "  rdown SURFACE X Y | wheel SURFACE X Y DELTA | leave SURFACE | hotkey ID\n"
        "  char UNIT | type TEXT | advance MS | wait MS | snapshot SURFACE FILE.png | state\n"
        "  order buy|sell|flatten|reverse | order stop|target PRICE\n"
        "SURFACE: canvas toolbar panel bubble ticket chart. '#' starts a comment.\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    platform::ScriptOptions options;
    if (const char* env = std::getenv("LV_FONT_DIR")) options.fonts_folder = env;
    else options.fonts_folder = LV_SIM_FONT_DIR;
    // The real HTTP client: the account service comes from LOUSAVIVA_CONTA_URL.
    options.http_client = [] { return std::make_unique<platform::CurlHttpClient>(); };
    std::string script;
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
    if (script.empty() || script == "-") return platform::run_script(std::cin, std::cout, std::cerr, options);
    std::ifstream file(script);
    if (!file) {
        std::cerr << "cannot open " << script << '\n';
        return 2;
    }
    return platform::run_script(file, std::cout, std::cerr, options);
}
