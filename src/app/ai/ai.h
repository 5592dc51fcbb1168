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

// A configuration, or an answer of the AI. A "not connected" reason from the service, or a
// 401 from the AI the service relays, means this computer was disconnected on the site:
// the program signs out.
void apply_ai_result(App& app, platform::Shell& shell, AiResult result);

// The refresh timer fired: with the bot on, the configuration is fetched again.
void ai_refresh_tick(App& app, platform::Shell& shell);
// Arms the refresh timer while the bot is on, stops it when the bot goes off.
void sync_ai_refresh(App& app, platform::Shell& shell);
// The refresh interval for this run: ten minutes, or the seconds the check variable gives.
void read_ai_refresh_interval(App& app, platform::Shell& shell);

}  // namespace app
