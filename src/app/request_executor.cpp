/*
 * Carries out the platform requests that handlers queued during a step, using the shell for focus,
 * dialogs, files and workers. `execute_requests` takes the whole queue at once. It applies only
 * the newest typing-focus change, takes one screenshot however many were asked for, and then hands
 * each remaining kind to its own handler in queue order. The `std::visit` dispatch must name every
 * kind of `PlatformRequest`, so a new kind that is not handled here fails to compile.
 */
#include "app/request_executor.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/account/account.h"
#include "app/ai/ai.h"
#include "app/commands.h"
#include "app/observe/observe.h"
#include "app/panels/colours.h"
#include "app/replay/sources.h"
#include "app/results/results.h"
#include "app/screenshot/screenshot.h"
#include "app/templates/templates.h"
#include "app/workers.h"

namespace app {

namespace {

// Walks the queue from the back, so the first BeginTyping or EndTyping found is the newest and
// decides the outcome; for example, [BeginTyping, EndTyping] ends typing. The shell is called only
// when the focus state actually changes. The held high surrogate is cleared on each change.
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
    // A cancelled dialog changes nothing.
    if (chosen) board_dialog_result(app, *chosen);
}

}  // namespace

bool execute_requests(App& app, platform::Shell& shell) {
    // Swapping the queue out leaves `app.requests` empty. Any request a handler queues while this
    // loop runs goes into the next step's queue, not into the vector being iterated.
    std::vector<PlatformRequest> queue = std::exchange(app.requests, {});
    if (queue.empty()) return false;

    apply_focus(app, shell, queue);

    // Several screenshot requests in one queue still produce a single capture, taken before any
    // other kind is carried out.
    bool screenshot = std::any_of(queue.begin(), queue.end(), [](const PlatformRequest& r) {
        return std::holds_alternative<request::Screenshot>(r);
    });
    if (screenshot) take_screenshot(app, shell);

    // Every kind is named here, so a new request kind does not build until it is placed.
    for (const auto& r : queue) {
        std::visit(
            [&](const auto& req) {
                using R = std::decay_t<decltype(req)>;
                if constexpr (std::is_same_v<R, request::BeginTyping> || std::is_same_v<R, request::EndTyping> ||
                              std::is_same_v<R, request::Screenshot>) {
                    // Carried out above: only the newest focus request counts, one screenshot a frame.
                } else if constexpr (std::is_same_v<R, request::BoardColourDialog>) {
                    board_colour_dialog(app, shell, req.initial);
                } else if constexpr (std::is_same_v<R, request::OpenCandleFileDialog>) {
                    candle_file_dialog(app, shell);
                } else if constexpr (std::is_same_v<R, request::SaveResultsImage>) {
                    save_results_image(app, shell);
                } else if constexpr (std::is_same_v<R, request::RemoveCandleFile>) {
                    remove_candle_file(shell, req.file);
                } else if constexpr (std::is_same_v<R, request::AppendObservation>) {
                    append_observation(shell, req.line);
                } else if constexpr (std::is_same_v<R, request::AskAi>) {
                    start_ai_question(app, shell, req.question, req.request_id);
                } else if constexpr (std::is_same_v<R, request::FetchAiConfig>) {
                    // The bot asks for the configuration when it is switched on.
                    run_ai_config_step(app, shell, true);
                } else if constexpr (std::is_same_v<R, request::AccountSignIn>) {
                    start_sign_in(app, shell);
                } else if constexpr (std::is_same_v<R, request::AccountSignOut>) {
                    start_sign_out(app, shell);
                } else if constexpr (std::is_same_v<R, request::SaveTemplate>) {
                    write_template_file(app, shell, req.template_id);
                } else if constexpr (std::is_same_v<R, request::DeleteTemplate>) {
                    remove_template_file(app, shell, req.template_id);
                } else {
                    // The condition depends on `R`, so it fails only when the lambda is
                    // instantiated for an alternative that none of the branches above names.
                    static_assert(sizeof(R) == 0, "every request kind must be carried out");
                }
            },
            r);
    }
    // Returns true even when the only request was a focus change that changed nothing.
    return true;
}

}  // namespace app
