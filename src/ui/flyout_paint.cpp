// Painting of the flyouts: the panel box, the section titles with their hover and status
// replacements, and every item in its state.

#include <algorithm>
#include <cmath>

#include "render/raster/raster.h"
#include "render/text/text_renderer.h"
#include "ui/draw.h"
#include "ui/flyout.h"
#include "ui/icons.h"
#include "ui/panel.h"
#include "ui/stamp_cell.h"

namespace ui {

namespace {

using base::Point;
using base::RectF;
using base::Rgba;
using K = FlyoutItemKind;

// Named colours of the flyout painting, built with Rgba::from_packed; each is used only through
// its role in the code below.
constexpr Rgba ACCENT = Rgba::from_packed(0xFFEB710E);
constexpr Rgba HOVER = Rgba::from_packed(0xFF443D3A);
constexpr Rgba BRIGHT = Rgba::from_packed(0xFFECE9E8);
constexpr Rgba DIM = Rgba::from_packed(0xFFC2BBB8);
constexpr Rgba RED = Rgba::from_packed(0xFF2B2BE0);
// Laid over the whole cell at the very end of paint_item, after the cell's content, so whatever it
// lets through of the cell is what an unavailable item shows.
constexpr Rgba UNAVAILABLE = Rgba::from_packed(0xBE292523);
constexpr Rgba SWATCH_RING = Rgba::from_packed(0x59ECE9E8);
constexpr Rgba CUSTOM_OUTLINE = Rgba::from_packed(0x99ECE9E8);
constexpr Rgba CHECKER_LIGHT = Rgba::from_packed(0xFFE4E4E4);
constexpr Rgba CHECKER_DARK = Rgba::from_packed(0xFF9A9A9A);
constexpr Rgba THUMB_FRAME = Rgba::from_packed(0x2EECE9E8);
constexpr Rgba DELETE_IDLE = Rgba::from_packed(0xE6292523);
constexpr Rgba PLUS_DARK = Rgba::from_packed(0xFF111111);

// Turns a raw id byte into an IconSpec. The variant bytes pick a drawing form, and level is an
// index that the icon painter clamps where it uses a table; for example, a level of 9 on a
// four-entry table draws as its last entry.
IconSpec icon(uint8_t id, uint8_t variant = 0, uint8_t variant2 = 0, uint64_t level = 0) {
    return IconSpec{IconId(id), variant, variant2, level};
}

// The icon of an item drawn with the common look; none for the kinds with a look of their own.
std::optional<IconSpec> item_icon(const FlyoutItem& item, const FlyoutState& state) {
    // Payloads feed the icon directly. A shape DrawTool passes its form and fill as the two
    // variants, and a pen passes its pen kind. Widths, speeds and sizes pass item.value as the
    // level.
    const uint64_t v = item.value;
    switch (item.kind) {
        case K::DrawTool:
            if (auto shape = item_shape(item)) return icon(22, uint8_t(shape->form), uint8_t(shape->fill));
            return icon(21, uint8_t(item_pen(item)));
        case K::LineWidth: return icon(23, 0, 0, v);
        case K::TradeToolChoice: return icon(24, item.e0);
        case K::BlockMode: return icon(25, item.e0 == BLOCK_NEW ? 1 : 0);
        case K::NumberCandles: return icon(26);
        case K::ContinueThisBlock: return icon(25, 0);
        case K::SaveBlockAsTemplate: return icon(13);
        case K::DeleteBlock: return icon(7);
        case K::GoToDate: return icon(29);
        case K::StepBack: return icon(33, 0);
        // The icon follows state.playing and not the item, so the same PlayPause cell changes look
        // whenever playback starts or stops.
        case K::PlayPause: return icon(state.playing ? 32 : 31);
        case K::StepForward: return icon(33, 1);
        case K::Speed: return icon(34, 0, 0, v);
        case K::ChartArea: return icon(14);
        case K::EndReplay: return icon(8);
        case K::DayStep: return icon(36, item.e0);
        case K::Scroll: return icon(37, item.e0);
        case K::Zoom: return icon(38, item.e0);
        case K::BackToCurrent: return icon(39);
        case K::PointValue: return icon(35);
        case K::NumberDayCandles: return icon(26);
        case K::MonthStep: return icon(30, item.e0);
        case K::BotToggle: return icon(41);
        case K::ObserveToggle: return icon(42);
        case K::CandleWidth: return icon(27, 0, 0, v);
        case K::StampSize: return icon(46, 0, 0, v);
        case K::TextSize: return icon(47, 0, 0, v);
        case K::NewTemplate: return icon(14);
        case K::TimeFrame:
        case K::CalendarDay:
        case K::BotTarget:
        case K::BotStop:
        case K::StampChoice:
        case K::ColorSwatch:
        case K::BoardOption:
        case K::BoardCustom:
        case K::TemplateThumb:
        case K::TemplateDelete:
        case K::CandleSource:
        case K::CandleSourceDelete:
        case K::BotResults:
        case K::ClassResults:
        // These kinds get no icon because paint_item draws each of them in a case of its own. Its
        // common-look branch dereferences this result, so a kind moved into that branch needs an
        // icon here first.
        case K::BotAverage: return std::nullopt;
        case K::OpenCandleFile: return icon(16);
    }
    // Every enumerator returns above. Under std::unreachable, a kind byte outside the enumeration
    // reaching this point is undefined behaviour, so callers must only pass listed kinds.
    std::unreachable();
}

// The short text written in a text cell.
std::string cell_text(const FlyoutItem& item) {
    static constexpr std::string_view FRAMES[] = {"1m", "5m", "15m", "60m"};
    static constexpr std::string_view TARGETS[] = {"50", "100", "150", "200"};
    static constexpr std::string_view STOPS[] = {"Pavio", "50", "100", "150"};
    // The index is clamped so that the four-entry tables stay in range: a TimeFrame value of 7
    // gives i = 3 and shows "60m". CalendarDay ignores i and prints the value itself.
    const size_t i = size_t(std::min<uint64_t>(item.value, 3));
    if (item.kind == K::TimeFrame) return std::string(FRAMES[i]);
    if (item.kind == K::BotTarget) return std::string(TARGETS[i]);
    if (item.kind == K::BotStop) return std::string(STOPS[i]);
    return std::to_string(item.value);  // a calendar day
}

// Selection wins over hover. With neither, nothing is drawn and the panel background shows. The
// corner radius scales, e.g. 10.5 px at scale 1.5.
void common_background(render::PixmapView pm, const RectF& r, bool selected, bool hovered, float s) {
    if (selected) draw::fill_round_rect(pm, r, 7 * s, ACCENT);
    else if (hovered) draw::fill_round_rect(pm, r, 7 * s, HOVER);
}

// The 20 × 20 square of a board colour (or the checker of "Transparente"), outlined.
void board_swatch(render::PixmapView pm, const RectF& cell, std::optional<Rgba> colour, float s) {
    // The square is 20 units wide and centred on the cell, whatever the cell's size; at scale 2 it
    // is 40 px.
    const float side = 20 * s;
    const Point c = cell.centre();
    const RectF sq{c.x - side / 2, c.y - side / 2, side, side};
    if (colour) {
        // The board colour is drawn opaque whatever its own alpha.
        draw::fill_round_rect(pm, sq, 4 * s, colour->with_alpha(255));
    } else {
        // Checker for no colour: a light rounded square, then dark top-left and bottom-right
        // quarters (20×20 px each at scale 2), which together make a two-by-two checker.
        draw::fill_round_rect(pm, sq, 4 * s, CHECKER_LIGHT);
        draw::fill_rect(pm, {sq.x, sq.y, side / 2, side / 2}, CHECKER_DARK);
        draw::fill_rect(pm, {c.x, c.y, side / 2, side / 2}, CHECKER_DARK);
    }
    // The ring is never thinner than one pixel, so it stays visible at scales below 1.
    draw::stroke_round_rect(pm, sq, 4 * s, std::max(s, 1.0f), SWATCH_RING);
}

void accent_outline(render::PixmapView pm, const RectF& cell, float s) {
    // The cell is inset by one scaled pixel so that the 2·s stroke, centred on the inset edge,
    // reaches just back to the cell's edge and no further.
    draw::stroke_round_rect(pm, base::inflate(cell, -s), 7 * s, 2 * s, ACCENT);
}

// Luminance of a colour from its bytes (0 to 255).
float luminance(Rgba c) { return 0.299f * float(c.r) + 0.587f * float(c.g) + 0.114f * float(c.b); }

// Linear search; with duplicate ids the first entry wins. A null result makes the thumbnail cell
// draw only its frame.
const TemplateThumbnail* find_thumbnail(std::span<const TemplateThumbnail> list, uint64_t id) {
    for (const auto& t : list)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace

// Each case draws its own background and content. The unavailable cover at the end then applies to
// every kind, the selected ones included.
void paint_item(render::PixmapView pm, const FlyoutItem& item, const RectF& r, bool selected, bool hovered,
                const FlyoutPaintInputs& in, float s) {
    const FlyoutState& state = in.state;
    switch (item.kind) {
        case K::ColorSwatch: {
            // The chosen ink keeps its hover fill, so the swatch stands out without the accent.
            if (selected || hovered) draw::fill_round_rect(pm, r, 7 * s, HOVER);
            // Dereferenced without a check: a ColorSwatch item is taken to carry a colour in every
            // case.
            const Rgba c = *item_colour(item);
            // The chosen ink is drawn larger: at scale 2 the radius is 20 px against 17 px.
            const float radius = (selected ? 10.0f : 8.5f) * s;
            draw::fill_circle(pm, r.centre(), radius, c);
            draw::stroke_circle(pm, r.centre(), radius, std::max(s, 1.0f), SWATCH_RING);
            break;
        }
        case K::BoardOption:
            if (selected || hovered) draw::fill_round_rect(pm, r, 7 * s, HOVER);
            board_swatch(pm, r, item_colour(item), s);
            if (selected) accent_outline(pm, r, s);
            break;
        case K::BoardCustom: {
            if (selected || hovered) draw::fill_round_rect(pm, r, 7 * s, HOVER);
            Rgba plus = BRIGHT;
            if (state.board_custom) {
                board_swatch(pm, r, *state.board_custom, s);
                // The plus sign contrasts with the custom colour. For example, (200, 200, 200) has
                // a luminance of 200, which is above 160, so it gets the dark plus; (40, 40, 40)
                // gets white.
                plus = luminance(*state.board_custom) <= 160 ? Rgba{255, 255, 255, 255} : PLUS_DARK;
            } else {
                // With no custom colour yet, an empty outlined square of the same 20-unit size
                // keeps this cell in line with the board squares.
                const float side = 20 * s;
                const Point c = r.centre();
                draw::stroke_round_rect(pm, {c.x - side / 2, c.y - side / 2, side, side}, 4 * s, 1.5f * s,
                                        CUSTOM_OUTLINE);
            }
            paint_icon(pm, icon(16), base::inflate(r, -9 * s), plus);
            if (selected) accent_outline(pm, r, s);
            break;
        }
        case K::StampChoice:
            if (selected || hovered) draw::fill_round_rect(pm, r, 7 * s, HOVER);
            if (selected) draw::stroke_round_rect(pm, base::inflate(r, -1.5f * s), 7 * s, 1.5f * s, ACCENT);
            // The stamp byte is clamped before the cast, so any e0 above 11 paints as kind 11.
            paint_stamp_cell(pm, model::StampKind(std::min<uint8_t>(item.e0, 11)), r, state.ink, state.next_number, s,
                             in.text);
            break;
        case K::TemplateThumb: {
            if (selected || hovered) draw::fill_round_rect(pm, r, 7 * s, HOVER);
            // A missing or empty thumbnail skips the picture. A present one is placed with its
            // centre on the cell's centre, its offsets rounded to whole pixels.
            if (const TemplateThumbnail* t = find_thumbnail(in.thumbnails, item.value); t && !t->pixels.empty()) {
                const Point c = r.centre();
                render::draw_pixmap(pm, t->pixels, int32_t(std::lround(c.x - float(t->pixels.width) / 2)),
                                    int32_t(std::lround(c.y - float(t->pixels.height) / 2)));
            }
            // The frame is inset by half a scaled pixel so that a one-pixel stroke lies inside the
            // cell.
            if (selected) draw::stroke_round_rect(pm, base::inflate(r, -s / 2), 7 * s, 2 * s, ACCENT);
            else draw::stroke_round_rect(pm, base::inflate(r, -s / 2), 7 * s, s, THUMB_FRAME);
            break;
        }
        case K::CandleSource: {
            common_background(pm, r, selected, hovered, s);
            // An index past either list gives an empty string. An empty file name then takes the
            // single-line branch, showing the symbol alone.
            const std::string symbol = item.value < state.sources.size() ? state.sources[item.value] : "";
            const std::string file = item.value < state.source_files.size() ? state.source_files[item.value] : "";
            // Left of the × when the source has one.
            const RectF text_box = item.value == 0 ? r : RectF{r.x, r.y, r.width - 16 * s, r.height};
            // Without a text renderer a source cell shows only its background.
            if (!in.text) break;
            if (file.empty()) {
                in.text->draw_line_centred(pm, symbol, text_box.centre(), 11 * s, BRIGHT);
                break;
            }
            // The file's name under the symbol tells two files of one asset apart.
            const base::Point c = text_box.centre();
            in.text->draw_line_centred(pm, symbol, {c.x, c.y - 6 * s}, 11 * s, BRIGHT);
            // Only the file name is shortened to fit (the cell width less 6·s); the symbol is
            // drawn as it is.
            const std::string name = draw::fit_line(*in.text, file, 9 * s, r.width - 6 * s);
            in.text->draw_line_centred(pm, name, {r.centre().x, c.y + 8 * s}, 9 * s, selected ? BRIGHT : DIM);
            break;
        }
        case K::BotResults:
        case K::ClassResults:
        case K::BotAverage: {
            common_background(pm, r, selected, hovered, s);
            // While a backtest runs, the BotResults cell shows its progress instead, e.g. 42
            // becomes "42 %".
            std::string label = item.kind == K::ClassResults ? "Aula" : item.kind == K::BotAverage ? "média 20" : "Robô…";
            if (item.kind == K::BotResults && state.backtest_percent)
                label = std::to_string(*state.backtest_percent) + " %";
            if (in.text) in.text->draw_line_centred(pm, label, r.centre(), 12 * s, BRIGHT);
            break;
        }
        case K::CandleSourceDelete:
        case K::TemplateDelete: {
            // The optional compared with the value is true only when the pending id equals this
            // item's value, so an empty optional never arms a ×.
            const bool armed = item.kind == K::TemplateDelete ? state.pending_delete == item.value
                                                              : state.source_pending_delete == item.value;
            // Red on hover or once armed, which marks the × that a second click would confirm. The
            // circle spans the cell's width.
            draw::fill_circle(pm, r.centre(), r.width / 2, hovered || armed ? RED : DELETE_IDLE);
            paint_icon(pm, icon(8), base::inflate(r, -2 * s), BRIGHT);
            break;
        }
        case K::TimeFrame:
        case K::BotTarget:
        case K::BotStop:
        case K::CalendarDay:
            common_background(pm, r, selected, hovered, s);
            if (in.text) in.text->draw_line_centred(pm, cell_text(item), r.centre(), 13 * s, BRIGHT);
            break;
        case K::DrawTool:
        case K::LineWidth:
        case K::TradeToolChoice:
        case K::BlockMode:
        case K::NumberCandles:
        case K::ContinueThisBlock:
        case K::SaveBlockAsTemplate:
        case K::DeleteBlock:
        case K::GoToDate:
        case K::StepBack:
        case K::PlayPause:
        case K::StepForward:
        case K::Speed:
        case K::ChartArea:
        case K::EndReplay:
        case K::DayStep:
        case K::Scroll:
        case K::Zoom:
        case K::BackToCurrent:
        case K::PointValue:
        case K::NumberDayCandles:
        case K::MonthStep:
        case K::BotToggle:
        case K::ObserveToggle:
        case K::CandleWidth:
        case K::StampSize:
        case K::TextSize:
        case K::NewTemplate:
        case K::OpenCandleFile:
            common_background(pm, r, selected, hovered, s);
            // Every kind in this group has an icon in item_icon, which is what lets the result be
            // dereferenced; adding a kind here requires adding its icon there.
            paint_icon(pm, *item_icon(item, state), base::inflate(r, -5 * s), BRIGHT);
            break;
    }
    // Drawn last so that it lies over the content of any kind, selected or hovered.
    if (item_unavailable(item, state)) draw::fill_rect(pm, r, UNAVAILABLE);
}

// Precedence: an armed deletion message first, then the hovered item's label in its own section's
// title, then the status line in title 0, and otherwise the plain title in DIM.
TitleText title_text(const Flyout& f, size_t title, const FlyoutState& state, std::optional<FlyoutItem> hovered) {
    const FlyoutTitle& t = f.titles.at(title);
    // An armed template deletion replaces the first title of Templates, while an armed source
    // deletion replaces the last title of Replay.
    if (title == 0 && f.kind == FlyoutKind::Templates && state.pending_delete)
        return {"Clique no × de novo para apagar", RED};
    if (title + 1 == f.titles.size() && f.kind == FlyoutKind::Replay && state.source_pending_delete)
        return {"Clique no × de novo para apagar", RED};
    // The section of the hovered item: the last title above it.
    std::optional<size_t> hovered_section;
    std::optional<std::string_view> label;
    if (hovered) {
        // The first placed item equal to the hovered one is used. Its section is the last title
        // whose baseline lies above the item's top; with titles at y 20 and 120, an item at y 140
        // is in section 1. An item above every title has no section.
        for (const PlacedItem& p : f.items) {
            if (!(p.item == *hovered)) continue;
            for (size_t i = 0; i < f.titles.size(); ++i)
                if (f.titles[i].y < p.rect.y) hovered_section = i;
            label = item_label(p.item);
            break;
        }
    }
    // An item without a label, such as an ink swatch, leaves the titles as they are.
    if (label && hovered_section == title) return {std::string(*label), BRIGHT};
    // The status line yields to section 0's hovered item. If that item has no label, the plain
    // title shows instead of the status.
    if (title == 0 && hovered_section != 0) {
        if (f.kind == FlyoutKind::Replay && !state.replay_status.empty()) return {state.replay_status, BRIGHT};
        if (f.kind == FlyoutKind::Bot && !state.bot_status.empty()) return {state.bot_status, BRIGHT};
    }
    return {t.text, DIM};
}

void paint_flyout(render::PixmapView pm, const Flyout& f, const FlyoutPaintInputs& in) {
    paint_panel_background(pm, f.scale);
    // The panel background is requested first; an empty pixmap then gets nothing more.
    if (pm.empty()) return;
    const float s = f.scale;
    // Content coordinates become window coordinates: with scroll 30, an item at content y 100 is
    // drawn at y 70. Titles move with the items.
    const float dy = -f.scroll;
    if (in.text) {
        for (size_t i = 0; i < f.titles.size(); ++i) {
            TitleText t = title_text(f, i, in.state, in.hovered);
            in.text->draw_line(pm, t.text, f.titles[i].x, f.titles[i].y + dy, 12 * s, t.colour);
        }
    }
    // The × buttons come first in hit-test order but sit on their thumbnails: draw them last.
    auto draw = [&](bool deletes) {
        for (const PlacedItem& p : f.items) {
            const bool is_delete = p.item.kind == K::TemplateDelete || p.item.kind == K::CandleSourceDelete;
            if (is_delete != deletes) continue;
            const RectF r{p.rect.x, p.rect.y + dy, p.rect.width, p.rect.height};
            // Only cells wholly above or wholly below the window are skipped, so partly visible
            // rows are still drawn.
            if (r.bottom() <= 0 || r.y >= float(pm.height)) continue;
            // Hover is matched by equality, so every placed cell equal to the hovered item lights
            // up.
            const bool hovered = in.hovered && *in.hovered == p.item;
            paint_item(pm, p.item, r, item_selected(p.item, in.state), hovered, in, s);
        }
    };
    // Two passes: every other cell first, then the × buttons, so they end up on top of the cells
    // they overlap.
    draw(false);
    draw(true);
}

}  // namespace ui
