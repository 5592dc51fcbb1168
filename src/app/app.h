#pragma once
// The one state record of the program and the records it is made of. Members are
// grouped by the feature that owns them; everything is changed on the user-interface
// thread only (workers get copies and answer through the channels in workers.h).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/account/account_state.h"
#include "app/ai/ai_state.h"
#include "app/bot/bot_state.h"
#include "app/canvas_damage.h"
#include "app/observe/observe_state.h"
#include "app/paint.h"
#include "app/panels/panels_state.h"
#include "app/replay/replay_state.h"
#include "app/requests.h"
#include "app/results/results_state.h"
#include "app/status/status_state.h"
#include "app/templates/templates_state.h"
#include "app/tool_settings.h"
#include "app/tool_state.h"
#include "app/workers.h"
#include "base/geometry.h"
#include "base/rgba.h"
#include "base/time.h"
#include "model/annotation.h"
#include "model/tool_mode.h"
#include "platform/shell.h"
#include "render/text/text_renderer.h"
#include "ui/toolbar.h"

namespace app {

using model::ToolMode;
using ui::FlyoutKind;
using ui::NO_BUTTON;
using ui::ToolbarButton;

// Which windows must be painted again before they are pushed.
struct DirtyFlags {
    bool toolbar = true;  // the toolbar's buttons, hover or states changed
    bool panel = true;    // the open flyout or panel changed
    bool bubble = true;   // the tooltip or toast changed
    bool canvas = true;   // the drawings, the live gesture or the board changed
    bool ticket = true;   // the Replay's order ticket changed

    void set_all() { toolbar = panel = bubble = canvas = ticket = true; }
};

// The toolbar window: where it is, its layout and the pointer over it.
struct ToolbarState {
    int32_t x = 0, y = 0;          // screen position of the window
    ui::ToolbarLayout layout;      // buttons and size at the current scale and orientation
    bool collapsed = false;        // only the grip and the expand button show
    bool dragging = false;         // the grip is held and the window follows the pointer
    base::Point grab_offset;       // pointer screen position minus window position
    uint8_t hovered = NO_BUTTON;   // button byte under the pointer
    uint8_t pressed = NO_BUTTON;   // button byte pressed and not yet released

    base::RectI rect() const { return {x, y, layout.width, layout.height}; }
};

// What the core remembers about the platform side so that it asks only for changes:
// hotkeys armed, timers running, leave tracking, capture of the canvas style, the toolbar
// rectangle the monitor was last read for, and the typing focus.
struct PlatformBook {
    base::RectI cached_toolbar_rect;                  // the toolbar rectangle the monitor was read for
    bool toolbar_rect_valid = false;                  // false forces the next monitor read
    std::optional<bool> click_through;                // none until first set
    bool escape_registered = false;                   // the Esc hotkey is armed
    bool delete_registered = false;                   // the Delete hotkey is armed
    bool animation_timer = false;                     // the 16 ms animation timer runs
    bool present_timer = false;                       // a held-back canvas frame waits for TIMER_PRESENT
    bool present_due = false;                         // the next present shows the canvas even with input queued
    base::Instant canvas_ready;                       // the pacing after a push: twice as long as it took
    base::Instant canvas_pushed;                      // when the last canvas push ended
    base::Instant canvas_moved;                       // when the pointer last moved over the canvas
    base::Duration canvas_move_gap;                   // the time between its last two moves
    uint8_t tooltip_timer_key = NO_BUTTON;            // button byte the tooltip timer was set for
    bool leave_armed[platform::SURFACE_COUNT] = {};   // a leave notice is requested per surface
    bool typing_focus = false;                        // the canvas holds the keyboard for typing
    std::optional<char16_t> high_surrogate;  // first half of a character being typed
    // Where the stacked windows were when they were last stacked above the chart input
    // (in the order of STACK_OVER_CHART_INPUT); none while the chart input is hidden.
    std::optional<std::array<platform::SurfaceState, 5>> stacked_at;
};

// Everything the program knows while it runs.
struct App {
    // Geometry and presentation.
    base::RectI monitor{0, 0, 1920, 1080};    // screen rectangle of the toolbar's monitor
    base::RectI work_area{0, 0, 1920, 1080};  // that monitor without the taskbar
    float scale = 1;                          // effective DPI ÷ 96 of that monitor
    ToolbarState toolbar;
    Tooltip tooltip;                          // app/status
    ShortcutsPanel shortcuts_panel;           // app/panels
    AboutPanel about_panel;                   // app/panels
    DirtyFlags dirty;                         // windows to paint again at the next present
    CanvasDamage canvas_damage;               // canvas pixels changed since its last present
    bool quit = false;                        // the program ends at the next sync_frame
    base::Instant now;                        // the shell's clock when the current event arrived
    uint64_t wall_ms = 0;                     // the wall clock then (ms since 1970 UTC); names new templates

    ToolSettings settings;  // tool, pen or shape, colours, board, presets; every run starts with the defaults

    // Drawings and the transient drawing state.
    model::AnnotationDocument document;  // the annotations with their undo history
    ToolState tools;                     // the tools' state between events
    CanvasCache canvas_cache;            // the static layer and what it was painted from

    // Panels and messages.
    std::optional<Flyout> flyout;            // app/panels: the open flyout, none when closed
    std::optional<ui::FlyoutItem> flyout_hovered;  // the flyout item under the pointer
    std::optional<Toast> toast;              // app/status: the status message shown, if any
    std::vector<PlatformRequest> requests;   // carried out by the next sync_frame, in order

    // Resources.
    render::TextRenderer text;                             // the interface font
    std::unordered_map<std::string, float> measure_cache;  // key: size bits + text

    // Features with panels and sessions of their own (each record lives in its home).
    ReplayContext replay;      // app/replay
    BotState bot;              // app/bot
    ResultsState results;      // app/results
    ObserveState observe;      // app/observe
    AiState ai;                // app/ai
    AccountState account;      // app/account
    TemplateState templates;   // app/templates

    // Worker results waiting for the user-interface thread.
    WorkerChannels channels;

    PlatformBook book;  // what the platform was last asked for
};

}  // namespace app
