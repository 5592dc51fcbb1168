#pragma once
// The entry points the platform shells call: build the App, hand it events, present.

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

// The answer to one event: handled (with the platform's result value) or left to the system.
struct DispatchResult {
    bool handled = false;
    int64_t result = 0;
};

// Routes one event to its owner and, where the message table says so, runs sync_frame.
DispatchResult dispatch(App& app, platform::Shell& shell, const platform::Event& event);

// After every handled event: monitor follow, presentation, requests, hotkeys, timers.
void sync_frame(App& app, platform::Shell& shell);

// Invalidates the cached toolbar rectangle so the next sync_frame reads the monitor again.
void display_changed(App& app);

}  // namespace app
