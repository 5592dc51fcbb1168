#pragma once
// The look of the Replay chart: frame, price grid and labels, candles of the
// visible bars, candle numbers, the current-price line with its tag and bar
// countdown, the header with the results, the replayed date and time, and the
// two corner buttons. Drawn in one pass into the canvas's cached layer.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/bot/bot_state.h"
#include "app/replay/chart_view.h"
#include "base/geometry.h"
#include "base/rgba.h"
#include "app/replay/chart_view.h"
#include "model/orders.h"
#include "model/tape.h"
#include "render/raster/pixmap.h"

namespace render {
class TextRenderer;
}

namespace app {

struct ReplayState;

inline constexpr base::Rgba CHART_BACKGROUND{0x13, 0x17, 0x22, 255};
inline constexpr base::Rgba CHART_OUTLINE{0x2A, 0x2E, 0x39, 255};
inline constexpr base::Rgba CHART_GREY{0xB2, 0xB5, 0xBE, 255};
inline constexpr base::Rgba CHART_GREEN{0x16, 0xA3, 0x4A, 255};
inline constexpr base::Rgba CHART_RED{0xDC, 0x26, 0x26, 255};

// The maximize/restore and close squares at the chart's top-right corner.
struct ChartCorner {
    base::RectF maximize;
    base::RectF close;
};
ChartCorner chart_corner_buttons(const base::RectF& chart_rect, float scale);

inline constexpr base::Rgba CHART_BLUE{0x25, 0x63, 0xEB, 255};

// A level being placed, previewed at the pointer: which level and at what price.
struct PricePreview {
    model::orders::Level level = model::orders::Level::Stop;
    double price = 0;
    friend bool operator==(const PricePreview&, const PricePreview&) = default;
};

struct ChartPaintOptions {
    float scale = 1;
    bool numbering = true;   // candle numbers under the bars
    std::string bot_status;  // appended to the header; empty while the bot is off
    std::span<const BotTrade> bot_trades;   // the bot's entries, drawn as boxes over their bars
    std::span<const BotTrade> ai_refusals;  // the signals the AI refused, drawn in grey
    std::optional<PricePreview> preview;  // a stop or target being placed
    // The bot's average at each visible bar from the first (none where it has no value);
    // empty when it is not drawn.
    std::vector<std::optional<double>> average;
    bool tags_right = false;  // the position's price tags on the plot's right side (the ticket covers the left)
};

inline constexpr base::Rgba CHART_AVERAGE{0xF5, 0x9E, 0x0B, 255};
inline constexpr const char* CHART_AVERAGE_LABEL = "média 20";

inline constexpr base::Rgba CHART_REFUSAL{0x9A, 0x9E, 0xA8, 255};

// The box of a bot entry or refusal: from its reference bar to its signal bar,
// over its zone, cut at the plot's edges; none when nothing of it is on screen.
std::optional<base::RectF> signal_box(const ReplayState& replay, const PlotRect& plot, const BotTrade& trade);

// "COMPRA", "VENDA" or "RECUSADO", with "  ·  {note}" when there is a note.
std::string signal_label(const BotTrade& trade, bool refused);

// A price tag on the chart: a dashed line across the plot with its label at
// the left, at the price's y clamped to the plot.
struct PriceTag {
    std::string text;
    float y = 0;
    base::Rgba colour;
};
// The tags of the position, in paint order: the entry ("C 2 @ 187.035" in
// blue), the stop ("STOP …" in red), the target ("ALVO …" in green) and the
// preview ("STOP 186.900  ·  −40 pts (−R$ 8,00)", translucent).
std::vector<PriceTag> price_tags(const ReplayState& replay, const PlotRect& plot,
                                 const std::optional<PricePreview>& preview);

// A triangle beside the candle body of a fill: its apex at (x, y), pointing up
// for a buy and down for a sell.
struct ExecutionMarker {
    float x = 0;
    float y = 0;
    bool up = true;
};
// The markers of the fills whose bars are on screen.
std::vector<ExecutionMarker> execution_markers(const ReplayState& replay, const PlotRect& plot, float scale);

// The current price's tag beside the plot, 18 × scale high, and the bar countdown
// 2 × scale under it (16 × scale high): centred on the price's height, moved so
// that both stay within the plot's height.
struct CurrentPriceBoxes {
    base::RectF tag;
    std::optional<base::RectF> countdown;
};
CurrentPriceBoxes current_price_boxes(const PlotRect& plot, float price_y, float width, bool countdown, float scale);

void paint_chart(render::PixmapView target, const ReplayState& replay, const ChartPaintOptions& options,
                 const render::TextRenderer& text);

}  // namespace app
