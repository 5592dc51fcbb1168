#pragma once
// Events that arrive while the core is busy with another one: a message sent from inside a
// handler, or a modal dialog's own message loop running inside sync_frame. The core is not
// re-entered then, but some of these events must not be lost: they keep what the core
// remembers true (leave tracking armed, a worker result waiting in its channel, a capture
// held, the keyboard focus, the display). Those are kept and handled once the core is
// free again. No Windows headers: checked natively.

#include <vector>

#include "platform/shell.h"

namespace win32 {

// Whether an event that arrives while the core is busy is handled later. Pointer input,
// the wheel, typed text and hotkeys then belong to the dialog in front; timers come again;
// cursor questions are answered by the system.
bool kept_while_busy(const platform::Event& event);

// The kept events in arrival order; an event of the same kind for the same surface (and
// channel) already waiting is not kept twice, since handling it once has the whole effect.
class DeferredEvents {
public:
    // Keeps the event if kept_while_busy says so.
    void remember(const platform::Event& event);
    // Every waiting event, oldest first; none wait afterwards.
    std::vector<platform::Event> take();
    bool empty() const { return waiting_.empty(); }

private:
    std::vector<platform::Event> waiting_;
};

}  // namespace win32
