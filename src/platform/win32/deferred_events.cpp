/*
 * Filters and deduplicates events that arrive while the core is busy. remember keeps only the
 * kinds kept_while_busy accepts. It skips an event when one of the same kind and surface is
 * already waiting; for worker wakes the channel must match too. take returns the whole list and
 * leaves it empty.
 */
#include "platform/win32/deferred_events.h"

#include <algorithm>
#include <utility>

namespace win32 {

using platform::EventKind;

bool kept_while_busy(const platform::Event& e) {
    switch (e.kind) {
        case EventKind::MouseLeave:
        case EventKind::WorkerWake:
        case EventKind::AnotherStart:
        case EventKind::CaptureLost:
        case EventKind::KillFocus:
        case EventKind::DisplayChanged: return true;
        case EventKind::Pointer:
        case EventKind::RightDown:
        case EventKind::Wheel:
        case EventKind::Char:
        case EventKind::Timer:
        case EventKind::Hotkey:
        case EventKind::SetCursor: return false;
    }
    // Reached only for a kind value outside the listed enumerators; such an event is dropped.
    return false;
}

void DeferredEvents::remember(const platform::Event& e) {
    if (!kept_while_busy(e)) return;
    const bool waiting = std::any_of(waiting_.begin(), waiting_.end(), [&](const platform::Event& w) {
        return w.kind == e.kind && w.surface == e.surface && (e.kind != EventKind::WorkerWake || w.channel == e.channel);
    });
    if (!waiting) waiting_.push_back(e);
}

std::vector<platform::Event> DeferredEvents::take() { return std::exchange(waiting_, {}); }

}  // namespace win32
