#pragma once
// Start-up and shut-down of the App as the platform shells call them; events go to
// app/dispatch.h, the step after them is in app/frame.h.

#include <cstdint>
#include <memory>

#include "platform/shell.h"

namespace app {

struct App;

// Start-up after the windows exist: the App with its defaults, the font and the toolbar
// placed at the left edge of `monitor`, vertically centred.
std::unique_ptr<App> create_app(platform::Shell& shell, const platform::MonitorInfo& monitor);
void destroy_app(App* app);

}  // namespace app

// The App is opaque to the shells: owning pointers release it through destroy_app, so a
// shell can hold std::unique_ptr<app::App> without seeing the record.
template <>
struct std::default_delete<app::App> {
    void operator()(app::App* app) const { app::destroy_app(app); }
};

namespace app {

// Registers the eighteen global hotkeys (start-up, before the App exists).
void register_global_hotkeys(platform::Shell& shell);

}  // namespace app
