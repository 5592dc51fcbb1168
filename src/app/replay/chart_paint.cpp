/*
 * Paints the Replay chart into a pixmap and computes the geometry its pieces need, so the same
 * boxes, tags and markers can be reused outside the painter. paint_chart draws in a fixed order,
 * each layer over the earlier ones: frame, price grid, the bot's signal boxes, candles with their
 * numbers, the average line, box labels, position tags, fill markers, the current price, header,
 * corner buttons, results and replayed time. Every position comes from plot_rect, slot_width,
 * bar_centre_x and y_of_price, so a bar or price lands at the same pixel in every layer. All sizes
 * are multiplied by the scale s.
 */
#include "app/replay/chart_paint.h"

#include <algorithm>
#include <cmath>

#include "app/replay/session.h"
#include "app/tools/candle.h"
#include "model/money_format.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"
#include "ui/icons.h"

namespace app {

namespace {

constexpr base::Rgba WHITE{255, 255, 255, 255};
constexpr ui::IconId WINDOW_SIZE_ICON = ui::IconId(44);
constexpr ui::IconId CROSS_ICON = ui::IconId(8);

void fill_round_rect(render::PixmapView t, const base::RectF& r, float radius, base::Rgba colour) {
    render::Path p;
    p.add_round_rect(r, radius);
    render::fill_path(t, p, colour);
}

// Butt caps make the segment stop exactly at a and b instead of running past the plot's edges;
// dashes, when given, are dash and gap lengths in pixels.
void line(render::PixmapView t, base::Point a, base::Point b, float width, base::Rgba colour,
          std::vector<float> dashes = {}) {
    render::Path p;
    p.move_to(a);
    p.line_to(b);
    render::Stroke s;
    s.width = width;
    s.cap = render::LineCap::Butt;
    s.dashes = std::move(dashes);
    render::stroke_path(t, p, s, colour);
}

}  // namespace

// Maps the trade's first and last candles to bar indices, then to x relative to first_visible; the
// box runs from the left edge of the first bar's slot to the right edge of the last one, clamped
// to the plot. E.g. first bar 10, last 12, first_visible 8, slot 5: left = plot.left + 10, right =
// plot.left + 25.
std::optional<base::RectF> signal_box(const ReplayState& r, const PlotRect& plot, const BotTrade& trade) {
    // Without bars or a visible count there is no slot width to place the box with.
    if (r.bars.empty() || r.visible_count == 0) return std::nullopt;
    const float slot = slot_width(plot, r.visible_count);
    const double first = double(model::bar_of_candle(r.bars, size_t(trade.first_candle)));
    const double last = double(model::bar_of_candle(r.bars, size_t(trade.last_candle)));
    const double shown = double(r.first_visible);
    const float left = std::max(plot.left, plot.left + float((first - shown) * slot));
    const float right = std::min(plot.right(), plot.left + float((last + 1 - shown) * slot));
    // A box wholly left or right of the view is clamped to zero or negative width and dropped
    // here; the negated comparison also drops NaN.
    if (!(right > left)) return std::nullopt;
    // The zone's high gives the upper edge because pixel y grows downwards; both edges are clamped
    // to the plot.
    const float top = std::max(plot.top, y_of_price(r, plot, trade.zone_high));
    const float bottom = std::min(plot.bottom(), y_of_price(r, plot, trade.zone_low));
    if (!(bottom > top)) return std::nullopt;
    return base::RectF{left, top, right - left, bottom - top};
}

std::string signal_label(const BotTrade& trade, bool refused) {
    // The refusal text takes precedence over the side, so a refused signal shows no buy or sell
    // word.
    std::string text = refused ? "RECUSADO" : trade.side == model::SignalSide::Buy ? "COMPRA" : "VENDA";
    if (!trade.note.empty()) text += "  ·  " + trade.note;
    return text;
}

std::vector<PriceTag> price_tags(const ReplayState& r, const PlotRect& plot,
                                 const std::optional<PricePreview>& preview) {
    std::vector<PriceTag> tags;
    const auto& position = r.book.position();
    // Tags exist only while a position is open; without one even a preview returns nothing.
    if (!position.is_open()) return tags;
    const auto units = quote_units(r);
    auto price = [&units](double p) { return model::format_price(p, units.price_decimals); };
    // Clamping keeps a level outside the price range visible at the plot's top or bottom edge.
    auto y = [&](double p) { return std::clamp(y_of_price(r, plot, p), plot.top, plot.bottom()); };
    const bool is_long = position.side == model::orders::Side::Buy;
    // Entry first, then stop, target and preview: the order they are painted in, so later tags
    // cover earlier ones where they overlap.
    tags.push_back({std::string(is_long ? "C " : "V ") + std::to_string(position.quantity) + " @ " +
                        price(position.average),
                    y(position.average), CHART_BLUE});
    if (position.stop) tags.push_back({"STOP " + price(*position.stop), y(*position.stop), CHART_RED});
    if (position.target) tags.push_back({"ALVO " + price(*position.target), y(*position.target), CHART_GREEN});
    if (preview) {
        const bool stop = preview->level == model::orders::Level::Stop;
        // The preview shows the result the open position would have if closed at the previewed
        // price.
        const double points = model::orders::open_pnl(position, preview->price);
        tags.push_back({std::string(stop ? "STOP " : "ALVO ") + price(preview->price) + "  ·  " +
                            model::pnl_text(points, units.point_value, units.tick_size),
                        y(preview->price), (stop ? CHART_RED : CHART_GREEN).with_alpha(191)});
    }
    return tags;
}

std::vector<ExecutionMarker> execution_markers(const ReplayState& r, const PlotRect& plot, float s) {
    std::vector<ExecutionMarker> markers;
    // Cursor 0 means nothing has been replayed yet, so no fill can be shown.
    if (r.bars.empty() || r.cursor == 0) return markers;
    // The last bar on screen is the current bar or the view's right end, whichever comes first;
    // fills on later bars are skipped.
    const size_t last = std::min<size_t>(replay_current_bar(r), r.first_visible + r.visible_count - 1);
    const float slot = slot_width(plot, r.visible_count);
    for (const auto& fill : r.book.fills()) {
        // A fill's tick is turned into its candle, then into the bar holding that candle.
        const size_t bar = model::bar_of_candle(r.bars, size_t(fill.tick / model::TICKS_PER_CANDLE));
        if (bar < r.first_visible || bar > last) continue;
        // Half the body width (0.7 of the slot) left of the bar centre, minus 6 × s, puts the apex
        // just left of the candle body.
        const float x = bar_centre_x(plot, slot, double(bar - r.first_visible)) - 0.5f * (0.7f * slot) - 6 * s;
        markers.push_back({x, y_of_price(r, plot, fill.price), fill.side == model::orders::Side::Buy});
    }
    return markers;
}

ChartCorner chart_corner_buttons(const base::RectF& chart, float s) {
    ChartCorner c;
    // The close square is 20 × s, 6 × s in from the chart's top-right corner; the maximize square
    // sits 4 × s to its left on the same row.
    c.close = {chart.right() - 6 * s - 20 * s, chart.y + 6 * s, 20 * s, 20 * s};
    c.maximize = {c.close.x - 4 * s - 20 * s, c.close.y, 20 * s, 20 * s};
    return c;
}

CurrentPriceBoxes current_price_boxes(const PlotRect& plot, float price_y, float width, bool countdown, float s) {
    const float tag_h = 18 * s, gap = 2 * s, countdown_h = 16 * s;
    // below is the room the countdown needs under the tag. E.g. s = 1, plot 100..300, countdown
    // shown (below = 18), price_y = 295: min(286, 264) = 264, so the tag spans 264..282 and the
    // countdown 284..300.
    const float below = countdown ? gap + countdown_h : 0;
    // Near the bottom edge the pair moves up, near the top the tag moves down; a plot
    // too short for both keeps the tag at its top.
    const float top = std::max(plot.top, std::min(price_y - tag_h / 2, plot.bottom() - tag_h - below));
    // The tag sits 4 × s right of the plot, in the column of the price labels.
    CurrentPriceBoxes boxes{.tag = {plot.right() + 4 * s, top, width, tag_h}, .countdown = std::nullopt};
    if (countdown) boxes.countdown = base::RectF{boxes.tag.x, boxes.tag.bottom() + gap, width, countdown_h};
    return boxes;
}

void paint_chart(render::PixmapView t, const ReplayState& r, const ChartPaintOptions& o,
                 const render::TextRenderer& text) {
    const float s = o.scale;
    const base::RectF& chart = r.chart_rect;
    // Everything placed by price or bar uses the inset plot; the frame, header and buttons use the
    // chart rect itself.
    const PlotRect plot = plot_rect(chart, s);
    const ChartSeries series = series_of(r);
    // Hairlines stay at least one pixel wide at scales below 1.
    const float thin = std::max(s, 1.0f);

    // 1. Frame.
    fill_round_rect(t, chart, 8 * s, CHART_BACKGROUND);
    {
        render::Path edge;
        // Inset by half a pixel so a one-pixel outline falls on whole pixels inside the filled
        // frame.
        edge.add_round_rect({chart.x + 0.5f, chart.y + 0.5f, chart.width - 1, chart.height - 1}, 8 * s);
        render::Stroke st;
        st.width = thin;
        render::stroke_path(t, edge, st, CHART_OUTLINE);
    }
    // Before the first tick, or without bars, only the empty frame is painted.
    if (r.bars.empty() || r.cursor == 0) return;

    // 2. Price grid and labels.
    // Labels on the price grid of the source, each with exactly its decimals.
    const int decimals = r.price_decimals;
    const float label_px = 11 * s;
    // Each grid line is nearly transparent white, with its label 8 × s right of the plot, centred
    // on the line.
    for (double price : model::price_axis_labels(r.price_min, r.price_max, r.tick_size, decimals)) {
        float y = y_of_price(r, plot, price);
        line(t, {plot.left, y}, {plot.right(), y}, thin, WHITE.with_alpha(15));
        text.draw_line(t, model::format_price(price, decimals), plot.right() + 8 * s,
                       render::centred_baseline(y, label_px), label_px, CHART_GREY);
    }

    // 3. The bot's boxes: entries first, then the AI's refusals.
    struct Box {
        const BotTrade* trade;
        base::RectF rect;
        bool refused;
        base::Rgba colour;
    };
    // Boxes drawn here are kept with their trades so their labels can be painted in step 6, over
    // the candles.
    std::vector<Box> boxes;
    // Entries are drawn before refusals, so a refusal's box covers an entry's where both fall on
    // the same bars.
    for (bool refused : {false, true}) {
        for (const BotTrade& trade : refused ? o.ai_refusals : o.bot_trades) {
            auto rect = signal_box(r, plot, trade);
            if (!rect) continue;
            base::Rgba colour = refused ? CHART_REFUSAL
                                : trade.side == model::SignalSide::Buy ? CHART_GREEN
                                                                       : CHART_RED;
            boxes.push_back({&trade, *rect, refused, colour});
            render::Path p;
            p.add_round_rect(*rect, 2 * s);
            // Refusals get a lighter fill (alpha 36) than entries (56); both get the same outline
            // alpha.
            render::fill_path(t, p, colour.with_alpha(refused ? 36 : 56));
            render::Stroke st;
            st.width = thin;
            render::stroke_path(t, p, st, colour.with_alpha(204));
        }
    }

    // 4. Candles, 5. their numbers.
    const float slot = slot_width(plot, r.visible_count);
    const float body = 0.7f * slot;
    std::vector<model::TapeCandle> bars = visible_bars(r, series);
    const float number_px = 10 * s;
    // The step is the smallest of 1, 2, 5, 10, 20, 50, 100 whose run of slots is at least as wide
    // as a three-digit label plus 4 × s, so numbers do not overlap.
    const uint64_t step = numbering_step(slot, text.measure_line("000", number_px) + 4 * s);
    // The count starts at the first visible bar's position within its day and continues from
    // there.
    uint64_t number = bars.empty() ? 0 : bar_number_in_day(r.candles, r.bars, r.first_visible);
    for (size_t k = 0; k < bars.size(); ++k) {
        const auto& b = bars[k];
        float x = bar_centre_x(plot, slot, double(k));
        float low_y = y_of_price(r, plot, b.low);
        // The same painter as the hand-drawn candles: pixel y grows downwards, as there.
        draw_candle(t, model::Candle{.x = x,
                                     .open = y_of_price(r, plot, b.open),
                                     .high = y_of_price(r, plot, b.high),
                                     .low = low_y,
                                     .close = y_of_price(r, plot, b.close),
                                     .body = body});
        if (k > 0) {
            // Days are compared on the first candle of each bar; an undated candle on either side
            // restarts the count at 1.
            const auto& prev = r.candles[r.bars[r.first_visible + k - 1].first];
            const auto& here = r.candles[r.bars[r.first_visible + k].first];
            bool new_day = !here.has_time || !prev.has_time ||
                           model::day_number(here.minute) != model::day_number(prev.minute);
            number = new_day ? 1 : number + 1;
        }
        // Bar 1 of each day is always labelled, then each multiple of the step; daily tapes get no
        // numbers. The label sits 4 × s below the low wick.
        if (o.numbering && !daily_tape(r.base_timeframe) && (number == 1 || number % step == 0)) {
            std::string label = std::to_string(number);
            float w = text.measure_line(label, number_px);
            text.draw_line(t, label, x - w / 2, low_y + 4 * s + number_px, number_px, CHART_GREY);
        }
    }

    // The bot's average over the candles, named at its right end.
    if (!o.average.empty()) {
        // The average is stroked through a view clipped to the plot, so parts beyond the price
        // range do not spill over the axis or frame.
        const render::PixmapView inside = t.clipped(base::RectI{int32_t(plot.left), int32_t(plot.top),
                                                                int32_t(std::ceil(plot.width)),
                                                                int32_t(std::ceil(plot.height))});
        render::Path path;
        bool pen_down = false;
        std::optional<base::Point> end;
        // Runs to the shorter of the averages and the bars drawn; a missing value lifts the pen,
        // leaving a gap instead of a line across it.
        for (size_t k = 0; k < o.average.size() && k < bars.size(); ++k) {
            if (!o.average[k]) {
                pen_down = false;
                continue;
            }
            const base::Point p{bar_centre_x(plot, slot, double(k)), y_of_price(r, plot, *o.average[k])};
            if (pen_down) path.line_to(p);
            else path.move_to(p);
            pen_down = true;
            // end keeps the last drawn point, where the label goes.
            end = p;
        }
        render::Stroke st;
        st.width = 1.5f * s;
        render::stroke_path(inside, path, st, CHART_AVERAGE);
        if (end) {
            const float w = text.measure_line(CHART_AVERAGE_LABEL, 10 * s);
            // The label goes 4 × s right of the line's end, pulled left so it stays inside the
            // plot; its baseline is kept within the plot's height.
            const float x = std::min(end->x + 4 * s, plot.right() - w - 2 * s);
            const float y = std::clamp(end->y - 4 * s, plot.top + 10 * s, plot.bottom() - 2 * s);
            text.draw_line(inside, CHART_AVERAGE_LABEL, x, y, 10 * s, CHART_AVERAGE);
        }
    }

    // 6. Labels of the boxes, under a buy's box and over a sell's.
    const float box_px = 10 * s;
    for (const Box& b : boxes) {
        const std::string label = signal_label(*b.trade, b.refused);
        // A buy's label baseline is 12 × s under its box, a sell's 4 × s above it.
        const float baseline = b.trade->side == model::SignalSide::Buy ? b.rect.bottom() + 12 * s : b.rect.y - 4 * s;
        const float w = text.measure_line(label, box_px);
        // Only labels with a note get a dark backdrop, sized to the measured text plus 3 × s on
        // each side.
        if (!b.trade->note.empty()) {
            fill_round_rect(t, {b.rect.x - 3 * s, baseline - 11.5f * s, w + 6 * s, 16 * s}, 3 * s,
                            CHART_BACKGROUND.with_alpha(217));
        }
        text.draw_line(t, label, b.rect.x, baseline, box_px, b.colour);
    }

    // 7. The position's price tags.
    for (const PriceTag& tag : price_tags(r, plot, o.preview)) {
        // Each tag draws a 6 × s / 4 × s dashed line across the plot at its y, at least 1 px wide.
        line(t, {plot.left, tag.y}, {plot.right(), tag.y}, std::max(1.4f * s, 1.0f), tag.colour, {6 * s, 4 * s});
        const float w = text.measure_line(tag.text, label_px) + 10 * s;
        // tags_right moves the labels to the plot's right side.
        const float x = o.tags_right ? plot.right() - 4 * s - w : plot.left + 4 * s;
        fill_round_rect(t, {x, tag.y - 9 * s, w, 18 * s}, 3 * s, tag.colour);
        text.draw_line(t, tag.text, x + 5 * s, render::centred_baseline(tag.y, label_px), label_px, WHITE);
    }

    // 8. Execution markers.
    for (const ExecutionMarker& m : execution_markers(r, plot, s)) {
        // With y growing downwards, a base 10 × s below the apex makes a buy's triangle point up,
        // and a base above makes a sell's point down.
        const float base_y = m.up ? m.y + 10 * s : m.y - 10 * s;
        render::Path p;
        p.move_to({m.x, m.y});
        p.line_to({m.x + 5 * s, base_y});
        p.line_to({m.x - 5 * s, base_y});
        p.close();
        render::fill_path(t, p, m.up ? CHART_GREEN : CHART_RED);
    }

    // 9. Current price: dashed line, tag and the bar countdown under it.
    const double price = current_price(r);
    // The colour follows the current price against the open of the last visible bar; with no
    // visible bars it is green.
    const bool up = bars.empty() || price >= bars.back().open;
    const base::Rgba colour = up ? CHART_GREEN : CHART_RED;
    // Clamped so the line and tag stay on the plot when the price is outside the range.
    const float py = std::clamp(y_of_price(r, plot, price), plot.top, plot.bottom());
    line(t, {plot.left, py}, {plot.right(), py}, thin, colour.with_alpha(204), {3 * s, 3 * s});
    std::string price_text = model::format_price(price, decimals);
    const float tag_w = text.measure_line(price_text, label_px) + 10 * s;
    // No countdown on a daily tape or when the current candle has no time.
    const auto left = bar_seconds_left(series, r.base_timeframe, r.timeframe);
    const CurrentPriceBoxes price_boxes = current_price_boxes(plot, py, tag_w, left.has_value(), s);
    const base::RectF& tag = price_boxes.tag;
    fill_round_rect(t, tag, 3 * s, colour);
    // The text is centred 9 × s below the tag's top, half of its 18 × s height.
    text.draw_line(t, price_text, tag.x + 5 * s, render::centred_baseline(tag.y + 9 * s, label_px), label_px, WHITE);
    if (price_boxes.countdown) {
        const base::RectF& box = *price_boxes.countdown;
        fill_round_rect(t, box, 3 * s, colour.with_alpha(179));
        std::string countdown = countdown_text(*left);
        float px = 0.95f * label_px;
        float w = text.measure_line(countdown, px);
        text.draw_line(t, countdown, box.x + (box.width - w) / 2, box.y + 8 * s + 0.34f * label_px, px, WHITE);
    }

    // 10. Header.
    const float header_px = 12 * s;
    const float header_baseline = chart.y + 17 * s;
    // bot_status is joined to the header text with nothing between them.
    text.draw_line(t, header_text(r) + o.bot_status, chart.x + 10 * s, header_baseline, header_px, CHART_GREY);

    // 11. Corner buttons.
    ChartCorner corner = chart_corner_buttons(chart, s);
    // The maximize icon's variant is 1 while the chart is maximized, 0 otherwise.
    for (const auto& [rect, icon] : {std::pair{corner.maximize, ui::IconSpec{.id = WINDOW_SIZE_ICON,
                                                                              .variant = uint8_t(r.maximized ? 1 : 0)}},
                                     std::pair{corner.close, ui::IconSpec{.id = CROSS_ICON}}}) {
        fill_round_rect(t, rect, 4 * s, WHITE.with_alpha(15));
        base::RectF inset{rect.x + 3 * s, rect.y + 3 * s, rect.width - 6 * s, rect.height - 6 * s};
        ui::paint_icon(t, icon, inset, CHART_GREY);
    }

    // 12. Results, right-aligned before the corner buttons.
    {
        const auto& book = r.book;
        double realized = model::orders::realized_pnl(book.closed_trades());
        // The open result is taken at the current price from step 9.
        double open = model::orders::open_pnl(book.position(), price);
        std::string summary;
        // The open part appears only while a position is open.
        if (book.position().is_open()) {
            summary = "Aberto " + model::pnl_text(open, r.point_value, r.tick_size) + "  ·  ";
        }
        summary += "Realizado " + model::pnl_text(realized, r.point_value, r.tick_size) + "  ·  " +
                   operations_text(book.closed_trades().size()) + " · " + std::to_string(r.contracts) + " ct";
        double total = open + realized;
        // The colour follows the sign of open plus realized; exactly zero stays grey.
        base::Rgba c = total > 0 ? CHART_GREEN : total < 0 ? CHART_RED : CHART_GREY;
        float w = text.measure_line(summary, header_px);
        // Right-aligned 8 × s before the maximize button, on the header's baseline.
        text.draw_line(t, summary, corner.maximize.x - 8 * s - w, header_baseline, header_px, c);
    }

    // 13. The replayed date and time.
    std::string when = replay_time_text(series, r.base_timeframe);
    float w = text.measure_line(when, label_px);
    // Right-aligned to the plot's right edge, 6 × s above the chart's bottom.
    text.draw_line(t, when, plot.right() - w, chart.bottom() - 6 * s, label_px, CHART_GREY);
}

}  // namespace app
