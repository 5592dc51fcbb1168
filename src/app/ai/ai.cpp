#include "app/ai/ai.h"

#include <utility>

#include "app/account/account.h"
#include "app/ai/ai_exchange.h"
#include "model/web_address.h"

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
    // Relayed by the account service, a refused key means this computer was disconnected there.
    const bool through_account = model::same_origin(app.ai.config->endereco, app.account.base.base);
    spawn_worker([channel, &client, config = *app.ai.config, question = std::move(question), request_id,
                  through_account, session = app.account.session] {
        int32_t status = 0;
        auto verdict = ask_ai(client, config, question, &status);
        channel->send(AiAnswer{request_id, std::move(verdict), status, through_account, session});
    });
}

void apply_ai_result(App& app, platform::Shell& shell, AiResult result) {
    if (auto* answer = std::get_if<AiAnswer>(&result)) {
        const bool revoked = answer->status == 401 && answer->through_account &&
                             answer->session == app.account.session && app.account.device_token;
        app.ai.outcomes.push_back(std::move(*answer));
        if (revoked) device_disconnected(app, shell);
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
    const auto& off = std::get<model::AiSwitchedOff>(*fetched.answer);
    if (off.motivo == model::DEVICE_NOT_SIGNED_IN_TEXT) {
        device_disconnected(app, shell);
        return;
    }
    // Switched off for the account: the key it gave before is not to be used any more.
    app.ai.config.reset();
    app.ai.ai_status = AiStatus::Unavailable;
    ai_status_changed(app);
}

void ai_refresh_tick(App& app, platform::Shell& shell) {
    if (app.bot.on) run_ai_config_step(app, shell, true);
}

void sync_ai_refresh(App& app, platform::Shell& shell) {
    const bool wanted = app.bot.on;
    if (wanted == app.ai.refresh_armed) return;
    if (wanted) shell.set_timer(platform::TIMER_AI_REFRESH, app.ai.refresh_interval_ms);
    else shell.kill_timer(platform::TIMER_AI_REFRESH);
    app.ai.refresh_armed = wanted;
}

void read_ai_refresh_interval(App& app, platform::Shell& shell) {
    app.ai.refresh_interval_ms = AI_REFRESH_DEFAULT_MS;
    auto text = shell.environment(std::string(AI_REFRESH_VARIABLE).c_str());
    if (!text || text->empty() || text->size() > 6) return;
    uint32_t seconds = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return;
        seconds = seconds * 10 + uint32_t(c - '0');
    }
    if (seconds >= 1) app.ai.refresh_interval_ms = seconds * 1000;
}

}  // namespace app
