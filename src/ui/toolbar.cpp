/*
 * Builds, hit-tests and paints the floating toolbar, and positions it on a monitor. layout_toolbar
 * lays the buttons along one axis in three groups separated by thin bars, or just the expand
 * button when collapsed, and reports the bar's pixel size. A placement helper swaps x and y, so
 * one walk serves both horizontal and vertical bars. paint_toolbar draws that layout from a
 * ToolbarPaintState, and toolbar_button_active and toolbar_button_disabled derive each button's
 * look from that state. The drag helpers choose an orientation from the pointer's distance to the
 * monitor edges, snap the bar to a nearby edge and clamp it inside the monitor.
 * toolbar_fitting_orientation prefers the current orientation and switches only when the other one
 * fits and the current one does not.
 */
#include "ui/toolbar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "model/tool_mode.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "ui/icons.h"
#include "ui/panel.h"

namespace ui {

namespace {

using base::Point;
using base::RectF;
using base::Rgba;

// toolbar_tooltip reads this array by the button's numeric value, so the entries must stay in the
// order of ToolbarButton's values. The array's length is tied to TOOLBAR_BUTTON_COUNT.
constexpr std::array<std::string_view, TOOLBAR_BUTTON_COUNT> TOOLTIPS = {
    "Mouse",
    "Selecionar",
    "Texto",
    "Desenhar",
    "Trade",
    "Carimbos",
    "Modelos (recortar e colar blocos)",
    "Replay (aula com gráfico real)",
    "Mãozinha (arrastar o gráfico do Replay)",
    "Bot (opera a violinada no Replay)",
    "Ímã (gruda no topo/fundo do candle)",
    "Laser",
    "Borracha",
    "Cor",
    "Fundo",
    "Desfazer",
    "Refazer",
    "Limpar tudo",
    "Salvar imagem",
    "Sobre e atalhos",
    "Recolher",
    "Expandir",
    "Fechar",
};

using B = ToolbarButton;

// The three groups are laid out in this order with a separator between each pair. A collapsed bar
// uses GROUP_COLLAPSED instead. A button listed in no group in use gets no rectangle, so
// hit-testing and toolbar_button_rect never return it.
constexpr std::array<B, 15> GROUP_TOOLS = {B::Mouse,   B::Select, B::Text,   B::Draw,   B::Trade,
                                           B::Stamps,  B::Templates, B::Replay, B::Hand, B::Bot,
                                           B::Magnet,  B::Laser,  B::Eraser, B::Color,  B::Board};
constexpr std::array<B, 4> GROUP_EDIT = {B::Undo, B::Redo, B::ClearAll, B::SaveImage};
constexpr std::array<B, 3> GROUP_WINDOW = {B::About, B::Collapse, B::Close};
constexpr std::array<B, 1> GROUP_COLLAPSED = {B::Expand};

// Design pixels times the scale, rounded half away from zero. The product is taken in
// float, the scale's own precision: at 136 dpi the scale is 1.4166666f and 30 × it is
// exactly 42.5 in float (→ 43), while the same product in double is 42.4999989 (→ 42).
float px(float design, float scale) { return std::round(design * scale); }

using model::ToolMode;

constexpr Rgba GRIP = Rgba::from_packed(0xFF6C6562);
constexpr Rgba SEPARATOR = Rgba::from_packed(0xFF4E4744);
constexpr Rgba ACCENT = Rgba::from_packed(0xFFEB710E);
constexpr Rgba PRESSED = Rgba::from_packed(0xFF554D4A);
constexpr Rgba HOVER = Rgba::from_packed(0xFF443D3A);
constexpr Rgba CLOSE_RED = Rgba::from_packed(0xFF2B2BE0);
constexpr Rgba CLOSE_RED_HOVER = Rgba::from_packed(0xFF4A4AF2);
constexpr Rgba ICON = Rgba::from_packed(0xFFECE9E8);
constexpr Rgba ICON_DISABLED = Rgba::from_packed(0xFF6C6562);
constexpr Rgba SWATCH_RING = Rgba::from_packed(0x59ECE9E8);

// The icon drawn on a button; Color has none (it shows the ink swatch).
std::optional<IconSpec> button_icon(B id, ToolbarOrientation orientation) {
    auto icon = [](IconId n, uint8_t variant = 0) { return std::optional<IconSpec>(IconSpec{n, variant, 0, 0}); };
    // Collapse and expand use variant 1 on a horizontal bar and variant 0 on a vertical one. Every
    // other icon uses variant 0.
    uint8_t across = orientation == ToolbarOrientation::Horizontal ? 1 : 0;
    switch (id) {
        case B::Mouse: return icon(IconId::Pointer);
        case B::Select: return icon(IconId::Move);
        case B::Text: return icon(IconId::Text);
        case B::Draw: return icon(IconId::Pencil);
        case B::Trade: return icon(IconId::Candles);
        case B::Stamps: return icon(IconId::Stamp);
        case B::Templates: return icon(IconId::Template);
        case B::Replay: return icon(IconId::Replay);
        case B::Hand: return icon(IconId::Hand);
        case B::Bot: return icon(IconId::Robot);
        case B::Magnet: return icon(IconId::Magnet);
        case B::Laser: return icon(IconId::Laser);
        case B::Eraser: return icon(IconId::Eraser);
        case B::Color: return std::nullopt;
        case B::Board: return icon(IconId::Board);
        case B::Undo: return icon(IconId::Undo);
        case B::Redo: return icon(IconId::Redo);
        case B::ClearAll: return icon(IconId::Trash);
        case B::SaveImage: return icon(IconId::Save);
        case B::About: return icon(IconId::Info);
        case B::Collapse: return icon(IconId::Collapse, across);
        case B::Expand: return icon(IconId::Expand, across);
        case B::Close: return icon(IconId::Cross);
    }
    std::unreachable();
}

render::Stroke solid(float width) {
    render::Stroke stroke;
    stroke.width = width;
    return stroke;
}

void fill_round_rect(render::PixmapView pm, const RectF& r, float radius, Rgba colour) {
    render::Path path;
    path.add_round_rect(r, radius);
    render::fill_path(pm, path, colour);
}

void fill_circle(render::PixmapView pm, Point centre, float radius, Rgba colour) {
    render::Path path;
    path.add_circle(centre, radius);
    render::fill_path(pm, path, colour);
}

}  // namespace

std::optional<ToolbarButton> toolbar_button_from_byte(uint8_t id) {
    // Bytes at or above the count yield nothing, and the rest are cast straight to the
    // enumeration, so its values must run without gaps from 0 to count − 1.
    if (id >= TOOLBAR_BUTTON_COUNT) return std::nullopt;
    return ToolbarButton(id);
}

std::string_view toolbar_tooltip(ToolbarButton id) {
    auto i = size_t(id);
    // An out-of-range value gives an empty view instead of reading past the array.
    return i < TOOLTIPS.size() ? TOOLTIPS[i] : std::string_view{};
}

ToolbarLayout layout_toolbar(float scale, bool collapsed, ToolbarOrientation orientation) {
    ToolbarLayout layout;
    layout.scale = scale;
    layout.orientation = orientation;
    layout.collapsed = collapsed;

    const float thickness = px(44, scale);
    const float button = px(30, scale);
    const float leading = px(16, scale);
    const float slot = px(11, scale);
    const float inset = px(10, scale);
    // At scale 1 the bar is 44 thick and buttons are 30, so across is 7 px on each side. A
    // separator is 24 long and inset 10 from the edge, which centres it across the bar. sep_thick
    // never falls below 1 px, so a separator stays visible at scales under 1.
    const float sep_length = px(44, scale) - px(20, scale);
    const float trailing = px(5, scale);
    const float sep_thick = std::max(scale, 1.0f);
    const float across = (thickness - button) / 2;
    const bool horizontal = orientation == ToolbarOrientation::Horizontal;

    // Along/across coordinates become x/y by orientation.
    auto place = [&](float along, float cross, float len_along, float len_across) {
        return horizontal ? RectF{along, cross, len_along, len_across} : RectF{cross, along, len_across, len_along};
    };

    std::array<std::span<const B>, 3> groups{std::span<const B>(GROUP_TOOLS), std::span<const B>(GROUP_EDIT),
                                             std::span<const B>(GROUP_WINDOW)};
    std::span<const std::span<const B>> order(groups);
    std::array<std::span<const B>, 1> one{std::span<const B>(GROUP_COLLAPSED)};
    if (collapsed) order = std::span<const std::span<const B>>(one);

    // p walks the along axis. It starts after the 16 px leading space that holds the grip. Each
    // separator takes an 11 px slot and sits at the rounded middle of it, and buttons follow each
    // other with no gap.
    float p = leading;
    bool first = true;
    for (auto group : order) {
        if (!first) {
            layout.separators.push_back(place(std::round(p + slot / 2), inset, sep_thick, sep_length));
            p += slot;
        }
        first = false;
        for (B id : group) {
            RectF r = place(p, across, button, button);
            layout.buttons.push_back({id, r.x, r.y, r.width, r.height});
            p += button;
        }
    }
    // Example at scale 1, horizontal: the 15 tools end at p = 466, the first separator lands at
    // 472 and p becomes 477. The edit group ends at 597, the second separator lands at 603, and
    // the window group ends at 698. The length is ceil(5 + 7 + 698) = 710, so the bar is 710 × 44;
    // collapsed, it is 58 × 44.
    const auto length = int32_t(std::ceil(trailing + across + p));
    const auto cross = int32_t(thickness);
    // Both sides are held to at least 1 px, so neither dimension is ever zero.
    layout.width = std::max(horizontal ? length : cross, 1);
    layout.height = std::max(horizontal ? cross : length, 1);
    return layout;
}

std::optional<ToolbarButton> toolbar_hit(const ToolbarLayout& layout, base::Point point) {
    for (const auto& b : layout.buttons)
        if (b.rect().contains(point)) return b.id;
    return std::nullopt;
}

std::optional<base::RectF> toolbar_button_rect(const ToolbarLayout& layout, ToolbarButton id) {
    for (const auto& b : layout.buttons)
        if (b.id == id) return b.rect();
    return std::nullopt;
}

// A tool button lights while its tool is current or its flyout is open. Replay also stays lit
// while a replay is active or loaded, and Bot, Board, Magnet and About stay lit while their state
// is on. Undo, Redo, ClearAll, SaveImage, Collapse, Expand and Close never show as active.
bool toolbar_button_active(ToolbarButton id, const ToolbarPaintState& s) {
    const auto tool = [&](ToolMode m) { return s.tool == m; };
    const auto flyout = [&](FlyoutKind k) { return s.open_flyout == k; };
    switch (id) {
        case B::Mouse: return tool(ToolMode::Mouse);
        case B::Select: return tool(ToolMode::Select);
        case B::Text: return tool(ToolMode::Text) || flyout(FlyoutKind::Text);
        case B::Draw: return tool(ToolMode::Draw) || flyout(FlyoutKind::Draw);
        case B::Trade: return tool(ToolMode::Trade) || flyout(FlyoutKind::Trade);
        case B::Stamps: return tool(ToolMode::Stamps) || flyout(FlyoutKind::Stamps);
        case B::Templates: return flyout(FlyoutKind::Templates) || s.template_active;
        case B::Replay:
            return flyout(FlyoutKind::Replay) || flyout(FlyoutKind::Calendar) || s.replay_active || s.replay_loaded;
        case B::Hand: return tool(ToolMode::Hand);
        case B::Bot: return flyout(FlyoutKind::Bot) || s.bot_on;
        case B::Magnet: return s.magnet_on;
        case B::Laser: return tool(ToolMode::Laser);
        case B::Eraser: return tool(ToolMode::Eraser);
        case B::Color: return flyout(FlyoutKind::Color);
        case B::Board: return flyout(FlyoutKind::Board) || s.board_on;
        case B::About: return s.about_open;
        case B::Undo:
        case B::Redo:
        case B::ClearAll:
        case B::SaveImage:
        case B::Collapse:
        case B::Expand:
        case B::Close: return false;
    }
    std::unreachable();
}

bool toolbar_button_disabled(ToolbarButton id, const ToolbarPaintState& s) {
    // Only four buttons can be disabled: Hand without a loaded replay, Undo and Redo without
    // history, and ClearAll without annotations.
    switch (id) {
        case B::Hand: return !s.replay_loaded;
        case B::Undo: return !s.can_undo;
        case B::Redo: return !s.can_redo;
        case B::ClearAll: return !s.has_annotations;
        case B::Mouse:
        case B::Select:
        case B::Text:
        case B::Draw:
        case B::Trade:
        case B::Stamps:
        case B::Templates:
        case B::Replay:
        case B::Bot:
        case B::Magnet:
        case B::Laser:
        case B::Eraser:
        case B::Color:
        case B::Board:
        case B::SaveImage:
        case B::About:
        case B::Collapse:
        case B::Expand:
        case B::Close: return false;
    }
    std::unreachable();
}

void paint_toolbar(render::PixmapView pm, const ToolbarLayout& layout, const ToolbarPaintState& state) {
    // The pixmap is cleared first because the rounded panel does not cover its corners. An empty
    // pixmap returns before anything is drawn.
    pm.clear();
    if (pm.empty()) return;
    const float s = layout.scale;
    const bool horizontal = layout.orientation == ToolbarOrientation::Horizontal;
    const RectF whole{0, 0, float(layout.width), float(layout.height)};

    fill_round_rect(pm, whole, 10 * s, PANEL_BACKGROUND);
    render::Path outline;
    // The outline is inset half a pixel, so the 1 px stroke lands on whole pixels instead of
    // straddling the edge.
    outline.add_round_rect(base::inflate(whole, -0.5f), 10 * s);
    render::stroke_path(pm, outline, solid(1), PANEL_OUTLINE);

    // Three grip dots sit 9 px from the leading end, at 16, 22 and 28 design pixels across the
    // bar, which is centred on the middle of a 44 px bar.
    for (float along : {16.0f, 22.0f, 28.0f}) {
        Point c = horizontal ? Point{9 * s, along * s} : Point{along * s, 9 * s};
        fill_circle(pm, c, 1.4f * s, GRIP);
    }

    for (const RectF& sep : layout.separators) {
        render::Path path;
        path.add_rect(sep);
        render::fill_path(pm, path, SEPARATOR);
    }

    for (const auto& b : layout.buttons) {
        const bool active = toolbar_button_active(b.id, state);
        const bool disabled = toolbar_button_disabled(b.id, state);
        const bool hovered = state.hovered == b.id;
        const bool pressed = state.pressed == b.id;

        std::optional<Rgba> fill;
        // Close is always red, whatever its other state. For other buttons, disabled gives no fill
        // even when active, and active outranks pressed, which outranks hover.
        if (b.id == B::Close) fill = hovered ? CLOSE_RED_HOVER : CLOSE_RED;
        else if (disabled) fill = std::nullopt;
        else if (active) fill = ACCENT;
        else if (pressed) fill = PRESSED;
        else if (hovered) fill = HOVER;
        if (fill) fill_round_rect(pm, b.rect(), 7 * s, *fill);

        // The colour button shows a disc of radius 8 × s in the current ink, ringed by a
        // translucent outline at least 1 px wide, instead of an icon.
        if (b.id == B::Color) {
            const Point c = b.rect().centre();
            fill_circle(pm, c, 8 * s, state.ink);
            render::Path ring;
            ring.add_circle(c, 8 * s);
            render::stroke_path(pm, ring, solid(std::max(s, 1.0f)), SWATCH_RING);
        } else if (auto icon = button_icon(b.id, layout.orientation)) {
            // The icon box is 6 × s inside the button, so 18 px at scale 1. Disabled buttons use
            // the dimmer icon colour.
            paint_icon(pm, *icon, base::inflate(b.rect(), -6 * s), disabled ? ICON_DISABLED : ICON);
        }
    }
}

base::Point toolbar_grip_grab_offset(float scale, ToolbarOrientation orientation) {
    // This is where the pointer holds the bar, relative to its top-left corner, when grabbing the
    // grip: 8 × s along the bar, next to the grip dots, and 22 × s across, its middle. The two
    // coordinates swap with orientation.
    return orientation == ToolbarOrientation::Vertical ? Point{22 * scale, 8 * scale} : Point{8 * scale, 22 * scale};
}

ToolbarOrientation toolbar_drag_orientation(base::Point pointer, const base::RectI& monitor, float scale,
                                            ToolbarOrientation current) {
    const float near = 56 * scale;
    // Distances, never negative: the monitor is not read again during a drag, so a pointer
    // on a neighbouring monitor lies outside it and is far from its edges, not near them.
    const float mx = std::min(std::fabs(pointer.x - float(monitor.x)), std::fabs(float(monitor.right()) - pointer.x));
    const float my = std::min(std::fabs(pointer.y - float(monitor.y)), std::fabs(float(monitor.bottom()) - pointer.y));
    // A pointer within 56 × s px of a left or right edge makes the bar vertical, and one near the
    // top or bottom makes it horizontal; anywhere else keeps the current orientation. On a 1920 ×
    // 1080 monitor at the origin, scale 1, the point (30, 500) gives vertical and (900, 1060)
    // gives horizontal. When both distances are equal, horizontal wins.
    if (mx < my && mx < near) return ToolbarOrientation::Vertical;
    if (my <= mx && my < near) return ToolbarOrientation::Horizontal;
    return current;
}

ToolbarPosition toolbar_snap_position(ToolbarPosition pos, int32_t width, int32_t height,
                                      ToolbarOrientation orientation, const base::RectI& monitor, float scale) {
    const double cx = pos.x + width / 2.0, cy = pos.y + height / 2.0;
    // Snapping applies only while the bar's centre lies on this monitor. Otherwise pos is returned
    // unchanged, without being clamped either.
    if (cx < monitor.x || cy < monitor.y || cx >= monitor.right() || cy >= monitor.bottom()) return pos;

    const auto near = int32_t(56 * double(scale));
    const auto margin = int32_t(std::round(8 * scale));
    // A vertical bar snaps only to the left or right edge, and a horizontal bar only to the top or
    // bottom. Within 56 × s px of an edge, the bar moves to 8 × s from it, with the left or top
    // edge checked first. For example, at scale 1 on a monitor starting at x = 0, pos.x = 40
    // becomes 8.
    if (orientation == ToolbarOrientation::Vertical) {
        if (pos.x - monitor.x < near) pos.x = monitor.x + margin;
        else if (monitor.right() - (pos.x + width) < near) pos.x = monitor.right() - margin - width;
    } else {
        if (pos.y - monitor.y < near) pos.y = monitor.y + margin;
        else if (monitor.bottom() - (pos.y + height) < near) pos.y = monitor.bottom() - margin - height;
    }
    return toolbar_clamp_position(pos, width, height, monitor);
}

ToolbarPosition toolbar_clamp_position(ToolbarPosition pos, int32_t width, int32_t height,
                                       const base::RectI& monitor) {
    // Inside the monitor; when the bar is larger, its top-left corner stays visible.
    pos.x = std::max(std::min(pos.x, monitor.right() - width), monitor.x);
    pos.y = std::max(std::min(pos.y, monitor.bottom() - height), monitor.y);
    return pos;
}

ToolbarOrientation toolbar_fitting_orientation(float scale, bool collapsed, ToolbarOrientation current,
                                               const base::RectI& monitor) {
    auto fits = [&](ToolbarOrientation o) {
        // Each candidate orientation is measured by building its full layout. If neither
        // orientation fits, the current one is kept.
        ToolbarLayout l = layout_toolbar(scale, collapsed, o);
        return l.width <= monitor.width && l.height <= monitor.height;
    };
    if (fits(current)) return current;
    const auto other = current == ToolbarOrientation::Vertical ? ToolbarOrientation::Horizontal
                                                               : ToolbarOrientation::Vertical;
    return fits(other) ? other : current;
}

}  // namespace ui
