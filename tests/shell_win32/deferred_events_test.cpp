// Events that arrive while the core is busy (a modal dialog inside sync_frame, a message
// sent from a handler): which are kept for later, in what order, and without repeats.

#include "platform/win32/deferred_events.h"

#include <gtest/gtest.h>

namespace {

using platform::Event;
using platform::EventKind;
using platform::SurfaceId;
using platform::WorkerChannel;

Event event(EventKind kind, SurfaceId surface, WorkerChannel channel = WorkerChannel::Account) {
    Event e;
    e.kind = kind;
    e.surface = surface;
    e.channel = channel;
    return e;
}

TEST(DeferredEvents, KeepsWhatWouldOtherwiseBeLostForGood) {
    struct Case {
        EventKind kind;
        bool kept;
        const char* why;
    };
    const Case cases[] = {
        {EventKind::MouseLeave, true, "leave tracking would stay armed and hover marks never clear"},
        {EventKind::WorkerWake, true, "a worker result would wait in its channel for a wake that may never come"},
        {EventKind::CaptureLost, true, "a drag or a stroke would outlive its capture"},
        {EventKind::KillFocus, true, "the text being typed would not be committed"},
        {EventKind::DisplayChanged, true, "the monitor would not be read again"},
        {EventKind::Pointer, false, "input meant for the dialog in front"},
        {EventKind::RightDown, false, "input meant for the dialog in front"},
        {EventKind::Wheel, false, "input meant for the dialog in front"},
        {EventKind::Char, false, "input meant for the dialog in front"},
        {EventKind::Hotkey, false, "a key pressed during a dialog"},
        {EventKind::Timer, false, "timers fire again"},
        {EventKind::SetCursor, false, "answered by the system"},
    };
    for (const Case& c : cases) EXPECT_EQ(win32::kept_while_busy(event(c.kind, SurfaceId::Toolbar)), c.kept) << c.why;
}

// Regression: every message that arrived while the core was busy went to the default
// procedure; a lost leave notice left a window's hover for good, a lost wake left the AI's
// answer unread. They now come back once, in order.
TEST(DeferredEvents, HandedBackOnceInArrivalOrder) {
    win32::DeferredEvents d;
    EXPECT_TRUE(d.empty());
    d.remember(event(EventKind::WorkerWake, SurfaceId::Toolbar, WorkerChannel::Ai));
    d.remember(event(EventKind::Pointer, SurfaceId::Toolbar));  // dropped
    d.remember(event(EventKind::MouseLeave, SurfaceId::Panel));
    d.remember(event(EventKind::MouseLeave, SurfaceId::Toolbar));
    d.remember(event(EventKind::WorkerWake, SurfaceId::Toolbar, WorkerChannel::Ai));  // already waiting
    d.remember(event(EventKind::WorkerWake, SurfaceId::Toolbar, WorkerChannel::Account));
    d.remember(event(EventKind::MouseLeave, SurfaceId::Panel));  // already waiting
    ASSERT_FALSE(d.empty());

    auto got = d.take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, EventKind::WorkerWake);
    EXPECT_EQ(got[0].channel, WorkerChannel::Ai);
    EXPECT_EQ(got[1].kind, EventKind::MouseLeave);
    EXPECT_EQ(got[1].surface, SurfaceId::Panel);
    EXPECT_EQ(got[2].surface, SurfaceId::Toolbar);
    EXPECT_EQ(got[3].channel, WorkerChannel::Account);
    EXPECT_TRUE(d.empty());
    EXPECT_TRUE(d.take().empty());
    // Once handed back, the same event can be kept again.
    d.remember(event(EventKind::MouseLeave, SurfaceId::Panel));
    EXPECT_EQ(d.take().size(), 1u);
}

}  // namespace
