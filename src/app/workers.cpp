#include "app/workers.h"

#include <cstdlib>
#include <thread>

#include "app/app.h"

namespace app {

WorkerChannels make_worker_channels(platform::Shell& shell) {
    WorkerChannels c;
    c.account = std::make_shared<Channel<AccountResult>>(
        [&shell] { shell.wake(platform::WorkerChannel::Account); });
    c.ai = std::make_shared<Channel<AiResult>>([&shell] { shell.wake(platform::WorkerChannel::Ai); });
    return c;
}

void close_worker_channels(WorkerChannels& channels) {
    if (channels.account) channels.account->close();
    if (channels.ai) channels.ai->close();
}

void spawn_worker(std::function<void()> job) {
    // A thread that cannot be started leaves a request that would never be answered; like
    // running out of memory, that ends the process.
    try {
        std::thread(std::move(job)).detach();
    } catch (...) {
        std::abort();
    }
}

namespace {

void apply_ai_result(App& app, AiResult result) {
    if (auto* config = std::get_if<AiConfig>(&result)) {
        app.ai.config = std::move(*config);
    } else {
        app.ai.outcomes.push_back(std::move(std::get<AiOutcome>(result)));
    }
}

void apply_account_result(App& app, AccountResult result) {
    switch (result.kind) {
        case AccountResult::Kind::SignedIn: app.account.signed_in = true; break;
        case AccountResult::Kind::SignedOut:
            app.account.signed_in = false;
            app.ai.config.reset();
            break;
        case AccountResult::Kind::SignInStarted: app.account.login_waiting = true; break;
        case AccountResult::Kind::Failed: break;
    }
    app.account.results.push_back(std::move(result));
    app.dirty.panel = true;
}

// One drain function per channel. Each collects first: applying a result may start a
// worker that sends on the same channel.
void drain_ai(App& app) {
    if (!app.channels.ai) return;
    for (auto& r : app.channels.ai->drain()) apply_ai_result(app, std::move(r));
}

void drain_account(App& app) {
    if (!app.channels.account) return;
    for (auto& r : app.channels.account->drain()) apply_account_result(app, std::move(r));
}

}  // namespace

void drain_worker_channel(App& app, platform::WorkerChannel channel) {
    switch (channel) {
        case platform::WorkerChannel::Ai: return drain_ai(app);
        case platform::WorkerChannel::Account: return drain_account(app);
    }
}

}  // namespace app
