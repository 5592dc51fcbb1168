#pragma once
// The AI's state record: its configuration once the account gives one, and the answers
// the worker delivered.

#include <optional>
#include <vector>

#include "app/workers.h"

namespace app {

struct AiState {
    std::optional<AiConfig> config;   // none until the account supplies one
    std::vector<AiOutcome> outcomes;  // answers received, oldest first
};

}  // namespace app
