#pragma once
// The records of the windows that open beside the toolbar: the option flyout, the about
// panel and the sheet of keyboard shortcuts. At most one of them is open.

#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "ui/flyout.h"
#include "ui/toolbar.h"

namespace app {

// A clickable row of the about panel, relative to the panel's top-left corner.
enum class AboutRowId : uint8_t { Account = 0, Shortcuts = 1 };
struct AboutRow {
    AboutRowId id = AboutRowId::Account;
    float x = 0, y = 0, width = 0, height = 0;  // panel pixels
    base::RectF rect() const { return {x, y, width, height}; }
};

// The about panel: its size and rows at the current scale, and the row under the pointer.
struct AboutPanel {
    bool open = false;
    std::vector<AboutRow> rows;       // laid out whenever it opens or the scale changes
    uint32_t width = 0, height = 0;   // window size in pixels
    uint8_t hovered = ui::NO_BUTTON;  // AboutRowId byte
};

// The sheet of keyboard shortcuts, sized for the scale it was opened or last laid out at.
struct ShortcutsPanel {
    bool open = false;
    uint32_t width = 0, height = 0;  // window size in pixels
    float scale = 1;                 // the scale the size was computed for
};

// The open option flyout: its kind, titles, items in hit-test order and window size.
using Flyout = ui::Flyout;

}  // namespace app
