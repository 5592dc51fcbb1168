#pragma once
// The scripted-input language of the simulator: one event per line, `#` starts a comment.
//
//   monitor W H DPI                          before the first event (default 1920 1080 96)
//   press|move|release SURFACE X Y [shift] [ctrl] [middle]
//   rdown SURFACE X Y      wheel SURFACE X Y DELTA      leave SURFACE
//   hotkey ID      char UNIT      type TEXT (each UTF-16 unit of the rest of the line)
//   advance MS     snapshot SURFACE FILE.png      state
//   wait MS        (real time, until no worker runs; their results are delivered)
//   http-answer STATUS BODY   queues the answer of the next HTTP request (the rest of
//                              the line is the body); from then on the scene's requests
//                              get only queued answers, never the network
//   picture FILE.png X Y W H [RRGGBB]   the screen as seen (every shown surface over a
//                              plain backdrop, light grey unless given), cut to that
//                              rectangle of screen pixels
//
// SURFACE is one of canvas toolbar panel bubble ticket chart; X Y are that surface's
// client pixels. Numbers are decimal and checked before anything runs, so a refused line
// changes nothing: W and H 1 to 8192, DPI 48 to 960, X and Y finite within ±100000,
// DELTA within ±12000, ID a registered hotkey (1 to 18, 100, 101), MS 0 to 86400000
// (a day), UNIT 0 to 0xFFFF (hexadecimal allowed with 0x).

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/shell.h"

namespace platform {

struct ScriptOptions {
    std::string fonts_folder;
    // Makes the HTTP client workers use (none: the shell's fake, which answers nothing).
    std::function<std::unique_ptr<HttpClient>()> http_client;
    // Sees every event the script sends, after the core handled it (tests, tracing).
    std::function<void(const Event&)> observe;
};

// Runs a script; `state` lines and snapshot notes go to out, errors (with line numbers)
// to err. Returns 0 when every line ran, 1 otherwise.
int run_script(std::istream& in, std::ostream& out, std::ostream& err, const ScriptOptions& options);

}  // namespace platform
