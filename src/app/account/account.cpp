/*
 * Runs the client's account connection: the device token kept on disk, sign-in by a code approved
 * in a browser, sign-out, and the polling in between. Clicks queue requests, and the start_
 * functions make the network calls on worker threads that post results to app.channels.account.
 * apply_account_result then applies those results to the app state. A pending sign-in is polled on
 * TIMER_LOGIN_POLL until it is authorised, refused or past its expiry. Connecting and
 * disconnecting both bump app.account.session, clear or set the stored token, and re-run the AI
 * configuration step.
 */
#include "app/account/account.h"

#include <algorithm>
#include <utility>

#include "app/account/account_exchange.h"
#include "app/ai/ai.h"
#include "base/debug_log.h"

namespace app {

namespace {

constexpr std::string_view EXPIRED_TEXT = "O pedido de conexão venceu. Entre de novo.";
// A token file is 43 characters, or a sealed blob of a few hundred bytes.
constexpr size_t TOKEN_FILE_MAX_BYTES = 64 * 1024;
// A sign-in code lives no longer than a day, whatever the service says.
constexpr int64_t MAX_LOGIN_LIFETIME_S = 24 * 3600;

// Fails when the platform gives no app data folder. Each token function then returns nothing, does
// nothing or reports the error.
std::expected<std::string, std::string> token_path(platform::Shell& shell) {
    auto dir = shell.app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    return *dir + shell.path_separator() + std::string(DEVICE_TOKEN_FILE);
}

// Dropping pending_login also makes sign_in_polled ignore any reply still on its way.
void stop_polling(App& app, platform::Shell& shell) {
    app.account.pending_login.reset();
    shell.kill_timer(platform::TIMER_LOGIN_POLL);
}

}  // namespace

std::optional<base::Secret> load_device_token(platform::Shell& shell) {
    auto path = token_path(shell);
    if (!path) return std::nullopt;
    auto contents = shell.read_file(*path, TOKEN_FILE_MAX_BYTES);
    if (!contents) return std::nullopt;
    // A file with the header is opened with the platform's per-user protection and must then hold
    // a well-formed token. Anything else is treated as a clear token. Every failure gives nullopt,
    // which leaves the app signed out.
    if (contents->starts_with(SEALED_TOKEN_HEADER)) {
        auto opened = shell.unprotect_for_user(std::string_view(*contents).substr(SEALED_TOKEN_HEADER.size()));
        if (!opened) {
            base::debug_line(opened.error());
            return std::nullopt;
        }
        if (!model::is_device_token(*opened)) return std::nullopt;
        return base::Secret(std::move(*opened));
    }
    auto token = model::device_token_from_file(*contents);
    if (!token) return std::nullopt;
    // A token kept in clear by an older version: sealed now, the clear file replaced.
    if (auto stored = store_device_token(shell, *token); !stored) base::debug_line(stored.error());
    return token;
}

std::expected<void, std::string> store_device_token(platform::Shell& shell, const base::Secret& token) {
    auto path = token_path(shell);
    if (!path) return std::unexpected(path.error());
    auto sealed = shell.protect_for_user(token.reveal_for_wire());
    if (!sealed) return std::unexpected(sealed.error());
    // The header is what load_device_token checks to tell a sealed file from a clear one.
    std::string bytes(SEALED_TOKEN_HEADER);
    bytes += *sealed;
    return shell.write_file_replacing(
        *path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void forget_device_token(platform::Shell& shell) {
    auto path = token_path(shell);
    if (!path) return;
    auto removed = shell.remove_file(*path);
    // No file is as good as a deleted one; only a file left behind is worth a line.
    if (!removed && shell.read_file(*path, TOKEN_FILE_MAX_BYTES)) base::debug_line(removed.error());
}

void start_account(App& app, platform::Shell& shell) {
    app.account.base = model::account_base(shell.environment(std::string(model::ACCOUNT_ADDRESS_VARIABLE).c_str()));
    if (!app.account.base.refusal.empty()) base::debug_line(app.account.base.refusal);
    auto identity = shell.machine_identity();
    if (!identity) base::debug_line(identity.error());
    // Without a machine identity the id is still derived, from empty text.
    app.account.computer_id = model::computer_id_from_identity(identity ? *identity : std::string());
    app.account.device_token = load_device_token(shell);
    read_ai_refresh_interval(app, shell);
    // The AI step runs at start only when a stored token was found.
    if (app.account.device_token) run_ai_config_step(app, shell, false);
}

void device_disconnected(App& app, platform::Shell& shell) {
    // Does nothing when no token is held, so a second call has no effect.
    if (!app.account.device_token) return;
    stop_polling(app, shell);
    app.account.device_token.reset();
    ++app.account.session;
    forget_device_token(shell);
    app.account.account_line = std::string(DEVICE_DISCONNECTED_TEXT);
    app.dirty.panel = true;
    // The key of the ended session goes too; the bot trades "sem IA".
    run_ai_config_step(app, shell, true);
}

void account_row_clicked(App& app) {
    // account_busy ignores clicks until sign_in_started or signed_out clears it.
    if (app.account.account_busy) return;
    app.account.account_busy = true;
    if (app.account.device_token) {
        app.account.account_line = "Saindo desta conta…";
        app.requests.emplace_back(std::in_place_type<request::AccountSignOut>);
    } else {
        app.account.account_line = "Abrindo o navegador…";
        app.requests.emplace_back(std::in_place_type<request::AccountSignIn>);
    }
    app.dirty.panel = true;
}

std::string_view account_row_text(const App& app) {
    return app.account.device_token ? "Sair desta conta" : "Entrar na conta";
}

void start_sign_in(App& app, platform::Shell& shell) {
    if (!app.channels.account) return;
    auto channel = app.channels.account;
    platform::HttpClient& client = shell.http();
    // The worker gets copies of base and computer id and only a reference to the shell's HTTP
    // client, so that client must outlive the worker.
    spawn_worker([channel, &client, base = app.account.base, computer_id = app.account.computer_id] {
        channel->send(SignInStarted{start_login(client, base, computer_id)});
    });
}

void start_sign_out(App& app, platform::Shell& shell) {
    if (!app.channels.account) return;
    auto channel = app.channels.account;
    if (!app.account.device_token) {
        // With no token there is nothing to revoke at the service. An empty SignedOut is still
        // posted, so signed_out handles both cases the same way.
        spawn_worker([channel] { channel->send(SignedOut{}); });
        return;
    }
    platform::HttpClient& client = shell.http();
    spawn_worker([channel, &client, base = app.account.base, computer_id = app.account.computer_id,
                  token = *app.account.device_token] {
        channel->send(SignedOut{sign_out(client, base, computer_id, token)});
    });
}

void login_poll_tick(App& app, platform::Shell& shell) {
    auto& pending = app.account.pending_login;
    if (!pending) return;
    // Expiry is checked before polling, so a code past its lifetime is dropped even while a poll
    // is outstanding.
    if (app.now >= pending->expiry) {
        stop_polling(app, shell);
        app.account.account_line = std::string(EXPIRED_TEXT);
        app.dirty.panel = true;
        return;
    }
    // At most one poll runs at a time: poll_in_flight stays set until sign_in_polled gets the
    // reply for this code, so a slow service never sees overlapping requests.
    if (pending->poll_in_flight || !app.channels.account) return;
    pending->poll_in_flight = true;
    auto channel = app.channels.account;
    platform::HttpClient& client = shell.http();
    spawn_worker([channel, &client, base = app.account.base, code = pending->code,
                  computer_id = app.account.computer_id] {
        auto result = complete_login(client, base, code, computer_id);
        channel->send(SignInPolled{code, std::move(result)});
    });
}

namespace {

void sign_in_started(App& app, platform::Shell& shell, SignInStarted& r) {
    app.account.account_busy = false;
    app.dirty.panel = true;
    // The service's own step failed: the browser was never asked.
    if (!r.start) {
        app.account.account_line = "Não deu para entrar: " + r.start.error();
        return;
    }
    if (auto opened = shell.open_url(r.start->url); !opened) {
        app.account.account_line = "Não abriu o navegador: " + opened.error();
        return;
    }
    // The same short code stands on the service's page: the teacher compares the two.
    const std::string check = model::login_check_code(r.start->codigo);
    // Clamped to 0 through 86 400 s. For example, 600 gives an expiry 600 000 ms from now, a
    // negative value expires at the next tick, and 100 000 is cut to a day.
    int64_t lifetime = std::clamp<int64_t>(r.start->expiraEmSegundos, 0, MAX_LOGIN_LIFETIME_S);
    app.account.pending_login = PendingLogin{std::move(r.start->codigo),
                                             app.now + base::Duration::from_ms(lifetime * 1000), false};
    shell.set_timer(platform::TIMER_LOGIN_POLL, model::login_poll_seconds(r.start->intervaloSegundos) * 1000);
    app.account.account_line = "Entre na conta pelo navegador que abrimos — código " + check;
}

void sign_in_polled(App& app, platform::Shell& shell, SignInPolled& r) {
    auto& pending = app.account.pending_login;
    if (!pending || pending->code != r.code) return;  // a sign-in that was replaced
    pending->poll_in_flight = false;
    if (!r.result) return;  // the next tick asks again
    switch (r.result->state) {
        case model::LoginState::Pending: return;
        case model::LoginState::Refused:
            stop_polling(app, shell);
            app.account.account_line = std::string(EXPIRED_TEXT);
            app.dirty.panel = true;
            return;
        case model::LoginState::Authorized: break;
    }
    stop_polling(app, shell);
    // The token from the reply is moved into the app state before it is stored, so the reply no
    // longer holds it.
    app.account.device_token = std::move(r.result->token);
    ++app.account.session;
    // The sign-in stands for this run even when the token cannot be kept.
    if (auto stored = store_device_token(shell, *app.account.device_token); !stored)
        base::debug_line(stored.error());
    app.account.account_line = "Conta conectada.";
    app.dirty.panel = true;
    run_ai_config_step(app, shell, false);
}

void signed_out(App& app, platform::Shell& shell, SignedOut& r) {
    app.account.account_busy = false;
    // A sign-out with no session always reports plain success. Only a session whose service call
    // failed shows the service's error.
    bool had_session = app.account.device_token.has_value();
    app.account.device_token.reset();
    ++app.account.session;
    forget_device_token(shell);
    if (!had_session || r.reply) {
        app.account.account_line = "Conta desconectada.";
    } else {
        // The session ends here whatever the service said; say that it did not confirm.
        app.account.account_line = "Conta desconectada neste computador — " + r.reply.error();
    }
    app.dirty.panel = true;
    run_ai_config_step(app, shell, false);
}

}  // namespace

// SignInStarted and SignInPolled have their own handlers; any other alternative of AccountResult
// goes to signed_out.
void apply_account_result(App& app, platform::Shell& shell, AccountResult result) {
    std::visit(
        [&](auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, SignInStarted>) sign_in_started(app, shell, r);
            else if constexpr (std::is_same_v<T, SignInPolled>) sign_in_polled(app, shell, r);
            else signed_out(app, shell, r);
        },
        result);
}

}  // namespace app
