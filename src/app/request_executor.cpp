#include "app/request_executor.h"

#include <algorithm>
#include <utility>

#include "app/account/account.h"
#include "app/ai/ai.h"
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
            start_ai_question(app, shell, ask->question, ask->request_id);
        } else if (std::holds_alternative<request::FetchAiConfig>(r)) {
            // The bot asks for the configuration when it is switched on.
            run_ai_config_step(app, shell, true);
        } else if (std::holds_alternative<request::AccountSignIn>(r)) {
            start_sign_in(app, shell);
        } else if (std::holds_alternative<request::AccountSignOut>(r)) {
            start_sign_out(app, shell);
        }
        // Templates and observations are carried out by their own features; until a
        // feature takes a kind, its requests are skipped.
    }
    return true;
}

}  // namespace app
