#pragma once
// The hand-drawn candle tool: where the next candle goes (its block, its open), the drag that
// pulls it open, blocks as a whole (ids, box, width) and the painting of candles, their
// numbers and the preview of the next one. draw_candle takes a bare record so that any chart
// can paint its candles the same way. On the App side the tool owns its pointer handling,
// which block the next candle joins (ToolState::candle_block, written here only) and the
// commands of the block panels: the Trade flyout's block mode and a block's own flyout.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// Which block the next candle joins.
enum class BlockMode : uint8_t {
    Last = 0,      // the block of the last candle in the list
    Continue = 1,  // the block `series`
    New = 2,       // a new block where the user clicks
};

// Which block the candle tool's next candle joins.
struct CandleBlockState {
    BlockMode mode = BlockMode::Last;
    uint32_t series = 0;  // meaningful with Continue
};

// The eight candle width presets in design pixels (index clamped to 7).
inline constexpr float CANDLE_WIDTHS[8] = {6, 9, 12, 16, 21, 27, 34, 42};
inline constexpr uint64_t DEFAULT_CANDLE_WIDTH = 3;
float candle_body(uint64_t width_index, float s);
// The preset whose width is nearest to body / s; the lower one on a tie.
uint64_t nearest_candle_width(float body, float s);

// The candle a press at p would start, and the close of the candle it continues (none when
// it starts a new block).
struct CandlePlan {
    model::Candle candle;
    std::optional<float> reference_close;
};
CandlePlan make_candle(const model::AnnotationDocument& doc, CandleBlockState state, base::Point p, bool shift,
                       bool gap_armed, float body);

// The candle rectangle a Ctrl+click tests: x ± body / 2, high down to high + max(low − high, 1).
base::RectF candle_rect(const model::Candle& c);
// The block of the topmost candle whose rectangle holds p or lies within tolerance of it.
std::optional<uint32_t> candle_block_at(const model::AnnotationDocument& doc, base::Point p, float tolerance);

// The ids of every candle of a block, in list order.
std::vector<uint64_t> block_ids(const model::AnnotationDocument& doc, uint32_t series);
// The union of the boxes of a block's candles; none when the block has no candle.
std::optional<base::RectF> block_box(const model::AnnotationDocument& doc, uint32_t series);
// The width preset of a block: the one nearest to its first candle's body; none for an
// empty block.
std::optional<uint64_t> block_width_preset(const model::AnnotationDocument& doc, uint32_t series, float s);

// The drag: the close follows the pointer's vertical travel since the press, the wick
// grows to the extremes reached. x and open never change.
void candle_drag(gesture::Candle& g, float pointer_y);

// Each annotation's number within its block (blocks by series, candles left to right; equal
// x keeps list order); 0 for annotations that are not candles.
std::vector<uint32_t> candle_numbers(std::span<const model::Annotation> list);

// Paints one candle: wick and body in green (rising), red (falling) or grey (open = close).
void draw_candle(render::PixmapView target, const model::Candle& c);
// The numbers of the candles within their blocks, left to right, under each candle.
void draw_candle_numbers(render::PixmapView target, std::span<const model::Annotation> list, float s,
                         const render::TextRenderer& text);
// The dashed line where the next candle would open; with the gap armed it turns yellow and
// a vertical line shows the jump from the previous close.
void draw_candle_preview(render::PixmapView target, const CandlePlan& plan, bool gap_armed, float s);

// ---- the tool in the App ----

// Whether the active tool is the candle tool (the Trade tool with its Candle instrument).
bool candle_tool_active(const App& app);
// A pointer event on the canvas for the candle tool: a press starts the next candle (Shift:
// a new block; Ctrl: continue the block under the pointer instead), a drag pulls it open,
// the release commits it.
void candle_pointer(App& app, const platform::Event& e);
// Commits the candle being pulled open as its release would; false for any other gesture.
bool release_candle(App& app);

// Chooses the candle tool (the Trade tool with its Candle instrument).
void choose_candle_tool(App& app);
// The Trade flyout's block items: "Novo bloco de candles" (new_block) starts a block where
// the next click is, "Continuar o bloco" goes on with the last block drawn. Both choose
// the candle tool.
void choose_block_mode(App& app, bool new_block);
// Whether the candle tool's next candle starts a block (the Trade flyout shows it).
bool next_candle_starts_block(const App& app);
// A block's own flyout: continue it with its width, delete it in one step, or give every
// candle of it a width preset in one step.
void continue_this_block(App& app, uint32_t series);
void delete_block(App& app, uint32_t series);
void set_block_width(App& app, uint32_t series, uint64_t width_index);

}  // namespace app
