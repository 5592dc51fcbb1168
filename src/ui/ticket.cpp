/*
 * Lays out, hit-tests and paints the floating order ticket. layout_ticket computes every rectangle
 * in ticket pixels for a scale, top to bottom. First come a header with its collapse button and a
 * row of six navigation buttons. When the ticket is expanded, these are followed by the position
 * text block, the contracts row with minus and plus, three step buttons and three rows of paired
 * action buttons. ticket_hit and ticket_header_hit test points against that layout, and
 * paint_ticket draws it from a TicketView, so hit-testing and painting must both be given the
 * layout built for the current scale and collapsed flag. Each button's fill depends on its control
 * and on the hover, press and selection state in the view, while all the text comes from the view.
 */
#include "ui/ticket.h"

#include <cmath>
#include <utility>

#include "render/text/text_renderer.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/panel.h"

namespace ui {

namespace {

using base::RectF;
using base::Rgba;

constexpr Rgba BRIGHT_TEXT = Rgba::from_packed(0xFFECE9E8);
constexpr Rgba WHITE{255, 255, 255, 255};
// Buttons rest on a fill a little lighter than the panel; hover and press take
// the toolbar's colours, a chosen or armed control its accent.
constexpr Rgba REST = Rgba::from_packed(0xFF363230);
constexpr Rgba HOVER = Rgba::from_packed(0xFF443D3A);
constexpr Rgba PRESSED = Rgba::from_packed(0xFF554D4A);
constexpr Rgba ACCENT = Rgba::from_packed(0xFFEB710E);
constexpr Rgba BUY_HOVER{0x22, 0xC5, 0x5E, 255};
constexpr Rgba BUY_PRESSED{0x15, 0x80, 0x3D, 255};
constexpr Rgba SELL_HOVER{0xEF, 0x44, 0x44, 255};
constexpr Rgba SELL_PRESSED{0xB9, 0x1C, 0x1C, 255};

float rounded(float v) { return std::round(v); }

}  // namespace

TicketLayout layout_ticket(float s, bool collapsed) {
    using C = TicketControl;
    TicketLayout l;
    l.scale = s;
    l.collapsed = collapsed;
    // Lengths are rounded to whole pixels. At scale 1.5 the width is 318, the margin 15, the inner
    // width 288 and the gap 9.
    const float width = rounded(212 * s), margin = rounded(10 * s), inner = rounded(192 * s), gap = rounded(6 * s);
    l.width = int32_t(width);
    l.header = {0, 0, width, rounded(26 * s)};
    // The collapse button is a 20 × s square, 4 × s from the right edge and 3 × s from the top,
    // inside the header band. Its rectangle is not rounded.
    l.buttons.push_back({C::Collapse, {width - 4 * s - 20 * s, 3 * s, 20 * s, 20 * s}});

    const float nav_y = rounded(26 * s), nav_h = rounded(28 * s), spacing = rounded(4 * s);
    // Six buttons and five spacings fill the inner width. At scale 1 each button is (192 − 20) / 6
    // ≈ 28.67 px wide. The row sits directly under the header with no gap.
    const float nav_w = (inner - 5 * spacing) / 6;
    const C nav[] = {C::PreviousDay, C::StepBack, C::PlayPause, C::StepForward, C::NextDay, C::RestartDay};
    for (int i = 0; i < 6; ++i) l.buttons.push_back({nav[i], {margin + float(i) * (nav_w + spacing), nav_y, nav_w, nav_h}});
    float y = nav_y + nav_h;
    // A collapsed ticket ends one margin below the navigation row: at scale 1 its height is 26 +
    // 28 + 10 = 64. position_block and contracts_field stay default-constructed.
    if (collapsed) {
        l.height = int32_t(y + margin);
        return l;
    }

    y += gap;
    l.position_block = {margin, y, inner, rounded(54 * s)};
    y += l.position_block.height + gap;

    const float square = rounded(30 * s);
    l.buttons.push_back({C::Minus, {margin, y, square, square}});
    l.buttons.push_back({C::Plus, {margin + inner - square, y, square, square}});
    // The field fills the space between minus and plus, with a gap on either side. At scale 1 it
    // is 192 − 72 = 120 px wide and starts at x = 46.
    l.contracts_field = {margin + square + gap, y, inner - 2 * (square + gap), square};
    y += square + gap;

    const float step_h = rounded(22 * s), step_w = (inner - 2 * gap) / 3;
    const C steps[] = {C::Step1, C::Step5, C::Step10};
    for (int i = 0; i < 3; ++i) l.buttons.push_back({steps[i], {margin + float(i) * (step_w + gap), y, step_w, step_h}});
    y += step_h + gap;

    const float half = (inner - gap) / 2;
    // Places two half-width buttons side by side on the current row, then advances y by the row
    // height plus a gap. The order of the calls below sets the rows from top to bottom.
    auto pair = [&](C left, C right, float h) {
        l.buttons.push_back({left, {margin, y, half, h}});
        l.buttons.push_back({right, {margin + half + gap, y, half, h}});
        y += h + gap;
    };
    pair(C::Buy, C::Sell, rounded(38 * s));
    pair(C::Flatten, C::Reverse, rounded(30 * s));
    pair(C::Stop, C::Target, rounded(30 * s));
    // The last row's trailing gap is replaced by the bottom margin. At scale 1 the rows end at 54,
    // 114, 150, 178, 222, 258 and 294 (each followed by a 6 px gap), so the height is 294 + 10 =
    // 304.
    l.height = int32_t(y - gap + margin);
    return l;
}

std::optional<TicketControl> ticket_hit(const TicketLayout& layout, base::Point p) {
    for (const TicketButton& b : layout.buttons)
        if (b.rect.contains(p)) return b.id;
    return std::nullopt;
}

bool ticket_header_hit(const TicketLayout& layout, base::Point p) {
    // The collapse button lies inside the header, so a press on it counts as a click on the
    // button, not as the start of a drag.
    return layout.header.contains(p) && !ticket_hit(layout, p);
}

std::optional<std::string_view> ticket_tooltip(TicketControl control, bool collapsed) {
    using C = TicketControl;
    switch (control) {
        // Only the collapse and navigation buttons have tooltips. The collapse tooltip reads
        // differently depending on whether the ticket is collapsed.
        case C::Collapse: return collapsed ? "Expandir a boleta" : "Minimizar a boleta";
        case C::PreviousDay: return "Dia anterior";
        case C::StepBack: return "Voltar um candle";
        case C::PlayPause: return "Play / pausa";
        case C::StepForward: return "Avançar um candle";
        case C::NextDay: return "Próximo dia";
        case C::RestartDay: return "Recomeçar o dia";
        case C::Minus:
        case C::Plus:
        case C::Step1:
        case C::Step5:
        case C::Step10:
        case C::Buy:
        case C::Sell:
        case C::Flatten:
        case C::Reverse:
        case C::Stop:
        case C::Target: return std::nullopt;
    }
    std::unreachable();
}

void paint_ticket(render::PixmapView t, const TicketLayout& l, const TicketView& v, const render::TextRenderer& text) {
    using C = TicketControl;
    const float s = l.scale;
    paint_panel_background(t, s);
    const float title_px = 12 * s, label_px = 12 * s, big_px = 14 * s;
    // The title starts at x = 10 × s and is centred vertically in the header band.
    text.draw_line_centred_v(t, v.title, rounded(10 * s), l.header, title_px, BRIGHT_TEXT);

    for (const TicketButton& b : l.buttons) {
        // A button looks pressed only while the pointer is still over it, so dragging off a
        // pressed button brings back its hover-free look.
        const bool hovered = v.hovered == b.id, pressed = v.pressed == b.id && hovered;
        Rgba fill = pressed ? PRESSED : hovered ? HOVER : REST;
        Rgba ink = BRIGHT_TEXT;
        std::optional<IconSpec> icon;
        std::string_view label;
        float px = label_px;
        switch (b.id) {
            case C::Collapse:
                // Like the toolbar's buttons, it shows a fill only under the pointer.
                fill = pressed ? PRESSED : hovered ? HOVER : Rgba{0, 0, 0, 0};
                icon = l.collapsed ? IconSpec{.id = IconId::Expand} : IconSpec{.id = IconId::Collapse};
                break;
            case C::PreviousDay: icon = IconSpec{.id = IconId::DayStep, .variant = 0}; break;
            case C::StepBack: icon = IconSpec{.id = IconId::Step, .variant = 0}; break;
            case C::PlayPause: icon = IconSpec{.id = v.playing ? IconId::Pause : IconId::Play}; break;
            case C::StepForward: icon = IconSpec{.id = IconId::Step, .variant = 1}; break;
            case C::NextDay: icon = IconSpec{.id = IconId::DayStep, .variant = 1}; break;
            case C::RestartDay: icon = IconSpec{.id = IconId::Restart}; break;
            case C::Minus: icon = IconSpec{.id = IconId::Minus}; break;
            case C::Plus: icon = IconSpec{.id = IconId::Plus}; break;
            case C::Step1:
            case C::Step5:
            case C::Step10: {
                const uint32_t value = b.id == C::Step1 ? 1 : b.id == C::Step5 ? 5 : 10;
                label = value == 1 ? "1" : value == 5 ? "5" : "10";
                // The chosen step gets the accent fill except while it is being pressed, so the
                // press colour still shows during the click.
                if (v.step == value && !pressed) fill = ACCENT;
                break;
            }
            case C::Buy:
                // Buy rests on TICKET_GAIN and Sell on TICKET_LOSS, with a brighter shade on hover
                // and a darker one on press. Both use a white label at 14 × s.
                fill = pressed ? BUY_PRESSED : hovered ? BUY_HOVER : TICKET_GAIN;
                ink = WHITE;
                label = "Comprar";
                px = big_px;
                break;
            case C::Sell:
                fill = pressed ? SELL_PRESSED : hovered ? SELL_HOVER : TICKET_LOSS;
                ink = WHITE;
                label = "Vender";
                px = big_px;
                break;
            case C::Flatten: label = "Zerar"; break;
            case C::Reverse: label = "Inverter"; break;
            case C::Stop:
                // Stop and Target show the owner's wording, for example with a price once one is
                // set, and take the accent while their price click is armed.
                label = v.stop;
                if (v.stop_armed && !pressed) fill = ACCENT;
                break;
            case C::Target:
                label = v.target;
                if (v.target_armed && !pressed) fill = ACCENT;
                break;
        }
        // A fill with zero alpha is skipped entirely, which is how the collapse button shows
        // nothing at rest.
        if (fill.a) draw::fill_round_rect(t, b.rect, 5 * s, fill);
        if (icon) {
            // The icon fills a centred square 8 × s smaller than the button's shorter side. A
            // 28.67 × 28 navigation button at scale 1 gets a 20 px box.
            const float side = std::min(b.rect.width, b.rect.height) - 8 * s;
            const RectF box{b.rect.x + (b.rect.width - side) / 2, b.rect.y + (b.rect.height - side) / 2, side, side};
            paint_icon(t, *icon, box, ink);
        } else {
            text.draw_line_centred(t, label, b.rect.centre(), px, ink);
        }
    }
    // A collapsed layout has no position block or contracts field, so painting stops after the
    // buttons.
    if (l.collapsed) return;

    // The block is split into three equal lines, 18 px each at scale 1. The first line is drawn at
    // 13 × s and the others at 12 × s, each in the colour the view gives it.
    const float line_h = l.position_block.height / 3;
    for (size_t i = 0; i < v.position.size(); ++i) {
        const RectF line{l.position_block.x, l.position_block.y + float(i) * line_h, l.position_block.width, line_h};
        text.draw_line_centred_v(t, v.position[i].text, line.x, line, i == 0 ? 13 * s : label_px, v.position[i].colour);
    }
    text.draw_line_centred(t, v.contracts, l.contracts_field.centre(), 13 * s, BRIGHT_TEXT);
}

}  // namespace ui
