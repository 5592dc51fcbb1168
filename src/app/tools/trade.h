#pragma once
// The trading instruments: on the App side the Trade tool's pointer handling (an instrument
// dragged out, or one already drawn picked up by a handle or its body); the 45° lock of rays,
// picking an end handle or a body, and the painting of the six tools with their labels and
// handles. The Candle instrument is the candle tool (app/tools/candle).

#include <cstdint>
#include <optional>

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

// A pointer event on the canvas for the Trade tool with an instrument other than the candle.
void trade_pointer(App& app, const platform::Event& e);
// Commits the instrument being dragged out as its release would; false for any other gesture.
bool release_trade(App& app);

// What of a trade annotation the pointer is over.
enum class TradePart : uint8_t { StartHandle = 0, EndHandle = 1, Body = 2 };

struct TradeTarget {
    uint64_t id = 0;
    TradePart part = TradePart::Body;
    friend constexpr bool operator==(TradeTarget, TradeTarget) = default;
};

// Whether a trade tool has draggable end handles (the two full lines have none).
bool has_end_handles(model::TradeTool tool);

// p moved around a so that the direction a → p is a multiple of 45°, at the same distance.
base::Point lock45(base::Point a, base::Point p);

// End handles (within 9 × s, newest annotation first) before bodies (tolerance 6 × s).
std::optional<TradeTarget> pick_trade(const model::AnnotationDocument& doc, base::Point p, float s);

// Where a ray from start through end leaves a surface of width × height (at least end).
base::Point ray_end(base::Point start, base::Point end, float width, float height);

// Paints one instrument; labels need the text renderer (none draws no labels).
void draw_trade(render::PixmapView target, model::TradeTool tool, base::Point start, base::Point end,
                base::Rgba colour, float w, float s, const render::TextRenderer* text);
// The two round handles at start and end.
void draw_trade_handles(render::PixmapView target, const model::Trade& trade, float s);

}  // namespace app
