#pragma once
// The About panel (product name, version, the account row and the way to the shortcuts)
// and the shortcuts sheet (a two-column card of every keyboard and mouse shortcut): their
// layout at any scale and their painting.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "render/raster/pixmap.h"

namespace render {
class TextRenderer;
}

namespace ui {

// A clickable row of the About panel.
enum class AboutRowId : uint8_t { Account = 0, Shortcuts = 1 };

// One row, relative to the panel's top-left corner.
struct AboutRow {
    AboutRowId id = AboutRowId::Account;
    base::RectF rect;
};

// The About panel at one scale.
struct AboutLayout {
    uint32_t width = 1;
    uint32_t height = 1;
    std::vector<AboutRow> rows;
    float scale = 1;
};

AboutLayout layout_about_panel(float scale);
// The row under a point of the panel, none elsewhere.
std::optional<AboutRowId> about_row_at(const AboutLayout& layout, base::Point point);

inline constexpr std::string_view PRODUCT_NAME = "Lousaviva";
inline constexpr std::string_view ABOUT_VERSION_LINE = "Versão 1.4.0 · Vindralis";
inline constexpr std::string_view MAKER_WEB_ADDRESS = "vindralis.com.br";

// What the account row says: its label, and the latest account message under it (empty
// for none).
struct AboutAccount {
    std::string_view label = "Entrar na conta";
    std::string_view line;
};

// Paints the panel (cleared first).
void paint_about_panel(render::PixmapView pixmap, const AboutLayout& layout, std::optional<AboutRowId> hovered,
                       const AboutAccount& account, const render::TextRenderer* text);

// The account message broken into the lines that fit under the account row (at most
// ABOUT_ACCOUNT_LINES; the last one cut with "…" when the message is longer).
inline constexpr size_t ABOUT_ACCOUNT_LINES = 3;
std::vector<std::string> about_account_lines(std::string_view message, float max_width, float px,
                                             const render::TextRenderer& text);

// One line of the shortcuts sheet: the key as printed on its cap and what it does.
struct ShortcutRow {
    std::string_view key;
    std::string_view description;
};
struct ShortcutGroup {
    std::string_view title;
    std::vector<ShortcutRow> rows;
};
// The two groups, in the order the sheet shows them.
const std::array<ShortcutGroup, 2>& shortcut_groups();

// The sheet's window size at a scale.
struct PanelSize {
    uint32_t width = 1;
    uint32_t height = 1;
};
PanelSize shortcuts_sheet_size(float scale);

void paint_shortcuts_sheet(render::PixmapView pixmap, float scale, const render::TextRenderer* text);

}  // namespace ui
