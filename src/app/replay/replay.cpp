#include "app/replay/replay.h"

#include "app/commands.h"
#include "app/frame.h"
#include "app/placement.h"

namespace app {

void replay_button(App& app) {
    bool replay_panel =
        app.flyout && (app.flyout->kind == FlyoutKind::Replay || app.flyout->kind == FlyoutKind::Calendar);
    if (replay_panel) {
        close_panels(app);
    } else if (!app.replay.open && !app.replay.choosing_day) {
        // Opening a Replay starts with the calendar of the carried days; with no day
        // to offer nothing opens.
        if (!app.replay.calendar_days.empty()) open_flyout(app, FlyoutKind::Calendar, 0);
    } else {
        close_panels(app);
        open_flyout(app, FlyoutKind::Replay, 0);
    }
}

void hand_button(App& app) {
    if (app.tool == ToolMode::Hand) {
        select_tool(app, ToolMode::Mouse);
    } else if (!app.replay.open) {
        show_status(app, NO_REPLAY_TEXT, ToolbarButton::Replay);
    } else {
        select_tool(app, ToolMode::Hand);
        show_status(app, "Mãozinha: arraste o gráfico para trás e para frente", ToolbarButton::Replay);
    }
}

void replay_hotkey(App& app, HotkeyAction) {
    if (!app.replay.open) show_status(app, NO_REPLAY_TEXT, ToolbarButton::Replay);
}

void replay_pointer(App&, const platform::Event&) {}

void replay_wheel(App&, const platform::Event&) {}

void replay_ticket_leave(App& app) { app.dirty.ticket = true; }

void present_replay(App& app, platform::Shell& shell) {
    using platform::SurfaceId;
    if (app.tool == ToolMode::Mouse && app.replay.open) {
        bool was_shown = shell.surface_state(SurfaceId::ChartInput).shown;
        present_surface(shell, SurfaceId::ChartInput, false, chart_input_rect(app.replay.chart_rect, app.monitor),
                        [](render::PixmapView v) { v.fill(0x01000000); });
        if (!was_shown) shell.raise_controls();
    } else {
        shell.hide(SurfaceId::ChartInput);
    }
    // The order ticket is drawn by the Replay; with no Replay open it stays hidden.
    shell.hide(SurfaceId::Ticket);
}

bool replay_animating(const App& app) { return app.replay.open && app.replay.playing; }

bool replay_active(const App& app) { return app.replay.open || app.replay.choosing_day; }

bool replay_loaded(const App& app) { return app.replay.open; }

}  // namespace app
