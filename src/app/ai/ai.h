#pragma once
// The AI feature on the user-interface thread: the configuration step that follows the
// account, the workers that fetch the configuration and ask the AI, and how their
// results change the App.

#include <cstdint>
#include <string>

#include "app/app.h"

namespace app {

// Fetches the signed-in account's AI configuration on a worker. Without a signed-in
// account the stored configuration is dropped, and when the bot asked for it or is on,
// the AI becomes unavailable.
void run_ai_config_step(App& app, platform::Shell& shell, bool asked_by_bot);

// Asks the AI one question on a worker; with no configuration stored the answer is at
// once the error "IA não configurada", through the same channel.
void start_ai_question(App& app, platform::Shell& shell, std::string question, uint64_t request_id);

void apply_ai_result(App& app, AiResult result);

}  // namespace app
