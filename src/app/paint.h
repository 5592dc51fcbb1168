#pragma once
// The canvas paint pipeline: a cached static layer (background, chart, committed drawings)
// reused until one of its inputs changes, with the layers that follow the pointer painted
// over a copy of it every frame.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "app/canvas_damage.h"
#include "app/tool_state.h"
#include "app/tools/candle.h"
#include "app/tools/freehand.h"
#include "app/tools/gesture.h"
#include "app/tools/stamps.h"
#include "app/tools/text_editor.h"
#include "base/geometry.h"
#include "base/rgba.h"
#include "base/time.h"
#include "model/annotation.h"
#include "model/template_json.h"
#include "model/tool_mode.h"
#include "render/raster/pixmap.h"
#include "render/raster/raster.h"

namespace render {
class TextRenderer;
}

namespace app {

// The chart part of the static layer's key. NeverRendered only exists before the first
// render, so the first frame always renders.
enum class ChartKeyState : uint8_t { NeverRendered = 0, None = 1, Drawn = 2 };

struct ChartKey {
    ChartKeyState state = ChartKeyState::NeverRendered;
    uint64_t hash = 0;  // of every input of the chart; 0 unless Drawn
    friend constexpr bool operator==(ChartKey, ChartKey) = default;
};

// Everything the static layer is drawn from.
struct StaticLayerKey {
    int32_t width = 0;
    int32_t height = 0;
    uint64_t revision = 0;
    bool tool_active = false;  // any tool but Mouse
    float scale = 1;
    bool board_on = false;
    base::Rgba board_colour;  // only compared while the board is on
    bool numbering = false;
    ChartKey chart;
    friend bool operator==(const StaticLayerKey& a, const StaticLayerKey& b);
};

// The coverage of drawn strokes as they were last rasterised, so that a full render after an
// undo, a delete or a move composites the strokes that did not change instead of
// rasterising them again. Entries of annotations that a full render no longer draws are
// dropped; past max_bytes new strokes are drawn directly without being kept.
struct MaskCache {
    struct Entry {
        uint64_t key = 0;  // of everything the coverage depends on (not the colour)
        render::CoverageMask mask;
        bool seen = false;  // drawn by the render in progress
    };
    std::unordered_map<uint64_t, Entry> entries;  // by annotation id
    size_t bytes = 0;
    size_t max_bytes = size_t(64) << 20;
    uint64_t hits = 0;    // strokes composited from a kept coverage
    uint64_t misses = 0;  // strokes rasterised
};

// The settings the live layers of the last frame were painted with: when one changes, all
// of those layers may look different, wherever they are.
struct LiveLayersKey {
    base::Rgba ink{};
    uint64_t width_index = 0;
    model::ToolMode tool = model::ToolMode::Mouse;
    float scale = 0;
    friend bool operator==(const LiveLayersKey&, const LiveLayersKey&) = default;
};

// The key of the live layers painted from these inputs.
LiveLayersKey live_layers_key(const struct CanvasPaintInputs& in);

// The template chosen for pasting, rendered at full size, kept until another is chosen.
struct PastePreviewCache {
    std::optional<uint64_t> id;  // the template the pixmap shows
    render::Pixmap pixmap;
};

// The static layer and the key it was rendered for. When the only change since is new
// annotations at the end of the list, they are drawn over the layer instead of rendering
// it again; drawn and drawn_hash tell which annotations the layer already holds.
struct CanvasCache {
    render::Pixmap layer;
    StaticLayerKey key;
    size_t drawn = 0;         // the first `drawn` annotations of the list are in the layer
    uint64_t drawn_hash = 0;  // of those annotations' content
    uint64_t renders = 0;     // full renders of the layer (for tests and diagnostics)
    uint64_t appends = 0;     // updates that only drew appended annotations
    uint64_t chart_updates = 0;  // updates that drew only the chart's area again
    base::RectI chart_bounds;    // the pixels the chart in the layer covers; empty without one
    MaskCache masks;
    LiveLayersKey live;       // what the live layers of the last frame were painted with
    PastePreviewCache paste_preview;
    base::RectI live_bounds;  // where the live items of the last frame were painted
};

// What one canvas frame is painted from. The App builds it; later tools add their fields.
struct CanvasPaintInputs {
    const model::AnnotationDocument& doc;
    model::ToolMode tool = model::ToolMode::Mouse;
    float scale = 1;
    bool board_on = false;
    base::Rgba board_colour{255, 255, 255, 255};
    bool numbering = false;
    // Hash of the Replay chart's inputs; none when no chart is drawn.
    std::optional<uint64_t> chart_hash{};
    // Draws the chart into the static layer; called only when chart_hash is set, with the
    // layer clipped to chart_area: nothing of the chart shows outside it.
    std::function<void(render::PixmapView)> draw_chart{};
    base::RectF chart_area{};
    // The ids of the drawings anchored to the chart: painted inside chart_area only, as
    // the chart itself. None (or no chart) clips nothing.
    const std::unordered_set<uint64_t>* on_chart = nullptr;
    const Gesture& gesture;
    const FreehandState& freehand;
    // Current style, for the gesture preview.
    base::Rgba ink{255, 45, 166, 255};
    uint64_t width_index = 1;
    // The pointer over the canvas, none when it is elsewhere.
    std::optional<base::Point> pointer{};
    base::Instant now{};
    // Draws annotation texts and labels; none draws no text.
    const render::TextRenderer* text = nullptr;
    // What a click of the Stamps tool places, and the number a numerator would show.
    StampStyle stamp{};
    uint32_t next_number = 1;
    // Where the magnet's indicator shows; none while it does not.
    std::optional<base::Point> magnet_point{};
    // The text being typed; none while no editor is open.
    const TextEditor* editor = nullptr;
    // The candle a click would start (candle tool, Idle, pointer over the canvas).
    std::optional<CandlePlan> candle_preview{};
    bool gap_armed = false;
    // Selection boxes of the Select tool.
    std::optional<base::RectF> selected_block_box{};
    std::optional<base::RectF> selected_text_box{};
    // The trade annotation whose end handles show (hovered, moved or dragged by a handle).
    std::optional<uint64_t> handles_of{};
    // The template the paste tool places, drawn half transparent centred on the pointer
    // (with the paste tool only); none while no template is chosen.
    const model::Template* paste_template = nullptr;
    // The laser (drawn with the Laser tool only).
    bool laser_active = false;
    base::Point laser_position{};
    std::span<const LaserPoint> laser_trail{};
};

// The key the static layer must have for these inputs and this frame size.
StaticLayerKey static_layer_key(const CanvasPaintInputs& in, int32_t width, int32_t height);

// Paints one whole frame of the canvas into frame.
void paint_canvas(CanvasCache& cache, const CanvasPaintInputs& in, render::PixmapView frame);

// Paints again only the pixels of frame inside the damage, given that frame holds the last
// frame painted and everything that changed since lies inside it: the static layer is
// copied there and the live layers drawn clipped to it, so those pixels get exactly the
// values a whole paint would give, and no other pixel is touched. The damage is the
// reported rectangle, with the drawings appended to the document since, with the chart's
// old and new areas when only the chart changed, and with the live items' old and new
// boxes when they may have changed. When the static layer must be drawn anew for another
// reason than a change of the chart or changes of the document reported in the damage,
// the whole frame is painted. Returns the rectangle painted (empty: nothing).
base::RectI paint_canvas_damage(CanvasCache& cache, const CanvasPaintInputs& in, render::PixmapView frame,
                                const CanvasDamage& damage);

// The box the live items (everything painted over the static layer except the stroke being
// drawn, vanishing ink and the laser, which report their own damage) cover on a canvas of
// width × height; empty when none shows.
base::RectF live_items_bounds(const CanvasPaintInputs& in, int32_t width, int32_t height);

// Paints one annotation by its kind (static layer and templates).
void draw_annotation(render::PixmapView target, const model::Annotation& a, float s,
                     const render::TextRenderer* text);

// A transparent pixmap of the template's size (each side clamped to 1..4096, rounded up)
// with the items drawn in order.
render::Pixmap render_template(float width, float height, std::span<const model::Annotation> items, float s,
                               const render::TextRenderer* text);
render::Pixmap render_template(const model::Template& t, float s, const render::TextRenderer* text);
// The side render_template gives a template's width or height: clamped to 1..4096, rounded up.
int32_t template_pixmap_side(float v);
// Where the paste preview of a template of this size shows with the pointer at p: its
// pixmap centred on p, at whole pixels.
base::RectI paste_preview_rect(float width, float height, base::Point p);

// The round handle of selections and trade ends, centred on c.
void draw_handle(render::PixmapView target, base::Point c, float s);

}  // namespace app
