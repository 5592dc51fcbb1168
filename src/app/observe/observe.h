#pragma once
// The observation log: with observation on, each of the user's own Replay
// trades becomes, when it ends, one JSON line appended to observacoes.jsonl in
// the program's data folder. Trades entered by the bot are not written.

#include <cstdint>
#include <string>

#include "app/app.h"

namespace app {

// "Observar minhas operações": switches observation and forgets a followed trade.
void observe_toggle(App& app);

// Follows the user's position after every change of the Replay (and its
// closing): a trade that ended or reversed is written.
void track_observation(App& app);

// Builds the line of the trade over ticks [start, end) and queues its append;
// nothing when the trade is the bot's or no execution starts it.
void write_observation(App& app, uint64_t start, uint64_t end);

// The line of the trade over ticks [start, end) of the open Replay; empty when
// there is nothing to write.
std::string observation_text(const App& app, uint64_t start, uint64_t end);

// Appends one line to the log (the folder is made when missing). A failure is
// one diagnostic line; the user sees nothing.
void append_observation(platform::Shell& shell, const std::string& line);

}  // namespace app
