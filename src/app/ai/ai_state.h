#pragma once
// The AI's state record: the account's configuration once fetched, whether the bot may ask
// the AI, and the answers waiting for the bot.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/workers.h"
#include "model/ai_protocol.h"

namespace app {

// Off: never asked for; Ready: a configuration is loaded and signals go to the AI;
// Unavailable: asked for, none could be had (the bot trades by its rules alone).
enum class AiStatus : uint8_t { Off = 0, Ready = 1, Unavailable = 2 };

struct AiState {
    std::optional<model::AiConfig> config;  // none until the account supplies one
    AiStatus ai_status = AiStatus::Off;
    std::vector<AiAnswer> outcomes;         // answers received, oldest first, until the bot takes them
};

}  // namespace app
