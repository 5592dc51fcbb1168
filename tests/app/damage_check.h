#pragma once
// Checks of the canvas as the damage path left it against a repaint from nothing.

#include <cstdint>

#include "app/app.h"
#include "app/frame.h"
#include "app/paint.h"
#include "platform/headless/headless_shell.h"
#include "render/raster/pixmap.h"

namespace apptest {

// A frame painted from nothing (a new static layer) from the App as it is now.
inline render::Pixmap full_paint(const app::App& a) {
    app::CanvasCache fresh;
    render::Pixmap out(a.monitor.width, a.monitor.height);
    app::paint_canvas(fresh, app::canvas_paint_inputs(a), out.view());
    return out;
}

// What one step did to the canvas: whether it was pushed, the changed pixels outside the
// pushed rectangle, and the pixels on screen that differ from a whole repaint. A step of
// several frames (time passing) is checked on the screen only.
struct FrameCheck {
    bool pushed = false;
    int outside = 0;
    int wrong = 0;
};

// `before` and `after` are whole repaints from before and after the step; the surface
// had been pushed `pushes_before` times before it.
inline FrameCheck check_frame(const platform::HeadlessShell::Surface& surface, int pushes_before,
                              const render::Pixmap& before, const render::Pixmap& after) {
    FrameCheck c;
    c.pushed = surface.push_count != pushes_before;
    const bool one_push = surface.push_count == pushes_before + 1;
    const base::RectI dirty =
        c.pushed && surface.dirty ? *surface.dirty : base::RectI{0, 0, after.width(), after.height()};
    const render::Pixmap& shown = surface.pixels;
    for (int32_t y = 0; y < after.height(); ++y) {
        for (int32_t x = 0; x < after.width(); ++x) {
            const bool changed = after.at(x, y) != before.at(x, y);
            if (changed && (one_push || !c.pushed) && !(c.pushed && dirty.contains(x, y))) ++c.outside;
            if (shown.at(x, y) != after.at(x, y)) ++c.wrong;
        }
    }
    return c;
}

}  // namespace apptest
