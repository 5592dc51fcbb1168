#include "app/ai/ai.h"

#include <utility>

#include "app/ai/ai_exchange.h"

namespace app {

namespace {

void ai_status_changed(App& app) {
    ++app.bot.bot_revision;
    app.dirty.panel = true;
    damage_chart(app);
}

}  // namespace

void run_ai_config_step(App& app, platform::Shell& shell, bool asked_by_bot) {
    if (!app.account.device_token) {
        app.ai.config.reset();
        // With the bot on, a ready status would promise an AI that has no configuration
        // left; every signal would then fail with "IA não configurada".
        if (asked_by_bot || app.bot.on) {
            app.ai.ai_status = AiStatus::Unavailable;
            ai_status_changed(app);
        }
        return;
    }
    if (!app.channels.ai) return;
    auto channel = app.channels.ai;
    platform::HttpClient& client = shell.http();
    model::AccountBase base = app.account.base;
    std::string computer_id = app.account.computer_id;
    base::Secret token = *app.account.device_token;
    uint64_t session = app.account.session;
    spawn_worker([channel, &client, base = std::move(base), computer_id = std::move(computer_id),
                  token = std::move(token), session] {
        channel->send(AiConfigFetched{session, fetch_ai_config(client, base, computer_id, token)});
    });
}

void start_ai_question(App& app, platform::Shell& shell, std::string question, uint64_t request_id) {
    if (!app.channels.ai) return;
    auto channel = app.channels.ai;
    if (!app.ai.config) {
        spawn_worker([channel, request_id] {
            channel->send(AiAnswer{request_id, std::unexpected(std::string(model::AI_NOT_CONFIGURED_TEXT))});
        });
        return;
    }
    platform::HttpClient& client = shell.http();
    spawn_worker([channel, &client, config = *app.ai.config, question = std::move(question), request_id] {
        channel->send(AiAnswer{request_id, ask_ai(client, config, question)});
    });
}

void apply_ai_result(App& app, AiResult result) {
    if (auto* answer = std::get_if<AiAnswer>(&result)) {
        app.ai.outcomes.push_back(std::move(*answer));
        return;
    }
    auto& fetched = std::get<AiConfigFetched>(result);
    // A fetch that ends after the session it was asked for has ended (or another began)
    // would hand one account's key to another, or to nobody.
    if (fetched.session != app.account.session || !app.account.device_token) return;
    if (!fetched.answer) {
        if (app.ai.ai_status != AiStatus::Ready) {
            app.ai.ai_status = AiStatus::Unavailable;
            ai_status_changed(app);
        }
        return;
    }
    if (auto* config = std::get_if<model::AiConfig>(&*fetched.answer)) {
        app.ai.config = std::move(*config);
        app.ai.ai_status = AiStatus::Ready;
        ai_status_changed(app);
        return;
    }
    app.ai.ai_status = AiStatus::Unavailable;
    ai_status_changed(app);
}

}  // namespace app
