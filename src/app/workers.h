#pragma once
// Worker threads and the two result channels. A worker is a detached thread that gets
// copies of everything it needs, sends exactly one result and wakes the user-interface
// thread; the user-interface thread drains a channel into a list before applying it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// The AI configuration of the signed-in account: where and how to ask.
struct AiConfig {
    std::string endpoint;
    std::string model;
    std::string key;
};

// The outcome of one AI request: the answer text, or the error text shown to the user.
struct AiOutcome {
    uint64_t request_id = 0;
    bool ok = false;
    std::string text;
};

// What an AI worker reports: the configuration it fetched, or the answer to one request.
using AiResult = std::variant<AiConfig, AiOutcome>;

// What an account worker reports.
struct AccountResult {
    enum class Kind : uint8_t { SignInStarted, SignedIn, SignedOut, Failed };
    Kind kind = Kind::Failed;
    std::string text;
};

// The channels the workers answer through, shared with every worker that is still running.
struct WorkerChannels {
    std::shared_ptr<Channel<AccountResult>> account;
    std::shared_ptr<Channel<AiResult>> ai;
};

// Both channels, each waking the user-interface thread through the shell.
WorkerChannels make_worker_channels(platform::Shell& shell);
void close_worker_channels(WorkerChannels& channels);

// Starts one job on a detached thread; the job must own copies of all it uses.
void spawn_worker(std::function<void()> job);

// The text of the result sent when the AI is asked without a configuration.
inline constexpr const char* AI_NOT_CONFIGURED = "IA não configurada";

// Drains one channel and applies its results in order (a wake with nothing waiting does
// nothing).
void drain_worker_channel(App& app, platform::WorkerChannel channel);

}  // namespace app
