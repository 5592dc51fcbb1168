#pragma once
// What the flyout items do: the setting each one changes, the tool it selects, whether the
// flyout stays open, and the messages of the items that need an open Replay or Bot.

#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "ui/flyout.h"

namespace app {

// The program's state as the flyouts read it.
ui::FlyoutState flyout_state(const App& app);

// The click on an item of the open flyout.
void run_item(App& app, const ui::FlyoutItem& item);

// The first title of the Replay flyout: "Replay · escolha um dia" with no Replay open,
// else the day (when known) and "pausado" or the play speed.
std::string replay_status_text(bool open, std::optional<std::string_view> day, bool playing, uint8_t speed_index);
std::string replay_status_line(const App& app);

// How the Bot's AI stands, for its status line.
enum class BotAi : uint8_t { Off, Ready, Unavailable };
// The first title of the Bot flyout.
std::string bot_status_text(bool replay_open, bool on, uint32_t losses_today, uint64_t entries, BotAi ai);
std::string bot_status_line(const App& app);

inline constexpr std::string_view BOT_OFF_TEXT = "Bot desligado";
inline constexpr std::string_view BOT_ON_TEXT = "Bot ligado: dê play e ele opera sozinho";
inline constexpr std::string_view OBSERVE_ON_TEXT = "Observando: cada operação sua no Replay vira exemplo para o Bot";
inline constexpr std::string_view OBSERVE_OFF_TEXT = "Parou de observar suas operações";

}  // namespace app
