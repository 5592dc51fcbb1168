#pragma once
// The AI's state record: the account's configuration once fetched, whether the bot may ask
// the AI, and the answers waiting for the bot.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/workers.h"
#include "model/ai_protocol.h"

namespace app {

// Off: never asked for; Ready: a configuration is loaded and signals go to the AI;
// Unavailable: asked for, none could be had (the bot trades by its rules alone).
enum class AiStatus : uint8_t { Off = 0, Ready = 1, Unavailable = 2 };

inline constexpr uint32_t AI_REFRESH_DEFAULT_MS = 10 * 60 * 1000;
// Seconds between fetches while the bot is on, when set (for checks that cannot wait ten minutes).
inline constexpr std::string_view AI_REFRESH_VARIABLE = "LOUSAVIVA_IA_RECONSULTA_S";

struct AiState {
    std::optional<model::AiConfig> config;  // none until the account supplies one
    AiStatus ai_status = AiStatus::Off;
    std::vector<AiAnswer> outcomes;         // answers received, oldest first, until the bot takes them
    // While the bot is on the configuration is fetched again this often, so that a computer
    // disconnected on the site is seen signed out within minutes.
    uint32_t refresh_interval_ms = AI_REFRESH_DEFAULT_MS;
    bool refresh_armed = false;             // the refresh timer is set
    int64_t refresh_day = -1;               // the Replay day the last fetch was asked in
};

}  // namespace app
