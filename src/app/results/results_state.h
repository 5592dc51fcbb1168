#pragma once
// The record of the bot's results in the class: the backtest running on a worker, the
// result panel shown over the chart, and whether the bot's average is drawn.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "ui/results_panel.h"

namespace app {

// A backtest on a worker: its id, the flag that stops it, and the share of days done.
struct BacktestJob {
    uint64_t id = 0;
    std::shared_ptr<std::atomic<bool>> cancel;  // set to stop the worker at its next day
    uint8_t percent = 0;                        // days done, as the last progress said
};

struct ResultsState {
    std::optional<BacktestJob> job;            // the backtest running, if any
    uint64_t job_counter = 0;                  // last job id handed out
    std::optional<ui::ResultsPanelView> panel;  // the panel shown, none when closed
    uint64_t revision = 0;                     // advances whenever the panel changes
    bool average_shown = true;                 // the bot's 20-bar average is drawn while the bot is on
};

}  // namespace app
