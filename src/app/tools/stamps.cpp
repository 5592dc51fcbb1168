/*
 * Places stamps from the pointer. A press stores a gesture::Stamp holding the position, moves
 * update it, and the release turns it into a model::Stamp annotation at the last position, setting
 * the gesture back to Idle. A Number stamp takes its number from the document at release time. The
 * half-opacity preview is drawn through a thread-local scratch pixmap sized by preview_size, and
 * stamp_paint_bounds uses the same size, so the damaged region covers the preview. The App-level
 * functions read the style from the settings and mark the live layers and the toolbar for
 * repainting.
 */
#include "app/tools/stamps.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "render/raster/raster.h"
#include "ui/stamp_paint.h"

namespace app {

// Every annotation is scanned and only Stamp kinds count, so a document without stamps gives 1.
// For example, stamps numbered 2 and 7 give 8.
uint32_t next_stamp_number(const model::AnnotationDocument& doc) {
    uint32_t largest = 0;
    for (const model::Annotation& a : doc.annotations)
        if (const auto* s = std::get_if<model::Stamp>(&a.kind)) largest = std::max(largest, s->number);
    // A number that cannot grow stays where it is rather than wrapping round to 0.
    return largest == UINT32_MAX ? largest : largest + 1;
}

void stamp_press(Gesture& gesture, base::Point p) { gesture = gesture::Stamp{p}; }

bool stamp_move(Gesture& gesture, base::Point p) {
    auto* g = std::get_if<gesture::Stamp>(&gesture);
    if (!g) return false;
    g->position = p;
    return true;
}

bool stamp_release(Gesture& gesture, model::AnnotationDocument& doc, const StampStyle& style,
                   const render::TextRenderer* text) {
    auto* g = std::get_if<gesture::Stamp>(&gesture);
    if (!g) return false;
    // The position is copied out before the gesture is reset: g points into the variant, and the
    // next assignment destroys it.
    const base::Point at = g->position;
    gesture = gesture::Idle{};
    // Only Number stamps use up a number; every other kind stores 0, which never raises
    // next_stamp_number.
    const uint32_t number = style.kind == model::StampKind::Number ? next_stamp_number(doc) : 0;
    model::add(doc, model::Stamp{style.kind, at, style.size, number, ui::stamp_half(style.kind, style.size, text)},
               style.colour, 0);
    return true;
}

namespace {

// The preview's pixmap: the stamp's box rounded up with two pixels on each side.
struct PreviewSize {
    int32_t width, height;
};

PreviewSize preview_size(const StampStyle& style, const render::TextRenderer* text) {
    const base::Point half = ui::stamp_half(style.kind, style.size, text);
    auto side = [](float half_extent) {
        // Example: a half extent of 10.3 gives ceil(20.6) + 4 = 25. A NaN fails both comparisons
        // and gives 0, as does a side over 8192, and a 0 side makes draw_stamp_preview skip.
        const float v = std::ceil(2 * half_extent) + 4;
        return v >= 1 && v <= 8192 ? int32_t(v) : 0;
    };
    return {side(half.x), side(half.y)};
}

}  // namespace

base::RectF stamp_paint_bounds(const StampStyle& style, base::Point at, const render::TextRenderer* text) {
    const PreviewSize sz = preview_size(style, text);
    // The box reaches 2 more pixels past the pixmap on each side, enough to cover the rounding in
    // draw_stamp_preview. Example: at.x = 100.7 and width 25 put the preview at lround(88.2) =
    // 88..113, inside 85.5..114.5.
    return {std::floor(at.x) - float(sz.width) / 2 - 2, std::floor(at.y) - float(sz.height) / 2 - 2,
            float(sz.width) + 4, float(sz.height) + 4};
}

void draw_stamp_preview(render::PixmapView target, const StampStyle& style, uint32_t number, base::Point pointer,
                        const render::TextRenderer* text) {
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return;
    const PreviewSize sz = preview_size(style, text);
    if (sz.width == 0 || sz.height == 0) return;
    // Kept between frames: the preview is drawn on every pointer move.
    thread_local render::Pixmap art;
    // The pixmap is reallocated only when the size changes. The fill clears the previous frame's
    // stamp.
    if (art.width() != sz.width || art.height() != sz.height) art.resize(sz.width, sz.height);
    art.fill(0);
    const float cx = float(sz.width) / 2, cy = float(sz.height) / 2;
    ui::draw_stamp(art.view(), style.kind, {cx, cy}, style.size, number, style.colour, text);
    // The top-left corner is rounded to whole pixels so the stamp's centre sits on the pointer.
    const int32_t x = int32_t(std::lround(pointer.x - cx));
    const int32_t y = int32_t(std::lround(pointer.y - cy));
    render::draw_pixmap(target, art.view(), x, y, 0.5f);
}

// ---- the tool in the App ----

StampStyle current_stamp_style(const App& app) {
    return {app.settings.stamp, model::stamp_size(app.settings.stamp_size_index, app.scale), app.settings.ink};
}

bool release_stamp(App& app) {
    // Without a held stamp nothing is repainted and false tells the caller the gesture was not
    // ours.
    if (!stamp_release(app.tools.gesture, app.document, current_stamp_style(app), &app.text)) return false;
    // The preview goes; the painter finds the appended stamp.
    damage_live_layers(app);
    app.dirty.toolbar = true;
    return true;
}

void stamps_pointer(App& app, const platform::Event& e) {
    auto& t = app.tools;
    switch (e.phase) {
        // A press replaces whatever gesture was in progress. A move with no stamp held leaves the
        // gesture alone, but the repaint below still runs for the hover preview.
        case platform::PointerPhase::Press: stamp_press(t.gesture, e.client); break;
        case platform::PointerPhase::Move: stamp_move(t.gesture, e.client); break;
        case platform::PointerPhase::Release: release_stamp(app); break;
    }
    // The held stamp or the hover preview follows the pointer.
    damage_live_layers(app);
}

}  // namespace app
