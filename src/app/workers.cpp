/*
 * Creates the three result channels, each waking the shell for its own WorkerChannel. It starts
 * detached worker threads and counts them with a process-wide atomic. On the user-interface thread
 * it drains one channel at a time and routes each message to its apply function.
 */
#include "app/workers.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/account/account.h"
#include "app/ai/ai.h"
#include "app/app.h"
#include "app/results/results.h"

namespace app {

namespace {

// Counts jobs whose job() has not yet returned. It is raised before the thread starts, so a job
// that is just starting is already counted.
std::atomic<int> g_running{0};

}  // namespace

WorkerChannels make_worker_channels(platform::Shell& shell) {
    WorkerChannels c;
    // The wake lambdas hold shell by reference, so the channels must be closed before the shell
    // goes away.
    c.account = std::make_shared<Channel<AccountResult>>(
        [&shell] { shell.wake(platform::WorkerChannel::Account); });
    c.ai = std::make_shared<Channel<AiResult>>([&shell] { shell.wake(platform::WorkerChannel::Ai); });
    c.backtest =
        std::make_shared<Channel<BacktestMessage>>([&shell] { shell.wake(platform::WorkerChannel::Backtest); });
    return c;
}

// Null channels are skipped. Closing discards queued results and makes every later send return
// false.
void close_worker_channels(WorkerChannels& channels) {
    if (channels.account) channels.account->close();
    if (channels.ai) channels.ai->close();
    if (channels.backtest) channels.backtest->close();
}

void spawn_worker(std::function<void()> job) {
    g_running.fetch_add(1);
    // A thread that cannot be started leaves a request that would never be answered; like
    // running out of memory, that ends the process.
    try {
        std::thread([job = std::move(job)] {
            job();
            g_running.fetch_sub(1);
        }).detach();
    } catch (...) {
        std::abort();
    }
}

int running_workers() { return g_running.load(); }

// A null channel returns at once. In the backtest channel, any message that is not progress is a
// BacktestDone.
void drain_worker_channel(App& app, platform::Shell& shell, platform::WorkerChannel channel) {
    // Collect first: applying a result may start a worker that sends on the same channel.
    switch (channel) {
        case platform::WorkerChannel::Ai: {
            if (!app.channels.ai) return;
            for (auto& r : app.channels.ai->drain()) apply_ai_result(app, shell, std::move(r));
            return;
        }
        case platform::WorkerChannel::Backtest: {
            if (!app.channels.backtest) return;
            for (auto& m : app.channels.backtest->drain()) {
                if (auto* p = std::get_if<BacktestProgress>(&m)) apply_backtest_progress(app, *p);
                else apply_backtest_done(app, std::move(std::get<BacktestDone>(m)));
            }
            return;
        }
        case platform::WorkerChannel::Account: {
            if (!app.channels.account) return;
            for (auto& r : app.channels.account->drain()) apply_account_result(app, shell, std::move(r));
            return;
        }
    }
}

}  // namespace app
