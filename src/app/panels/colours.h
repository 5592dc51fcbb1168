#pragma once
// The ink and the board: picking either from its flyout, the board colour dialog and its
// answer, and the rule that the two may never look the same.

#include <optional>

#include "app/app.h"

namespace app {

inline constexpr std::string_view INK_CLASHES_TEXT = "Cor igual ao fundo — escolha outra";
inline constexpr std::string_view BOARD_CLASHES_TEXT = "Fundo igual à cor da ferramenta — escolha outro";

// An ink swatch: refused (toast beside Cor, flyout stays) when a board of that colour is
// shown; otherwise the ink changes and the flyout closes.
void pick_ink(App& app, base::Rgba colour);
// A board option (none = "Transparente"): a colour equal to the ink is refused (toast
// beside Fundo, flyout stays); otherwise the board changes and the flyout closes.
void pick_board(App& app, std::optional<base::Rgba> colour);
// "Escolher outra cor": closes the flyout and asks for the colour dialog, opened on the
// last confirmed colour or else the remembered board colour.
void choose_board_colour(App& app);
// The dialog's confirmed colour: always kept as the custom colour, then applied as the
// board unless it equals the ink.
void board_dialog_result(App& app, base::Rgba colour);

}  // namespace app
