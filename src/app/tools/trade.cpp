/*
 * Paints and edits the trading instruments. pick_trade turns a pointer position into an instrument
 * and the part of it under the pointer. draw_trade sends each tool to small stroke, band and label
 * helpers that paint straight onto the pixmap. trade_pointer carries a gesture::Trade from press
 * to release: the press starts it unless press_on_instrument takes the press, each move sets its
 * end, and the release commits it through commit_trade, which drops drags that are too short.
 * release_trade ends the same gesture when it does not end with a pointer release.
 */
#include "app/tools/trade.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <span>
#include <string>

#include "app/app.h"
#include "app/commands.h"
#include "app/tools/magnet.h"
#include "app/tools/select.h"
#include "app/paint.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"

namespace app {

// Horizontal and vertical lines use a single coordinate of end and span the whole surface, so they
// have no ends to drag.
bool has_end_handles(model::TradeTool tool) {
    switch (tool) {
        case model::TradeTool::Fibonacci:
        case model::TradeTool::FibHalf:
        case model::TradeTool::Ray:
        case model::TradeTool::RiskReward: return true;
        case model::TradeTool::HorizontalLine:
        case model::TradeTool::VerticalLine:
        case model::TradeTool::Candle: return false;
    }
    std::unreachable();
}

// Keeps the length and rounds the angle to the nearest multiple of π/4. Example: a=(0,0), p=(10,4)
// gives a length of about 10.77 and an angle of about 21.8°, which rounds to 0, so the result is
// about (10.77, 0). When p equals a, p comes back unchanged.
base::Point lock45(base::Point a, base::Point p) {
    base::Point d = p - a;
    float len = std::hypot(d.x, d.y);
    if (len == 0) return p;
    constexpr double STEP = std::numbers::pi / 4;
    double angle = std::round(std::atan2(double(d.y), double(d.x)) / STEP) * STEP;
    return {a.x + float(len * std::cos(angle)), a.y + float(len * std::sin(angle))};
}

// There are two passes from the back of the list. The first tests only the handles of tools that
// have them, and the start before the end, so ends that coincide pick the start. Any handle wins
// over any body. The second pass tests every Trade's body through model::hit with the smaller 6 ×
// s tolerance.
std::optional<TradeTarget> pick_trade(const model::AnnotationDocument& doc, base::Point p, float s) {
    const auto& list = doc.annotations;
    for (size_t i = list.size(); i-- > 0;) {
        const auto* t = std::get_if<model::Trade>(&list[i].kind);
        if (!t || !has_end_handles(t->tool)) continue;
        if (base::distance(p, t->start) <= 9 * s) return TradeTarget{list[i].id, TradePart::StartHandle};
        if (base::distance(p, t->end) <= 9 * s) return TradeTarget{list[i].id, TradePart::EndHandle};
    }
    for (size_t i = list.size(); i-- > 0;) {
        if (std::holds_alternative<model::Trade>(list[i].kind) && model::hit(list[i], p, 6 * s))
            return TradeTarget{list[i].id, TradePart::Body};
    }
    return std::nullopt;
}

// t is the smallest line parameter at which the ray reaches an edge. Example: start (100,100), end
// (200,150) on an 800×600 surface gives 7 in x and 10 in y, so t is 7 and the result is (800,
// 450). A zero-length segment has no direction and returns end.
base::Point ray_end(base::Point start, base::Point end, float width, float height) {
    base::Point d = end - start;
    if (d.x == 0 && d.y == 0) return end;
    float t = std::numeric_limits<float>::infinity();
    auto reach = [&](float from, float delta, float far) {
        if (delta > 0) t = std::min(t, (far - from) / delta);
        else if (delta < 0) t = std::min(t, (0 - from) / delta);
    };
    reach(start.x, d.x, width);
    reach(start.y, d.y, height);
    // A start outside the surface gives a negative t; the drawn ray still reaches its end.
    t = std::max(t, 1.0f);
    return start + d * t;
}

namespace {

// Round caps and joins, so short or thick segments end in rounded tips.
render::Stroke line_stroke(float width) {
    render::Stroke s;
    s.width = width;
    s.miter_limit = 4;
    s.cap = render::LineCap::Round;
    s.join = render::LineJoin::Round;
    return s;
}

void segment(render::PixmapView target, base::Point a, base::Point b, const render::Stroke& stroke,
             base::Rgba colour) {
    render::Path path;
    path.move_to(a);
    path.line_to(b);
    render::stroke_path(target, path, stroke, colour);
}

// A band between two ys, at least half a pixel high.
void band(render::PixmapView target, float left, float right, float y0, float y1, base::Rgba colour) {
    float top = std::min(y0, y1);
    float height = std::max(std::max(y0, y1) - top, 0.5f);
    render::Path path;
    path.add_rect({left, top, right - left, height});
    render::fill_path(target, path, colour);
}

// Rounds and clamps, so a factor above 1 cannot wrap past 255. Example: a=200, k=0.75 gives 150.
uint8_t scaled_alpha(uint8_t a, float k) { return uint8_t(std::clamp(std::round(float(a) * k), 0.0f, 255.0f)); }

// The shadow of a label in a line of alpha a.
uint8_t shadow_alpha(uint8_t a) {
    // Maps an alpha of 0–255 onto 0–150, so the shadow fades with a translucent line. Example: 255
    // gives 150, and 128 gives 75.
    return uint8_t(std::round(std::min(float(a) / 255.0f, 1.0f) * 150.0f));
}

// A null renderer draws nothing. The shadow is offset d = max(f/16, 1) down and right and drawn
// before the text. At s=1 the size is 12, d is 1, and the baseline sits 4 above the line.
void label(render::PixmapView target, const render::TextRenderer* text, std::string_view s_text, float x,
           float line_y, float s, base::Rgba colour, uint8_t shadow) {
    if (!text) return;
    float f = 12 * s;
    float d = std::max(f / 16, 1.0f);
    float baseline = line_y - 4 * s;
    text->draw_line(target, s_text, x + d, baseline + d, f, base::Rgba{0, 0, 0, shadow});
    text->draw_line(target, s_text, x, baseline, f, colour);
}

// "61,8%": one decimal, a comma for the point.
std::string level_label(float k) {
    char buf[16];
    // Example: 0.618 prints as "61.8%", and the replace turns it into "61,8%".
    std::snprintf(buf, sizeof buf, "%.1f%%", double(k) * 100.0);
    std::string out(buf);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

void draw_fibonacci(render::PixmapView target, bool half, base::Point start, base::Point end, base::Rgba colour,
                    float w, float s, const render::TextRenderer* text) {
    // Level k is measured from end (k=0) toward start (k=1). The lines run from the leftmost point
    // to the right edge of the surface. The full set shades the band between 0.5 and 0.618 at 20%
    // of the ink alpha.
    static constexpr float FIB[] = {0, 0.382f, 0.5f, 0.618f, 1};
    static constexpr float HALF[] = {0, 0.5f, 1};
    std::span<const float> levels = half ? std::span<const float>(HALF) : std::span<const float>(FIB);
    float left = std::min(start.x, end.x);
    float right = float(target.width);
    auto y = [&](float k) { return end.y + k * (start.y - end.y); };
    if (!half) band(target, left, right, y(0.5f), y(0.618f), colour.with_alpha(scaled_alpha(colour.a, 0.2f)));
    for (float k : levels) {
        // The exact float comparison holds because k is read from the same constant 0.382f. That
        // level is drawn at 75% alpha.
        base::Rgba c = k == 0.382f ? colour.with_alpha(scaled_alpha(colour.a, 0.75f)) : colour;
        // In the half version the 0.5 line is drawn thicker: at least 2.6 × s or 1.1 × w.
        float width = half && k == 0.5f ? std::max(2.6f * s, 1.1f * w) : std::max(1.3f * s, 0.6f * w);
        segment(target, {left, y(k)}, {right, y(k)}, line_stroke(width), c);
        label(target, text, level_label(k), left + 4 * s, y(k), s, c, shadow_alpha(c.a));
    }
}

// end is the stop and start is the entry. Multiples of risk are laid out on the other side of the
// entry. Example: entry 300, stop 320 gives a risk of 20, with 1R at 280, 2R at 260 and 3R at 240.
// The red band covers entry to stop, and the green band covers entry to 2R.
void draw_risk_reward(render::PixmapView target, base::Point start, base::Point end, base::Rgba colour, float w,
                      float s, const render::TextRenderer* text) {
    const base::Rgba red{0xDC, 0x26, 0x26, 255};
    const base::Rgba green{0x16, 0xA3, 0x4A, 255};
    float risk = end.y - start.y;
    float left = std::min(start.x, end.x);
    // The box is at least 140 pixels wide even for a narrow drag.
    float right = std::max(std::max(start.x, end.x), left + 140);
    band(target, left, right, start.y, end.y, red.with_alpha(64));
    band(target, left, right, start.y, start.y - 2 * risk, green.with_alpha(51));
    render::Stroke plain = line_stroke(std::max(1.5f * s, 0.6f * w));
    render::Stroke dashed = plain;
    dashed.dashes = {7 * s, 5 * s};
    struct Line {
        float y;
        base::Rgba colour;
        bool dashed;
        const char* text;
        uint8_t shadow;
    };
    const Line lines[] = {
        {end.y, red, false, "STOP", 150},
        {start.y, colour, false, "ENTRADA", shadow_alpha(colour.a)},
        {start.y - risk, green, false, "1R", 150},
        {start.y - 2 * risk, green, false, "2R", 150},
        {start.y - 3 * risk, green, true, "3R", 150},
    };
    for (const Line& l : lines) {
        segment(target, {left, l.y}, {right, l.y}, l.dashed ? dashed : plain, l.colour);
        label(target, text, l.text, left + 5 * s, l.y, s, l.colour, l.shadow);
    }
}

}  // namespace

// Horizontal lines use only end.y and vertical lines only end.x. A ray also gets a disc of radius
// 2 × s + 1.3 × w at its start.
void draw_trade(render::PixmapView target, model::TradeTool tool, base::Point start, base::Point end,
                base::Rgba colour, float w, float s, const render::TextRenderer* text) {
    const float W = float(target.width), H = float(target.height);
    switch (tool) {
        case model::TradeTool::HorizontalLine: segment(target, {0, end.y}, {W, end.y}, line_stroke(w), colour); return;
        case model::TradeTool::VerticalLine: segment(target, {end.x, 0}, {end.x, H}, line_stroke(w), colour); return;
        case model::TradeTool::Ray: {
            segment(target, start, ray_end(start, end, W, H), line_stroke(w), colour);
            render::Path disc;
            disc.add_circle(start, 2 * s + 1.3f * w);
            render::fill_path(target, disc, colour);
            return;
        }
        case model::TradeTool::Fibonacci: draw_fibonacci(target, false, start, end, colour, w, s, text); return;
        case model::TradeTool::FibHalf: draw_fibonacci(target, true, start, end, colour, w, s, text); return;
        case model::TradeTool::RiskReward: draw_risk_reward(target, start, end, colour, w, s, text); return;
        case model::TradeTool::Candle: return;  // the candle tool draws candles, never a Trade
    }
    std::unreachable();
}

void draw_trade_handles(render::PixmapView target, const model::Trade& trade, float s) {
    if (!has_end_handles(trade.tool)) return;
    draw_handle(target, trade.start, s);
    draw_handle(target, trade.end, s);
}

// ---- the tool in the App ----

namespace {

// Commits the instrument being dragged out; true when a new Fibonacci asks for Select.
bool commit_trade(App& app, const gesture::Trade& g) {
    using model::TradeTool;
    // Full lines need only one point. Every other tool is dropped when the drag is shorter than 3
    // × scale, so a click does not leave a dot.
    bool line = g.tool == TradeTool::HorizontalLine || g.tool == TradeTool::VerticalLine;
    if (!line && base::distance(g.start, g.end) < 3 * app.scale) return false;
    // The instrument takes the current ink and the width preset scaled to the display.
    model::add(app.document, model::Trade{g.tool, g.start, g.end}, app.settings.ink,
               model::preset_width(app.settings.width_index, app.scale));
    app.dirty.toolbar = true;
    // Only Fibonacci and FibHalf ask the caller to switch to Select.
    return g.tool == TradeTool::Fibonacci || g.tool == TradeTool::FibHalf;
}

}  // namespace

// The gesture is copied before Idle is assigned, because g points into the variant that the
// assignment destroys. The commit's request to switch to Select is ignored here.
bool release_trade(App& app) {
    auto* g = std::get_if<gesture::Trade>(&app.tools.gesture);
    if (!g) return false;
    const gesture::Trade done = *g;
    app.tools.gesture = gesture::Idle{};
    commit_trade(app, done);
    // The preview goes; the painter finds the appended instrument.
    damage_live_layers(app);
    app.dirty.toolbar = true;
    return true;
}

void trade_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    base::Point p = e.client;
    switch (e.phase) {
        case platform::PointerPhase::Press:
            // When press_on_instrument returns true, the press belongs to an existing instrument
            // and no new one starts.
            if (press_on_instrument(app, p)) return;
            // Start and end both begin at the snapped press point.
            t.gesture = gesture::Trade{snap(app, p), snap(app, p), app.settings.trade_tool};
            damage_live_layers(app);
            return;
        case platform::PointerPhase::Move:
            if (auto* g = std::get_if<gesture::Trade>(&t.gesture)) {
                // With Shift, a ray's end is locked to 45° around the start instead of snapping.
                g->end = g->tool == model::TradeTool::Ray && e.shift ? lock45(g->start, p) : snap(app, p);
                damage_live_layers(app);
            } else if (!drag_edit(app, p, e.shift) && std::holds_alternative<gesture::Idle>(t.gesture)) {
                update_instrument_hover(app, p);
            }
            return;
        case platform::PointerPhase::Release: {
            bool fibonacci = false;
            if (auto* g = std::get_if<gesture::Trade>(&t.gesture)) {
                // The copy is taken before resetting, because assigning Idle destroys the object g
                // points to.
                gesture::Trade done = *g;
                t.gesture = gesture::Idle{};
                fibonacci = commit_trade(app, done);
                damage_live_layers(app);
            } else {
                release_edit(app);
            }
            // A Fibonacci is usually adjusted right after it is drawn.
            if (fibonacci) select_tool(app, ToolMode::Select);
            return;
        }
    }
}

}  // namespace app
