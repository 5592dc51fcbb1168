#pragma once
// The option flyouts: the item catalogue (38 kinds with their payloads, labels and the rule
// that marks each selected), the grid layout of every flyout kind, where the flyout window
// goes beside the toolbar or beside a candle block, hit-testing with the scrolled Templates
// list, and the painting of the panel and of each item. Plain records in and out: the
// program's state reaches this module as a FlyoutState.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/rgba.h"
#include "model/annotation.h"
#include "model/tool_mode.h"
#include "render/raster/pixmap.h"
#include "ui/toolbar.h"

namespace render {
class TextRenderer;
}

namespace ui {

// What a flyout cell stands for (one byte each).
enum class FlyoutItemKind : uint8_t {
    DrawTool = 0,
    LineWidth = 1,
    TradeToolChoice = 2,
    BlockMode = 3,
    NumberCandles = 4,
    ContinueThisBlock = 5,
    SaveBlockAsTemplate = 6,
    DeleteBlock = 7,
    GoToDate = 8,
    StepBack = 9,
    PlayPause = 10,
    StepForward = 11,
    Speed = 12,
    ChartArea = 13,
    EndReplay = 14,
    TimeFrame = 15,
    DayStep = 16,
    Scroll = 17,
    Zoom = 18,
    BackToCurrent = 19,
    PointValue = 20,
    NumberDayCandles = 21,
    MonthStep = 22,
    CalendarDay = 23,
    BotToggle = 24,
    ObserveToggle = 25,
    BotTarget = 26,
    BotStop = 27,
    CandleWidth = 28,
    StampChoice = 29,
    StampSize = 30,
    TextSize = 31,
    ColorSwatch = 32,
    BoardOption = 33,
    BoardCustom = 34,
    NewTemplate = 35,
    TemplateThumb = 36,
    TemplateDelete = 37,
    OpenCandleFile = 38,
    CandleSource = 39,
    CandleSourceDelete = 40,
    BotResults = 41,
    ClassResults = 42,
    BotAverage = 43,
};
inline constexpr uint8_t FLYOUT_ITEM_KIND_COUNT = 44;

// Block modes of the candle tool as the BlockMode item carries them.
inline constexpr uint8_t BLOCK_CONTINUE = 0;
inline constexpr uint8_t BLOCK_NEW = 2;

// One cell of a flyout: its kind and a small payload. Which payload field a kind uses:
//   e0, e1, e2 — enum bytes: DrawTool (e0 = 0 pen / 1 shape, e1 = pen kind or shape form,
//                e2 = fill), TradeToolChoice and StampChoice (e0), BlockMode (e0), the
//                direction of DayStep, Scroll, Zoom and MonthStep (e0), BoardOption (e0 =
//                colour present);
//   value      — an index (widths, sizes, speeds, time frames, targets, stops), a packed
//                colour (ColorSwatch, BoardOption), a template id, a calendar day number.
// Two items are the same cell when kind and payload are equal.
struct FlyoutItem {
    FlyoutItemKind kind = FlyoutItemKind::DrawTool;
    uint8_t e0 = 0;
    uint8_t e1 = 0;
    uint8_t e2 = 0;
    uint64_t value = 0;
    friend constexpr bool operator==(const FlyoutItem&, const FlyoutItem&) = default;

