#include "app/request_executor.h"

#include <algorithm>
#include <utility>

#include "app/commands.h"
#include "app/screenshot/screenshot.h"
#include "app/workers.h"

namespace app {

namespace {

void apply_focus(App& app, platform::Shell& shell, const std::vector<PlatformRequest>& queue) {
    // Only the newest begin or end of typing counts.
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
        if (std::holds_alternative<request::BeginTyping>(*it)) {
            if (!app.book.typing_focus) {
                app.book.typing_focus = true;
                app.book.high_surrogate.reset();
                shell.focus_canvas();
            }
            return;
        }
        if (std::holds_alternative<request::EndTyping>(*it)) {
            if (app.book.typing_focus) {
                app.book.typing_focus = false;
                app.book.high_surrogate.reset();
                shell.release_focus();
            }
            return;
        }
    }
}

void board_colour_dialog(App& app, platform::Shell& shell, base::Rgba initial) {
    auto chosen = shell.choose_colour(initial);
    // The dialog may have been open for seconds: a toast raised now must last its full time.
    app.now = shell.now();
    if (!chosen) return;
    base::Rgba c = chosen->with_alpha(255);
    app.settings.board_custom = c;
    app.dirty.panel = true;
    if (base::same_rgb(c, app.settings.ink)) {
        show_status(app, "Fundo igual à cor da ferramenta — escolha outro", ToolbarButton::Board);
        return;
    }
    app.settings.board_colour = c;
    app.settings.board_on = true;
    app.dirty.toolbar = true;
    app.dirty.canvas = true;
}

void ask_ai(App& app, const request::AskAi& ask) {
    if (app.ai.config) return;  // the chat-completions client answers configured requests
    // Without a configuration the answer is an error, sent through the same channel as a
    // real answer so that the bot handles both alike.
    auto channel = app.channels.ai;
    uint64_t id = ask.request_id;
    spawn_worker([channel, id] { channel->send(AiOutcome{id, false, AI_NOT_CONFIGURED}); });
}

void sign_out(App& app) {
    if (app.account.signed_in) return;  // ending a live session belongs to the account client
    auto channel = app.channels.account;
    spawn_worker([channel] { channel->send(AccountResult{AccountResult::Kind::SignedOut, {}}); });
}

}  // namespace

bool execute_requests(App& app, platform::Shell& shell) {
    std::vector<PlatformRequest> queue = std::exchange(app.requests, {});
    if (queue.empty()) return false;

    apply_focus(app, shell, queue);

    bool screenshot = std::any_of(queue.begin(), queue.end(), [](const PlatformRequest& r) {
        return std::holds_alternative<request::Screenshot>(r);
    });
    if (screenshot) take_screenshot(app, shell);

    for (const auto& r : queue) {
        if (auto* dialog = std::get_if<request::BoardColourDialog>(&r)) {
            board_colour_dialog(app, shell, dialog->initial);
        } else if (auto* ask = std::get_if<request::AskAi>(&r)) {
            if (app.channels.ai) ask_ai(app, *ask);
        } else if (std::holds_alternative<request::AccountSignOut>(r)) {
            if (app.channels.account) sign_out(app);
        }
        // Sign-in, templates, observations and the AI configuration are carried out by
        // their own features; until a feature takes a kind, its requests are skipped.
    }
    return true;
}

}  // namespace app
