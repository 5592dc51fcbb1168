#pragma once
// The Stamps tool: a press takes the stamp under the pointer, it can be dragged into place
// and the release leaves it; the numerator counts on from the largest number drawn (the
// Numerador cell of the Stamps flyout shows the same number).

#include <cstdint>

#include "app/tools/gesture.h"
#include "base/geometry.h"
#include "base/rgba.h"
#include "model/annotation.h"
#include "render/raster/pixmap.h"

namespace render {
class TextRenderer;
}
namespace platform {
struct Event;
}

namespace app {

struct App;

// What a click of the Stamps tool places.
struct StampStyle {
    model::StampKind kind = model::StampKind::Buy;
    float size = 32;  // nominal size in surface pixels
    base::Rgba colour;
};

// The stamp a click of the Stamps tool places.
StampStyle current_stamp_style(const App& app);
// A pointer event on the canvas for the Stamps tool.
void stamps_pointer(App& app, const platform::Event& e);
// Leaves the held stamp as its release would; false for any other gesture.
bool release_stamp(App& app);

// One more than the largest number of any stamp in the document (1 when there is none).
uint32_t next_stamp_number(const model::AnnotationDocument& doc);

void stamp_press(Gesture& gesture, base::Point p);
// The held stamp follows the pointer; false when no stamp is held.
bool stamp_move(Gesture& gesture, base::Point p);
// Leaves the held stamp where it is, as one undo step (every release places one). False
// (gesture untouched) when no stamp was held.
bool stamp_release(Gesture& gesture, model::AnnotationDocument& doc, const StampStyle& style,
                   const render::TextRenderer* text);

// The box the stamp a click at `at` would place covers, whole pixels, with a margin for
// anti-aliasing.
base::RectF stamp_paint_bounds(const StampStyle& style, base::Point at, const render::TextRenderer* text);

// The stamp a click would place, at half opacity, centred on the pointer at a whole-pixel
// position (so it does not shimmer as the pointer moves by fractions).
void draw_stamp_preview(render::PixmapView target, const StampStyle& style, uint32_t number, base::Point pointer,
                        const render::TextRenderer* text);

}  // namespace app
