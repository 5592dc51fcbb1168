#pragma once
// The one state record of the program and the records it is made of. Members are
// grouped by the feature that owns them; everything is changed on the user-interface
// thread only (workers get copies and answer through the channels in workers.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/requests.h"
#include "app/tool_state.h"
#include "app/tools/candle_block.h"
#include "app/workers.h"
#include "base/geometry.h"
#include "base/rgba.h"
#include "base/time.h"
#include "model/annotation.h"
#include "model/tool_mode.h"
#include "platform/shell.h"
#include "render/text/text_renderer.h"
#include "ui/flyout.h"
#include "ui/toolbar.h"

namespace app {

using model::ToolMode;
using ui::FlyoutKind;
using ui::NO_BUTTON;
using ui::ToolbarButton;

// Which windows must be painted again before they are pushed.
struct DirtyFlags {
    bool toolbar = true;
    bool panel = true;
    bool bubble = true;
    bool canvas = true;
    bool ticket = true;

    void set_all() { toolbar = panel = bubble = canvas = ticket = true; }
};

// A tooltip waits for its delay (Pending) before it is shown.
enum class TooltipState : uint8_t { None, Pending, Shown };

// The delayed tooltip of the hovered toolbar button.
struct Tooltip {
    TooltipState state = TooltipState::None;
    uint8_t button = NO_BUTTON;
};

// The status message in the bubble beside a toolbar button; replaced, never queued.
struct Toast {
    std::string text;
    base::Instant deadline;  // creation + 2.5 s
    uint8_t anchor = 0;      // toolbar button id
};

// A clickable row of the about panel, relative to the panel's top-left corner.
enum class AboutRowId : uint8_t { Account = 0, Shortcuts = 1 };
struct AboutRow {
    AboutRowId id = AboutRowId::Account;
    float x = 0, y = 0, width = 0, height = 0;
    base::RectF rect() const { return {x, y, width, height}; }
};

// The about panel: its size and rows at the current scale, and the row under the pointer.
struct AboutPanel {
    bool open = false;
    std::vector<AboutRow> rows;  // laid out whenever it opens or the scale changes
    uint32_t width = 0, height = 0;
    uint8_t hovered = NO_BUTTON;  // AboutRowId byte
};

// The sheet of keyboard shortcuts, sized for the scale it was opened or last laid out at.
struct ShortcutsPanel {
    bool open = false;
    uint32_t width = 0, height = 0;
    float scale = 1;
};

// The open option flyout: its kind, titles, items in hit-test order and window size.
using Flyout = ui::Flyout;

// The toolbar window: where it is, its layout and the pointer over it.
struct ToolbarState {
    int32_t x = 0, y = 0;  // screen position of the window
    ui::ToolbarLayout layout;
    bool collapsed = false;
    bool dragging = false;
    base::Point grab_offset;  // pointer screen position minus window position
    uint8_t hovered = NO_BUTTON;
    uint8_t pressed = NO_BUTTON;

    base::RectI rect() const { return {x, y, layout.width, layout.height}; }
};

// What the core remembers about the platform side so that it asks only for changes:
// hotkeys armed, timers running, leave tracking, capture of the canvas style, the toolbar
// rectangle the monitor was last read for, and the typing focus.
struct PlatformBook {
    base::RectI cached_toolbar_rect;
    bool toolbar_rect_valid = false;
    std::optional<bool> click_through;  // none until first set
    bool escape_registered = false;
    bool delete_registered = false;
    bool animation_timer = false;
    uint8_t tooltip_timer_key = NO_BUTTON;
    bool leave_armed[platform::SURFACE_COUNT] = {};
    bool typing_focus = false;
    std::optional<char16_t> high_surrogate;  // first half of a character being typed
};

// Sub-states of features that open panels, charts and sessions of their own. Each holds
// only what the rest of the program asks of it while nothing of the feature is open.
struct ReplayState {
    bool open = false;      // a Replay chart exists
    bool playing = false;   // its playback clock runs
    bool choosing_day = false;
    uint8_t speed_index = 3;  // 5×, 10×, 15×, 20× — outlives a session
    uint8_t time_frame = 0;             // 1, 5, 15, 60 minutes
    uint8_t time_frames_allowed = 0x0F; // bit i: time frame i can be shown
    bool number_day_candles = false;    // "Numerar candles do dia"
    base::RectF chart_rect;   // monitor coordinates
    std::vector<int64_t> calendar_days;  // days the calendar offers (day numbers)
};
struct BotState {
    bool on = false;
    uint8_t target_index = 1;  // 50, 100, 150, 200 points
    uint8_t stop_index = 0;    // behind the wick, fixed 50, 100, 150 points
    bool observing = false;    // the user's own trades are written as examples
};
struct AiState {
    std::optional<AiConfig> config;
    std::vector<AiOutcome> outcomes;  // answers received, oldest first
};
struct AccountState {
    bool signed_in = false;
    bool login_waiting = false;
    std::vector<AccountResult> results;  // results received, oldest first
};
struct TemplateState {
    size_t count = 0;                // templates read from disk
    std::optional<uint64_t> chosen;  // the template pasted by the paste tool
    std::vector<uint64_t> ids;       // saved templates, newest first
    std::optional<uint64_t> pending_delete;  // the × clicked once
};

// Everything the program knows while it runs.
struct App {
    // Geometry and presentation.
    base::RectI monitor{0, 0, 1920, 1080};
    base::RectI work_area{0, 0, 1920, 1080};
    float scale = 1;
    ToolbarState toolbar;
    Tooltip tooltip;
    ShortcutsPanel shortcuts_panel;
    AboutPanel about_panel;
    DirtyFlags dirty;
    bool quit = false;
    base::Instant now;  // the shell's clock when the current event arrived

    // Tool settings (every run starts with these).
    ToolMode tool = ToolMode::Mouse;
    uint8_t shape = 0xFF;  // 0xFF freehand pen, else a shape form 0..5
    uint8_t pen_or_fill = 0;
    model::TradeTool trade_tool = model::TradeTool::Candle;
    model::StampKind stamp = model::StampKind::Buy;
    uint64_t width_index = 1;
    uint64_t text_size_index = 1;
    uint64_t stamp_size_index = 1;
    uint64_t candle_width_index = 3;
    base::Rgba ink{255, 45, 166, 255};
    base::Rgba board_colour{255, 255, 255, 255};
    bool board_on = false;
    bool magnet = false;
    bool gap_armed = false;
    bool candle_numbering = false;  // "Numerar candles": each hand-drawn candle's place in its block
    BlockContinuation candle_block;  // which block the candle tool's next candle joins
    std::optional<base::Rgba> board_custom;  // the colour last chosen in the dialog

    // Drawings and the transient drawing state.
    model::AnnotationDocument document;
    ToolState tools;

    // Panels and messages.
    std::optional<Flyout> flyout;
    std::optional<ui::FlyoutItem> flyout_hovered;  // the item under the pointer
    std::optional<Toast> toast;
    std::vector<PlatformRequest> requests;

    // Resources.
    render::TextRenderer text;
    std::unordered_map<std::string, float> measure_cache;  // key: size bits + text

    // Features with panels and sessions of their own.
    ReplayState replay;
    BotState bot;
    AiState ai;
    AccountState account;
    TemplateState templates;

    // Worker results waiting for the user-interface thread.
    WorkerChannels channels;

    PlatformBook book;
};

}  // namespace app
