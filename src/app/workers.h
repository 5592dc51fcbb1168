#pragma once
// Worker threads and the two result channels. A worker is a detached thread that gets
// copies of everything it needs, sends exactly one result and wakes the user-interface
// thread; the user-interface thread drains a channel into a list before applying it.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/results/figures.h"
#include "model/account_protocol.h"
#include "model/ai_protocol.h"
#include "platform/shell.h"

namespace app {

struct App;

// An unbounded many-producer, one-consumer queue. The receiving side closes it when the
// program ends; later sends fail quietly and wake nobody, so a worker that outlives the
// App never reaches a shell that is gone.
template <class T>
class Channel {
public:
    explicit Channel(std::function<void()> notify) : notify_(std::move(notify)) {}

    // Worker side: queues the result and wakes the receiver; false when the receiver is gone.
    bool send(T value) {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        queue_.push_back(std::move(value));
        // Waking under the lock keeps close() from finishing while the wake is under way.
        if (notify_) notify_();
        return true;
    }

    // Receiver side: everything waiting, in arrival order, without blocking.
    std::vector<T> drain() {
        std::lock_guard lock(mutex_);
        std::vector<T> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        return out;
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }

private:
    std::mutex mutex_;
    std::deque<T> queue_;
    std::function<void()> notify_;
    bool closed_ = false;
};

// The AI configuration fetch's result, tagged with the account session it was asked for
// (a fetch that ends after a sign-out or another sign-in is not applied).
struct AiConfigFetched {
    uint64_t session = 0;
    std::expected<model::AiConfigAnswer, std::string> answer;
};

// The answer to one question to the AI: the verdict, or the error text shown to the user.
struct AiAnswer {
    uint64_t request_id = 0;
    std::expected<model::AiVerdict, std::string> verdict;
    int32_t status = 0;             // the HTTP status of the AI's answer, 0 without one
    bool through_account = false;   // the AI was asked at the account service's own address
    uint64_t session = 0;           // the account session the question was asked in
};

// What an AI worker reports.
using AiResult = std::variant<AiConfigFetched, AiAnswer>;

// What the account workers report: the start of a browser sign-in, one poll of it (with
// the code it asked about), and the end of a session.
struct SignInStarted {
    std::expected<model::LoginStart, std::string> start;
};
struct SignInPolled {
    std::string code;
    std::expected<model::LoginResult, std::string> result;
};
struct SignedOut {
    std::expected<void, std::string> reply;  // what the service said; the session ends either way
};
using AccountResult = std::variant<SignInStarted, SignInPolled, SignedOut>;

// What the backtest worker reports: the share of days done, and the end of the run.
struct BacktestProgress {
    uint64_t job = 0;
    uint8_t percent = 0;
};
struct BacktestDone {
    uint64_t job = 0;
    std::expected<BacktestResult, std::string> result;
};
using BacktestMessage = std::variant<BacktestProgress, BacktestDone>;

// The channels the workers answer through, shared with every worker that is still running.
struct WorkerChannels {
    std::shared_ptr<Channel<AccountResult>> account;
    std::shared_ptr<Channel<AiResult>> ai;
    std::shared_ptr<Channel<BacktestMessage>> backtest;
};

// Both channels, each waking the user-interface thread through the shell.
WorkerChannels make_worker_channels(platform::Shell& shell);
void close_worker_channels(WorkerChannels& channels);

// Starts one job on a detached thread; the job must own copies of all it uses.
void spawn_worker(std::function<void()> job);
// Jobs started and not yet finished (a job counts as finished once its result is sent).
int running_workers();

// Drains one channel and applies its results in order (a wake with nothing waiting does
// nothing).
void drain_worker_channel(App& app, platform::Shell& shell, platform::WorkerChannel channel);

}  // namespace app
