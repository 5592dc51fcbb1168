#include "app/core.h"

#include <cmath>

#include "app/account/account.h"
#include "app/app.h"
#include "app/commands.h"
#include "app/hotkeys.h"
#include "app/replay/sources.h"
#include "app/templates/templates.h"

namespace app {

std::unique_ptr<App> create_app(platform::Shell& shell, const platform::MonitorInfo& monitor) {
    auto app = std::make_unique<App>();
    app->now = shell.now();
    app->wall_ms = shell.wall_clock_ms();
    app->monitor = monitor.monitor;
    app->work_area = monitor.work;
    app->scale = monitor.scale;
    // Vertical, at the left edge, centred top to bottom; on a monitor too short for the
    // vertical bar it starts horizontal, and it always starts wholly on the monitor.
    const auto orientation =
        ui::toolbar_fitting_orientation(monitor.scale, false, ui::ToolbarOrientation::Vertical, monitor.monitor);
    app->toolbar.layout = ui::layout_toolbar(monitor.scale, false, orientation);
    app->toolbar.x = monitor.monitor.x + int32_t(std::lround(16 * monitor.scale));
    app->toolbar.y = monitor.monitor.y + (monitor.monitor.height - app->toolbar.layout.height) / 2;
    keep_toolbar_inside(*app, monitor.monitor);
    layout_about_panel(*app);
    app->text = render::TextRenderer::load_from_folder(shell.fonts_folder());
    app->channels = make_worker_channels(shell);
    load_templates(*app, shell);
    load_candle_sources(*app, shell);
    start_account(*app, shell);
    return app;
}

void destroy_app(App* app) {
    if (!app) return;
    close_worker_channels(app->channels);
    delete app;
}

void register_global_hotkeys(platform::Shell& shell) {
    for (const auto& e : HOTKEY_TABLE) shell.register_hotkey(e.id, GLOBAL_HOTKEY_MODIFIERS, e.virtual_key);
}

}  // namespace app