    static constexpr FlyoutItem plain(FlyoutItemKind k) { return {k, 0, 0, 0, 0}; }
    static constexpr FlyoutItem index(FlyoutItemKind k, uint64_t i) { return {k, 0, 0, 0, i}; }
    static constexpr FlyoutItem direction(FlyoutItemKind k, uint8_t d) { return {k, d, 0, 0, 0}; }
    static constexpr FlyoutItem pen(model::PenKind p) { return {FlyoutItemKind::DrawTool, 0, uint8_t(p), 0, 0}; }
    static constexpr FlyoutItem shape(model::ShapeKind s) {
        return {FlyoutItemKind::DrawTool, 1, uint8_t(s.form), uint8_t(s.fill), 0};
    }
    static constexpr FlyoutItem trade_tool(model::TradeTool t) {
        return {FlyoutItemKind::TradeToolChoice, uint8_t(t), 0, 0, 0};
    }
    static constexpr FlyoutItem block_mode(uint8_t mode) { return {FlyoutItemKind::BlockMode, mode, 0, 0, 0}; }
    static constexpr FlyoutItem stamp(model::StampKind k) {
        return {FlyoutItemKind::StampChoice, uint8_t(k), 0, 0, 0};
    }
    static constexpr FlyoutItem swatch(base::Rgba c) { return {FlyoutItemKind::ColorSwatch, 0, 0, 0, c.packed()}; }
    static constexpr FlyoutItem board(std::optional<base::Rgba> c) {
        return {FlyoutItemKind::BoardOption, uint8_t(c ? 1 : 0), 0, 0, c ? c->packed() : 0};
    }
    static constexpr FlyoutItem template_item(FlyoutItemKind k, uint64_t id) { return {k, 0, 0, 0, id}; }
};
static_assert(sizeof(FlyoutItem) == 16);

// The payload read back: the shape of a DrawTool item (none for a pen), its pen, and the
// colour of a swatch or board option (none for "Transparente").
std::optional<model::ShapeKind> item_shape(const FlyoutItem& item);
model::PenKind item_pen(const FlyoutItem& item);
std::optional<base::Rgba> item_colour(const FlyoutItem& item);

// What the flyouts read from the program to lay out, mark and paint their items.
struct FlyoutState {
    model::ToolMode tool = model::ToolMode::Mouse;
    std::optional<model::ShapeKind> shape;  // the drawing tool: a shape, or none for the pen
    model::PenKind pen = model::PenKind::Pen;
    uint64_t width_index = 1;
    model::TradeTool trade_tool = model::TradeTool::Candle;
    bool new_block = false;                         // the candle tool's next candle starts a block
    bool candle_numbering = false;
    uint64_t candle_width_index = 3;
    std::optional<uint64_t> block_width_index;      // the open CandleBlock flyout's block
    bool template_cutting = false;                  // the region mode of a template cut
    model::StampKind stamp = model::StampKind::Buy;
    uint64_t stamp_size_index = 1;
    uint32_t next_number = 1;                       // what the next Numerador stamp shows
    uint64_t text_size_index = 1;
    base::Rgba ink{255, 45, 166, 255};
    std::optional<base::Rgba> board;                // the board shown, none when off
    std::optional<base::Rgba> board_custom;         // last colour confirmed in the dialog
    bool replay_loaded = false;
    bool playing = false;
    uint8_t speed_index = 3;
    uint8_t time_frame = 0;
    uint8_t time_frames_allowed = 0x0F;             // bit i: time frame i can be shown
    bool number_day_candles = false;
    std::string replay_status;                      // first title of the Replay flyout
    bool bot_on = false;
    bool observe_on = false;
    uint8_t bot_target = 0;
    uint8_t bot_stop = 0;
    std::string bot_status;                         // first title of the Bot flyout
    std::optional<uint8_t> backtest_percent;        // a backtest runs: its share of days done
    bool bot_average = true;                        // the bot's average is drawn on the chart
    std::vector<uint64_t> templates;                // saved template ids, newest first
    std::optional<uint64_t> placing_template;       // armed for pasting, in the paste tool
    std::optional<uint64_t> pending_delete;         // the × clicked once
    std::vector<std::string> sources;               // symbols of the candle sources, the carried tape first
    std::vector<std::string> source_files;          // their file names, parallel ("" for the carried tape)
    std::optional<uint64_t> source_open;            // the open Replay's source
    std::optional<uint64_t> source_pending_delete;  // a source whose × was clicked once
};

// The label shown for an item (none for ink swatches).
std::optional<std::string_view> item_label(const FlyoutItem& item);
// Whether an item is drawn as the current choice.
bool item_selected(const FlyoutItem& item, const FlyoutState& state);
// Whether an item is covered as unavailable (a time frame the data do not allow, a colour
// that would make the ink and the board the same).
bool item_unavailable(const FlyoutItem& item, const FlyoutState& state);

// The twelve ink colours and the six board colours offered, in flyout order.
extern const std::array<base::Rgba, 12> INK_PALETTE;
extern const std::array<base::Rgba, 6> BOARD_PALETTE;

// One section title: its text, the left end and baseline.
struct FlyoutTitle {
    std::string text;
    float x = 0;
    float y = 0;
};

// One laid-out cell, in content coordinates (the window's own while nothing is scrolled).
struct PlacedItem {
    FlyoutItem item;
    base::RectF rect;
};

// The open flyout at one scale.
struct Flyout {
    FlyoutKind kind = FlyoutKind::Text;
    int64_t param = 0;  // block series (CandleBlock) or shown month (Calendar)
    std::vector<FlyoutTitle> titles;
    std::vector<PlacedItem> items;  // in hit-test order
    uint32_t width = 1;             // window size
    uint32_t height = 1;
    uint32_t content_height = 1;    // all rows; more than height when the list scrolls
    float scroll = 0;               // content pixels above the window's top edge
    float row_step = 0;             // one grid row with its gap (a wheel notch scrolls this)
    float scale = 1;
};

// Lays a flyout out (margins, section titles and the grid of each section).
Flyout build_flyout(FlyoutKind kind, float scale, const FlyoutState& state, int64_t param = 0);

// Keeps a flyout within max_height pixels; a taller one scrolls (the Templates list grows
// with every saved template and would otherwise run off the monitor).
void limit_flyout_height(Flyout& flyout, int32_t max_height);
// Scrolls by whole rows (positive steps move down the list); false when nothing moved.
bool scroll_flyout(Flyout& flyout, int32_t steps);

// The item under a point of the window (first in hit-test order), none over no item.
std::optional<size_t> flyout_hit(const Flyout& flyout, base::Point point);

// The toolbar button a flyout opens beside.
ToolbarButton flyout_anchor(FlyoutKind kind);

// The flyout window beside the toolbar (screen pixels): the anchor button's rectangle in
// toolbar coordinates (none when it is not on the bar), the toolbar's window rectangle and
// orientation, the monitor.
base::RectI place_flyout(int32_t width, int32_t height, std::optional<base::RectF> anchor, const base::RectI& toolbar,
                         ToolbarOrientation orientation, const base::RectI& monitor, float scale);
// The CandleBlock flyout beside its block (box in monitor coordinates).
base::RectI place_block_flyout(int32_t width, int32_t height, const base::RectF& block_box,
                               const base::RectI& monitor, float scale);

// A template's thumbnail for the Templates flyout (none yet: the cell shows its frame).
struct TemplateThumbnail {
    uint64_t id = 0;
    render::ConstPixmapView pixels;
};

// Everything painting needs besides the layout.
struct FlyoutPaintInputs {
    const FlyoutState& state;
    std::optional<FlyoutItem> hovered;
    const render::TextRenderer* text = nullptr;
    std::span<const TemplateThumbnail> thumbnails{};
};

// Paints one cell (its background, look and state) at rect.
void paint_item(render::PixmapView pixmap, const FlyoutItem& item, const base::RectF& rect, bool selected,
                bool hovered, const FlyoutPaintInputs& in, float scale);
// Paints the whole flyout into a pixmap of its window size (cleared first).
void paint_flyout(render::PixmapView pixmap, const Flyout& flyout, const FlyoutPaintInputs& in);

// The text a title shows as painted, with its colour: the hovered item's label, the
// status lines of the Replay and Bot flyouts, the armed template deletion.
struct TitleText {
    std::string text;
    base::Rgba colour;
};
TitleText title_text(const Flyout& flyout, size_t title, const FlyoutState& state,
                     std::optional<FlyoutItem> hovered);

}  // namespace ui
