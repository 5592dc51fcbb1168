// Writes one PNG with every icon and variant at 48 and 24 px (light on the bar's dark
// background, and dark on white to show the fixed colours and the magnet's tip rule),
// then the toolbar in both orientations, expanded and collapsed, in a spread of states.
//
//   iconsheet <out.png> [font.ttf]
//
// Labels need a TrueType font; without one the sheet is drawn unlabelled.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/png/png.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"
#include "ui/icons.h"
#include "ui/toolbar.h"

namespace {

using base::RectF;
using base::Rgba;
using ui::IconSpec;
using ui::ToolbarOrientation;
using ui::ToolbarPaintState;

// The colours are, in order: sheet background, the panel behind each icon cell, the white square
// for the dark drawing, the light and dark icon colours, and label text.
constexpr Rgba SHEET{72, 74, 80, 255};
constexpr Rgba PANEL{35, 37, 41, 255};
constexpr Rgba WHITE{255, 255, 255, 255};
constexpr Rgba LIGHT = Rgba::from_packed(0xFFECE9E8);
constexpr Rgba DARK{40, 40, 48, 255};
constexpr Rgba LABEL{220, 220, 225, 255};

void fill_rect(render::PixmapView pm, RectF r, Rgba c) {
    render::Path p;
    p.add_rect(r);
    render::fill_path(pm, p, c);
}

// Every icon with each of its variants, fills and a spread of levels.
std::vector<IconSpec> all_icons() {
    std::vector<IconSpec> out;
    for (uint8_t id = 0; id < ui::ICON_COUNT; ++id) {
        // Ids not named here get one spec with every other field zero. Each two-variant id gives 2
        // specs, 21 gives 4, and 24 gives 7. 22 gives variants 0 to 2, then variants 3 to 5 each
        // with third field 0 to 2, 12 in all. The level ids give four levels each.
        switch (id) {
            case 19: case 20: case 25: case 30: case 33: case 36: case 37: case 38: case 44:
                for (uint8_t v = 0; v < 2; ++v) out.push_back({ui::IconId(id), v, 0, 0});
                break;
            case 21:
                for (uint8_t v = 0; v < 4; ++v) out.push_back({ui::IconId(id), v, 0, 0});
                break;
            case 22:
                for (uint8_t v = 0; v < 3; ++v) out.push_back({ui::IconId(id), v, 0, 0});
                for (uint8_t v = 3; v < 6; ++v)
                    for (uint8_t f = 0; f < 3; ++f) out.push_back({ui::IconId(id), v, f, 0});
                break;
            case 24:
                for (uint8_t v = 0; v < 7; ++v) out.push_back({ui::IconId(id), v, 0, 0});
                break;
            case 23: case 34: case 46: case 47:
                for (uint64_t l = 0; l < 4; ++l) out.push_back({ui::IconId(id), 0, 0, l});
                break;
            case 27:
                // Levels for 27 step by 3 instead of running 0 to 3.
                for (uint64_t l : {0, 3, 6, 9}) out.push_back({ui::IconId(id), 0, 0, l});
                break;
            default: out.push_back({ui::IconId(id), 0, 0, 0}); break;
        }
    }
    return out;
}

// One toolbar on the sheet: its caption, the scale, collapse and orientation to lay it out with,
// and the state to paint.
struct Bar {
    const char* label;
    float scale;
    bool collapsed;
    ToolbarOrientation orientation;
    ToolbarPaintState state;
};

std::vector<Bar> bars() {
    using B = ui::ToolbarButton;
    // Four states are reused across all 16 bars. The first eight are horizontal and captioned on
    // the sheet. The last eight are vertical, and their label text is never drawn because main
    // captions only horizontal bars.
    ToolbarPaintState plain;  // start-up: Mouse, nothing to undo, no Replay

    ToolbarPaintState busy;  // a drawing session with the Replay open
    busy.tool = model::ToolMode::Draw;
    busy.open_flyout = ui::FlyoutKind::Draw;
    busy.hovered = B::Eraser;
    busy.ink = {14, 200, 120, 255};
    busy.magnet_on = true;
    busy.board_on = true;
    busy.replay_active = busy.replay_loaded = true;
    busy.bot_on = true;
    busy.can_undo = busy.can_redo = busy.has_annotations = true;

    ToolbarPaintState pressing;  // a press on Select, the pointer over Close
    pressing.tool = model::ToolMode::Hand;
    pressing.replay_loaded = true;
    pressing.pressed = B::Select;
    pressing.hovered = B::Close;
    pressing.about_open = true;
    pressing.template_active = true;
    pressing.ink = {20, 20, 24, 255};
    pressing.can_undo = true;

    ToolbarPaintState disabled_hover;  // hovering a disabled button shows nothing
    disabled_hover.hovered = B::Undo;
    disabled_hover.tool = model::ToolMode::Text;

    ToolbarPaintState expand_hover;
    expand_hover.hovered = B::Expand;

    const auto H = ToolbarOrientation::Horizontal, V = ToolbarOrientation::Vertical;
    return {
        {"horizontal, start-up", 1, false, H, plain},
        {"horizontal, Draw + flyout, Eraser hovered, magnet/board/bot on, Replay", 1, false, H, busy},
        {"horizontal, Select pressed, Close hovered, Hand tool, about open, template", 1, false, H, pressing},
        {"horizontal, Text tool, disabled Undo hovered", 1, false, H, disabled_hover},
        {"horizontal at 1.5, Draw session", 1.5f, false, H, busy},
        {"collapsed", 1, true, H, plain},
        {"collapsed, hovered", 1, true, H, expand_hover},
        {"collapsed 1.5", 1.5f, true, H, plain},
        {"v", 1, false, V, plain},
        {"v", 1, false, V, busy},
        {"v", 1, false, V, pressing},
        {"v", 1, false, V, disabled_hover},
        {"v", 1, true, V, plain},
        {"v", 1, true, V, expand_hover},
        {"v", 1.5f, false, V, busy},
        {"v", 1.5f, true, V, plain},
    };
}

render::TextRenderer load_font(const char* path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file gives a default-constructed renderer. Otherwise the whole file is read as
    // bytes and handed over.
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return render::TextRenderer::from_font_bytes(std::move(bytes));
}

// Builds the cell caption. Id 22, variant 4, third field 1 gives 22 v4 f1, and id 27 at level 6
// gives 27 L6. The listed ids always show v or L, even at 0, so each entry of a multi-variant id
// reads differently.
std::string icon_label(const IconSpec& s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%u", unsigned(s.id));
    std::string out = buf;
    if (s.variant || uint8_t(s.id) == 19 || uint8_t(s.id) == 20 || uint8_t(s.id) == 21 || uint8_t(s.id) == 22 || uint8_t(s.id) == 24 || uint8_t(s.id) == 25 ||
        uint8_t(s.id) == 30 || uint8_t(s.id) == 33 || uint8_t(s.id) == 36 || uint8_t(s.id) == 37 || uint8_t(s.id) == 38 || uint8_t(s.id) == 44) {
        std::snprintf(buf, sizeof buf, " v%u", unsigned(s.variant));
        out += buf;
    }
    if (uint8_t(s.id) == 22 && s.variant >= 3) {
        std::snprintf(buf, sizeof buf, " f%u", unsigned(s.variant2));
        out += buf;
    }
    if (s.level || uint8_t(s.id) == 23 || uint8_t(s.id) == 27 || uint8_t(s.id) == 34 || uint8_t(s.id) == 46 || uint8_t(s.id) == 47) {
        std::snprintf(buf, sizeof buf, " L%llu", static_cast<unsigned long long>(s.level));
        out += buf;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <out.png> [font.ttf]\n", argv[0]);
        return 2;
    }
    // Without a second argument, a fixed system font path is tried.
    const char* font_path = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    render::TextRenderer text = load_font(font_path);

    const auto icons = all_icons();
    const auto toolbars = bars();

    // Icon grid: each cell shows the icon at 48 px, at 24 px, and at 24 px dark on white.
    constexpr int32_t CELL_W = 118, CELL_H = 76, PER_ROW = 10, MARGIN = 20, TITLE = 28;
    // Rounds up: 25 icons at 10 a row would take 3 rows.
    const int32_t icon_rows = int32_t((icons.size() + PER_ROW - 1) / PER_ROW);
    const int32_t icons_h = TITLE + icon_rows * CELL_H;

    // Layouts of the bars, to size the sheet.
    std::vector<ui::ToolbarLayout> layouts;
    // Horizontal bars stack down the sheet, each taking its height plus 24 px for caption and gap.
    // Vertical bars stand side by side, so only the tallest adds height.
    int32_t horizontal_h = TITLE, vertical_h = 0;
    for (const Bar& b : toolbars) {
        layouts.push_back(ui::layout_toolbar(b.scale, b.collapsed, b.orientation));
        const auto& l = layouts.back();
        if (b.orientation == ToolbarOrientation::Horizontal) horizontal_h += l.height + 24;
        else vertical_h = std::max(vertical_h, l.height);
    }
    // With these constants the icon grid is wider: 40 + 1180 = 1220 against 40 + 1100 = 1140.
    const int32_t width = std::max(MARGIN * 2 + PER_ROW * CELL_W, MARGIN * 2 + 1100);
    // Height is a margin, the icon grid, a margin, the horizontal section with its title, the
    // vertical title, the tallest vertical bar, and a double bottom margin.
    const int32_t height = MARGIN + icons_h + MARGIN + horizontal_h + TITLE + vertical_h + MARGIN * 2;

    render::Pixmap sheet(width, height);
    // The sheet holds premultiplied pixels, so the background colour is premultiplied before the
    // fill.
    sheet.fill(render::premultiply(SHEET));

    auto label = [&](const std::string& s, float x, float baseline, float px = 12) {
        text.draw_line(sheet, s, x, baseline, px, LABEL);
    };

    int32_t y = MARGIN;
    label("Icons: 48 px and 24 px in the toolbar's icon colour, 24 px dark on white", MARGIN, float(y + 16), 15);
    y += TITLE;
    for (size_t i = 0; i < icons.size(); ++i) {
        // Cells fill row by row, 10 to a row, spaced 118 × 76. Each panel is 6 px smaller, which
        // leaves gaps between them.
        const float cx = float(MARGIN + int32_t(i % PER_ROW) * CELL_W);
        const float cy = float(y + int32_t(i / PER_ROW) * CELL_H);
        fill_rect(sheet, {cx, cy, CELL_W - 6, CELL_H - 6}, PANEL);
        ui::paint_icon(sheet, icons[i], {cx + 4, cy + 4, 48, 48}, LIGHT);
        ui::paint_icon(sheet, icons[i], {cx + 58, cy + 4, 24, 24}, LIGHT);
        // The white square is filled first so the dark drawing lands on it. It spans x + 86 to x +
        // 110, inside the 112 px panel.
        fill_rect(sheet, {cx + 86, cy + 4, 24, 24}, WHITE);
        ui::paint_icon(sheet, icons[i], {cx + 86, cy + 4, 24, 24}, DARK);
        // The caption sits under the 24 px icons, beside the 48 px one.
        label(icon_label(icons[i]), cx + 58, cy + 46, 11);
    }
    // TITLE was already added before the grid, so only the rows and a margin are added here.
    y += icons_h - TITLE + MARGIN;

    label("Toolbar, horizontal and collapsed", MARGIN, float(y + 16), 15);
    y += TITLE;
    int32_t vx = MARGIN;
    // Horizontal bars take horizontal_h − TITLE below here; the vertical ones follow their title.
    const int32_t vertical_top = y + (horizontal_h - TITLE) + TITLE;
    for (size_t i = 0; i < toolbars.size(); ++i) {
        const Bar& b = toolbars[i];
        const auto& l = layouts[i];
        // Each bar is painted into its own pixmap of the layout's size and then placed on the
        // sheet. paint_toolbar clears its whole target, so painting straight onto the sheet would
        // wipe it.
        render::Pixmap bar(l.width, l.height);
        ui::paint_toolbar(bar, l, b.state);
        if (b.orientation == ToolbarOrientation::Horizontal) {
            // The caption baseline is 9 px below y and the bar starts at y + 14. Advancing by
            // height + 24 matches what horizontal_h reserved.
            label(b.label, MARGIN, float(y + 9), 11);
            render::draw_pixmap(sheet, bar, MARGIN, y + 14);
            y += l.height + 24;
        } else {
            // Vertical bars share one top edge and move right by width + 24.
            render::draw_pixmap(sheet, bar, vx, vertical_top);
            vx += l.width + 24;
        }
    }
    // The vertical title is drawn after the bars, 10 px above their top, in the TITLE band
    // reserved for it.
    label("Toolbar, vertical: start-up, Draw session, pressing, disabled hover, collapsed, 1.5×", MARGIN,
          float(vertical_top - 10), 15);

    // A failed write of the sheet is the only failure that changes the exit code.
    if (!render::write_png(argv[1], sheet.view())) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d x %d, %zu icon drawings, %zu toolbars\n", argv[1], width, height, icons.size(), toolbars.size());
    return 0;
}
