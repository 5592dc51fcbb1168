#include "app/core.h"

#include "app/app.h"

namespace app {

std::unique_ptr<App> create_app(platform::Shell&, const platform::MonitorInfo& monitor) {
    auto app = std::make_unique<App>();
    app->monitor = monitor.monitor;
    app->work_area = monitor.work;
    app->scale = monitor.scale;
    return app;
}

void destroy_app(App* app) { delete app; }

void register_global_hotkeys(platform::Shell&) {}

DispatchResult dispatch(App&, platform::Shell&, const platform::Event&) { return {}; }

void sync_frame(App& app, platform::Shell& shell) {
    if (app.quit) shell.post_quit();
}

void display_changed(App&) {}

}  // namespace app
