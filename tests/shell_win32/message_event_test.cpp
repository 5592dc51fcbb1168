// The message table: which window takes which message, and what the event carries.

#include <gtest/gtest.h>

#include <optional>

#include "platform/win32/message_event.h"

namespace {

using platform::EventKind;
using platform::SurfaceId;
namespace msg = win32::msg;

// Every surface, so that each row of the table is checked on each window.
constexpr SurfaceId ALL[] = {SurfaceId::Canvas, SurfaceId::Toolbar, SurfaceId::Panel,
                             SurfaceId::Bubble, SurfaceId::Ticket,  SurfaceId::ChartInput};

// Packs x into the low 16 bits and y into the high 16 as signed 16-bit values, as mouse messages
// carry them. The uint16_t step keeps a negative x from spreading into the high half; pack(-5,
// -7), for example, gives 0xFFF9FFFB.
intptr_t pack(int x, int y) { return intptr_t((uint32_t(uint16_t(int16_t(y))) << 16) | uint16_t(int16_t(x))); }

// Translation only: every known message becomes its event on whichever window it reaches
// (the core decides which windows take it); the rest is left to the system everywhere.
TEST(MessageTable, EachKnownMessageBecomesItsEventOnEveryWindow) {
    struct Row {
        uint32_t message;
        uintptr_t wparam;
        intptr_t lparam;
        std::optional<EventKind> kind;  // none: answered by the window procedure or the system
    };
    // The SETCURSOR row puts the client-area hit code in the low word and the mouse message in the
    // high word. The last four rows are messages the table does not translate, among them the
    // number just past APP_WAKE.
    const Row rows[] = {
        {msg::KILLFOCUS, 0, 0, EventKind::KillFocus},
        {msg::SETCURSOR, 0, msg::HIT_CLIENT | (msg::MOUSEMOVE << 16), EventKind::SetCursor},
        {msg::DISPLAYCHANGE, 32, pack(1920, 1080), EventKind::DisplayChanged},
        {msg::DPICHANGED, 0x00900090, 0, EventKind::DisplayChanged},
        {msg::CHAR, 'a', 1, EventKind::Char},
        {msg::TIMER, 2, 0, EventKind::Timer},
        {msg::MOUSEMOVE, 0, pack(3, 4), EventKind::Pointer},
        {msg::LBUTTONDOWN, 0x0001, pack(3, 4), EventKind::Pointer},
        {msg::RBUTTONDOWN, 0, pack(3, 4), EventKind::RightDown},
        {msg::MOUSEWHEEL, uintptr_t(120) << 16, pack(3, 4), EventKind::Wheel},
        {msg::MOUSELEAVE, 0, 0, EventKind::MouseLeave},
        {msg::CAPTURECHANGED, 0, 0, EventKind::CaptureLost},
        {msg::HOTKEY, 1, 0x00440003, EventKind::Hotkey},
        {msg::APP_WAKE, 1, 0, EventKind::WorkerWake},
        {msg::APP_WAKE, 2, 0, EventKind::WorkerWake},
        {msg::APP_ANOTHER_START, 0, 0, EventKind::AnotherStart},
        {msg::MOUSEACTIVATE, 0, 0, std::nullopt},
        {0x0010 /* WM_CLOSE */, 0, 0, std::nullopt},
        {0x0203 /* WM_LBUTTONDBLCLK */, 0, 0, std::nullopt},
        {msg::APP_WAKE + 1 /* the old second wake message */, 0, 0, std::nullopt},
    };
    for (const Row& row : rows) {
        for (SurfaceId id : ALL) {
            auto e = win32::event_from_message(id, row.message, row.wparam, row.lparam, {});
            // The trace names the message in hex and the surface as a number, so a failure shows
            // which pair broke.
            SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << row.message << " on surface " << std::dec
                                            << int(id));
            // Presence must match both ways: an unexpected event fails just as a missing one does.
            ASSERT_EQ(e.has_value(), row.kind.has_value());
            if (e) {
                EXPECT_EQ(e->kind, *row.kind);
                EXPECT_EQ(e->surface, id);
            }
        }
    }
}

TEST(MessageTable, SetCursorOutsideTheClientAreaIsLeftToTheSystem) {
    // Hit codes for the caption and for nowhere, sent with a zero high word, must give no event,
    // so the cursor is left to the system.
    const uint32_t HTCAPTION = 2, HTNOWHERE = 0;
    for (uint32_t hit : {HTCAPTION, HTNOWHERE})
        EXPECT_FALSE(win32::event_from_message(SurfaceId::Canvas, msg::SETCURSOR, 0, intptr_t(hit), {}));
}

TEST(PointerEvent, PhaseButtonModifiersAndSignedPositions) {
    struct Case {
        uint32_t message;
        uintptr_t wparam;
        platform::PointerPhase phase;
        bool middle, shift, ctrl;
    };
    using P = platform::PointerPhase;
    // The middle flag comes from the button message or from the middle-button bit: MBUTTONDOWN
    // with only the control bit still gives middle true, and MOUSEMOVE with 0x0001 gives false.
    const Case cases[] = {
        {msg::LBUTTONDOWN, 0x0001, P::Press, false, false, false},
        {msg::LBUTTONUP, msg::KEY_SHIFT, P::Release, false, true, false},
        {msg::MBUTTONDOWN, msg::KEY_CONTROL, P::Press, true, false, true},
        {msg::MBUTTONUP, 0, P::Release, true, false, false},
        {msg::MOUSEMOVE, msg::KEY_MIDDLE_BUTTON, P::Move, true, false, false},
        {msg::MOUSEMOVE, 0x0001 | msg::KEY_SHIFT | msg::KEY_CONTROL, P::Move, false, true, true},
    };
    // The context holds the client area's screen origin and whether shift is down. Screen equals
    // client plus origin, so (-5, -7) maps to (95, 193).
    win32::MessageContext context{{100, 200}, false};
    for (const Case& c : cases) {
        // A captured drag left of and above the window gives negative client positions.
        auto e = win32::event_from_message(SurfaceId::Toolbar, c.message, c.wparam, pack(-5, -7), context);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->phase, c.phase);
        EXPECT_EQ(e->middle, c.middle);
        EXPECT_EQ(e->shift, c.shift);
        EXPECT_EQ(e->ctrl, c.ctrl);
        EXPECT_EQ(e->client, (base::Point{-5, -7}));
        EXPECT_EQ(e->screen, (base::Point{95, 193}));
    }
}

TEST(WheelEvent, SignedDeltaAndScreenPosition) {
    // Wheel messages carry a screen position, so the client position is screen minus origin: 2000
    // - 1920 = 80 and 50 - 0 = 50.
    win32::MessageContext context{{1920, 0}, false};
    // -240 becomes 0xFF10 in the high word of wparam, and the event must read it back as signed.
    uintptr_t down_two_notches = uintptr_t(uint16_t(int16_t(-240))) << 16;
    auto e = win32::event_from_message(SurfaceId::ChartInput, msg::MOUSEWHEEL, down_two_notches, pack(2000, 50), context);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->wheel_delta, -240);
    EXPECT_EQ(e->screen, (base::Point{2000, 50}));
    EXPECT_EQ(e->client, (base::Point{80, 50}));
}

TEST(CharEvent, CarriesTheUnitAndShift) {
    // A lone high surrogate is passed on as one unit, and shift_down comes from the context, not
    // from the message.
    auto high = win32::event_from_message(SurfaceId::Canvas, msg::CHAR, 0xD83D, 1, {});
    ASSERT_TRUE(high);
    EXPECT_EQ(high->unit, u'\xD83D');
    EXPECT_FALSE(high->shift_down);
    auto enter = win32::event_from_message(SurfaceId::Canvas, msg::CHAR, 13, 1, {{}, true});
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->unit, u'\r');
    EXPECT_TRUE(enter->shift_down);
}

TEST(OtherEvents, TimerHotkeyAndChannelIds) {
    auto timer = win32::event_from_message(SurfaceId::Toolbar, msg::TIMER, 4, 0, {});
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->timer_id, 4u);
    // The hotkey id is wparam's 101, whatever lparam holds.
    auto hotkey = win32::event_from_message(SurfaceId::Toolbar, msg::HOTKEY, 101, 0x002E0000, {});
    ASSERT_TRUE(hotkey);
    EXPECT_EQ(hotkey->hotkey_id, 101);
    // One wake message; its parameter names the channel.
    auto account = win32::event_from_message(SurfaceId::Toolbar, msg::APP_WAKE, 1, 0, {});
    auto ai = win32::event_from_message(SurfaceId::Toolbar, msg::APP_WAKE, 2, 0, {});
    ASSERT_TRUE(account && ai);
    EXPECT_EQ(account->channel, platform::WorkerChannel::Account);
    EXPECT_EQ(ai->channel, platform::WorkerChannel::Ai);
    // Wake numbers 1, 2 and 3 name the Account, Ai and Backtest channels.
    auto backtest = win32::event_from_message(SurfaceId::Toolbar, msg::APP_WAKE, 3, 0, {});
    ASSERT_TRUE(backtest);
    EXPECT_EQ(backtest->channel, platform::WorkerChannel::Backtest);
}

TEST(OtherEvents, AWakeForNoChannelIsNoEvent) {
    // Anything can post WM_APP + 1; a number no channel has must not become a wake.
    for (uintptr_t number : {uintptr_t(0), uintptr_t(4), uintptr_t(0x101), ~uintptr_t(0)})
        EXPECT_FALSE(win32::event_from_message(SurfaceId::Toolbar, msg::APP_WAKE, number, 0, {})) << number;
}

}  // namespace
