// The canvas repaints and pushes only what changed, and the frame it shows is always the
// very frame a whole repaint would give; queued pointer input is handled before the
// canvas is presented; moves the system merged join the stroke.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "app/frame.h"
#include "app/hotkeys.h"
#include "damage_check.h"
#include "fixture.h"

namespace apptest {
namespace {

constexpr int32_t HOTKEY_DRAW = 1, HOTKEY_LASER = 2, HOTKEY_UNDO = 3, HOTKEY_REDO = 4, HOTKEY_BOARD = 10;

// Where the canvas on screen differs from a whole repaint, as text ("" when it does not).
std::string difference(const platform::HeadlessShell& shell, const app::App& a) {
    const render::Pixmap& shown = shell.surface(SurfaceId::Canvas).pixels;
    const render::Pixmap want = full_paint(a);
    if (shown.width() != want.width() || shown.height() != want.height()) return "the sizes differ";
    int count = 0;
    std::string first;
    for (int32_t y = 0; y < want.height(); ++y)
        for (int32_t x = 0; x < want.width(); ++x)
            if (shown.at(x, y) != want.at(x, y) && count++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    return count ? std::to_string(count) + " pixels, first at " + first : "";
}

class Damage : public Core {
public:
    Damage() : Core(small_monitor()) {}
    static platform::MonitorInfo small_monitor() { return {{0, 0, 480, 320}, {0, 0, 480, 300}, 1}; }
};

// Random pen strokes of every kind, vanishing ink fading out, the laser, undo and redo,
// the board and changes of tool: after every step the canvas on screen is byte for byte
// the whole repaint, while most pen moves repaint and push only part of it.
TEST_F(Damage, EveryFrameEqualsAWholeRepaint) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
        sim.hotkey(HOTKEY_DRAW);
        bool down = false;
        base::Point at{240, 160};
        const int before = shell().surface(SurfaceId::Canvas).partial_push_count;
        for (int step = 0; step < 400; ++step) {
            std::string what;
            const uint32_t roll = rng() % 100;
            if (roll < 55) {
                // Moves wander in steps of up to 40 px, now and then off the canvas.
                at = {std::clamp(at.x + uni(-40, 40), -30.0f, 510.0f), std::clamp(at.y + uni(-40, 40), -30.0f, 350.0f)};
                sim.pointer(SurfaceId::Canvas, PointerPhase::Move, at.x, at.y);
                what = "move";
            } else if (roll < 68) {
                if (down) {
                    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, at.x, at.y);
                    what = "release";
                } else {
                    app().settings.pen = model::PenKind(rng() % 4);  // pen, highlighter, dashed, vanishing
                    app().settings.width_index = rng() % 4;
                    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, at.x, at.y);
                    what = "press";
                }
                down = !down;
            } else if (roll < 80) {
                sim.advance_ms(int64_t(rng() % 400));
                what = "time passes";
            } else if (roll < 85) {
                sim.hotkey(roll % 2 ? HOTKEY_UNDO : HOTKEY_REDO);
                what = "undo or redo";
            } else if (roll < 88) {
                sim.hotkey(HOTKEY_BOARD);
                what = "board";
            } else if (roll < 92) {
                sim.hotkey(roll % 2 ? HOTKEY_LASER : HOTKEY_DRAW);
                down = false;
                what = "tool";
            } else {
                // As a colour chosen in a panel: the step ends with the frame's sync.
                app().settings.ink = base::Rgba{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(128 + rng() % 128)};
                app::sync_frame(app(), shell());
                what = "colour";
            }
            const std::string diff = difference(shell(), app());
            ASSERT_EQ(diff, "") << "seed " << seed << ", step " << step << " (" << what << ")";
        }
        if (down) sim.pointer(SurfaceId::Canvas, PointerPhase::Release, at.x, at.y);
        EXPECT_GT(shell().surface(SurfaceId::Canvas).partial_push_count - before, 50) << "seed " << seed;
    }
}

// A pen move pushes the rectangle it changed, not the canvas: the new segment with its
// width, across the stroke's rows only.
TEST_F(Core, APenMovePushesOnlyWhatItChanged) {
    sim.hotkey(HOTKEY_DRAW);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 400, 400);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 420, 405);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 440, 412);
    const auto& canvas = shell().surface(SurfaceId::Canvas);
    ASSERT_TRUE(canvas.dirty.has_value());
    const base::RectI d = *canvas.dirty;
    // Width 4: half of it and a pixel of anti-aliasing beyond the points.
    EXPECT_LE(d.x, 397);
    EXPECT_GE(d.right(), 443);
    EXPECT_LE(d.y, 402);
    EXPECT_GE(d.bottom(), 415);
    EXPECT_LT(d.width * d.height, 60 * 30);
    EXPECT_EQ(difference(shell(), app()), "");
    // A change that cannot say where (the board) pushes everything.
    sim.hotkey(HOTKEY_BOARD);
    EXPECT_FALSE(canvas.dirty.has_value());
}

// While more pointer input waits, the canvas is not presented (the toolbar still is); the
// move that finds the queue empty presents everything the batch changed, and a one-shot
// timer presents it at the latest when the queue was only thought to hold input.
TEST_F(Core, QueuedPointerInputIsHandledBeforeTheCanvasIsPresented) {
    sim.hotkey(HOTKEY_DRAW);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 400, 400);
    const int pushes = shell().surface(SurfaceId::Canvas).push_count;
    shell().set_pointer_input_queued(true);
    for (int i = 1; i <= 5; ++i) sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 400.0f + 15 * float(i), 400);
    EXPECT_EQ(shell().surface(SurfaceId::Canvas).push_count, pushes);
    EXPECT_TRUE(timer_running(platform::TIMER_PRESENT));
    // Other windows present as before.
    const int toolbar_pushes = shell().surface(SurfaceId::Toolbar).push_count;
    hover_button(3);
    EXPECT_GT(shell().surface(SurfaceId::Toolbar).push_count, toolbar_pushes);
    // The last of the batch presents all five segments at once.
    shell().set_pointer_input_queued(false);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 490, 400);
    EXPECT_EQ(shell().surface(SurfaceId::Canvas).push_count, pushes + 1);
    EXPECT_EQ(difference(shell(), app()), "");
    EXPECT_FALSE(timer_running(platform::TIMER_PRESENT));
    // Input that never came: the timer presents what waited.
    shell().set_pointer_input_queued(true);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 500, 430);
    shell().set_pointer_input_queued(false);
    sim.advance_ms(20);
    EXPECT_EQ(shell().surface(SurfaceId::Canvas).push_count, pushes + 2);
    EXPECT_EQ(difference(shell(), app()), "");
    EXPECT_FALSE(timer_running(platform::TIMER_PRESENT));
}

// Where a push is slow (a system that copies the whole layer each time), at most a third
// of the time goes to pushing: after a 30 ms push the next waits 60 ms, while every move of
// a steady 5 ms hand is still handled and joins the stroke. When the hand stops, the
// present timer brings the last of the ink soon after.
TEST_F(Core, ASlowPushLeavesTwoThirdsOfTheTimeToTheHand) {
    shell().set_push_time(SurfaceId::Canvas, base::Duration::from_ms(30));
    sim.hotkey(HOTKEY_DRAW);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 300, 400);
    std::vector<int64_t> push_ends;
    int pushes = shell().surface(SurfaceId::Canvas).push_count;
    constexpr int MOVES = 120;
    for (int i = 1; i <= MOVES; ++i) {
        sim.advance_ms(5);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 300.0f + 4 * float(i), 400.0f + 40 * std::sin(float(i) / 8));
        const int now_pushes = shell().surface(SurfaceId::Canvas).push_count;
        if (now_pushes != pushes) push_ends.push_back(shell().now().ns / 1'000'000);
        pushes = now_pushes;
    }
    ASSERT_GE(push_ends.size(), 3u);
    for (size_t i = 1; i < push_ends.size(); ++i)
        EXPECT_GE(push_ends[i] - push_ends[i - 1], 90) << "push " << i;
    const auto* stroke = std::get_if<app::gesture::Stroke>(&app().tools.gesture);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->points.size(), size_t(MOVES + 1));
    // The hand stops on a move whose frame waits for the pacing: three of its intervals
    // later (15 ms) the rest of the ink goes out, well before the pacing would let it.
    for (int i = 1; i <= 30 && !timer_running(platform::TIMER_PRESENT); ++i) {
        sim.advance_ms(5);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 780.0f + 4 * float(i), 400);
    }
    ASSERT_TRUE(timer_running(platform::TIMER_PRESENT));
    ASSERT_LT(shell().now().ns + 16'000'000, app().book.canvas_ready.ns);
    const int before_rest = shell().surface(SurfaceId::Canvas).push_count;
    sim.advance_ms(16);
    EXPECT_EQ(shell().surface(SurfaceId::Canvas).push_count, before_rest + 1);
    EXPECT_EQ(difference(shell(), app()), "");
    EXPECT_FALSE(timer_running(platform::TIMER_PRESENT));
}

// However slow a push was, what follows it (here an undo) waits at most 100 ms.
TEST_F(Core, AVerySlowPushHoldsTheNextFrameAtMostATenthOfASecond) {
    sim.hotkey(HOTKEY_DRAW);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 300, 300);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 360, 320);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 360, 320);
    sim.advance_ms(200);
    shell().set_push_time(SurfaceId::Canvas, base::Duration::from_ms(400));
    sim.hotkey(HOTKEY_BOARD);  // pushed whole, taking 400 ms
    const int pushes = shell().surface(SurfaceId::Canvas).push_count;
    sim.hotkey(HOTKEY_UNDO);
    EXPECT_EQ(shell().surface(SurfaceId::Canvas).push_count, pushes);
    sim.advance_ms(102);
    EXPECT_EQ(shell().surface(SurfaceId::Canvas).push_count, pushes + 1);
    EXPECT_EQ(difference(shell(), app()), "");
}

// Moves the system merged come back from the history a move carries and join the stroke
// in order, so a fast arc keeps its points.
TEST_F(Core, MergedMovesJoinTheStroke) {
    sim.hotkey(HOTKEY_DRAW);
    platform::Event press;
    press.kind = EventKind::Pointer;
    press.surface = SurfaceId::Canvas;
    press.phase = PointerPhase::Press;
    press.client = press.screen = {100, 100};
    press.time = 1000;
    sim.send(press);
    // Only the fourth position arrives as a move; the system recorded all four.
    platform::Event move = press;
    move.phase = PointerPhase::Move;
    move.client = move.screen = {160, 40};
    move.time = 1012;
    move.history = {{160, 40, 1012}, {140, 45, 1009}, {120, 60, 1006}, {105, 80, 1003}, {100, 100, 1000}};
    sim.send(move);
    const auto* stroke = std::get_if<app::gesture::Stroke>(&app().tools.gesture);
    ASSERT_NE(stroke, nullptr);
    const std::vector<base::Point> want = {{100, 100}, {105, 80}, {120, 60}, {140, 45}, {160, 40}};
    EXPECT_EQ(stroke->points, want);
    EXPECT_EQ(difference(shell(), app()), "");
    // Moves merged into the release join too; the release adds no point of its own.
    platform::Event release = move;
    release.phase = PointerPhase::Release;
    release.client = release.screen = {180, 38};
    release.time = 1020;
    release.history = {{180, 38, 1020}, {170, 39, 1016}, {160, 40, 1012}};
    sim.send(release);
    ASSERT_FALSE(app().document.annotations.empty());
    const auto* done = std::get_if<model::Stroke>(&app().document.annotations.back().kind);
    ASSERT_NE(done, nullptr);
    std::vector<base::Point> all = want;
    all.push_back({170, 39});
    EXPECT_EQ(done->points, all);
    EXPECT_EQ(difference(shell(), app()), "");
}

// A reported rectangle grows by half the line width and a pixel of anti-aliasing, rounds
// out to whole pixels, stays on the canvas and adds up; one that is not a number cannot be
// trusted and damages everything.
TEST_F(Core, DamageGrowsRoundsClampsAndAddsUp) {
    struct Case {
        const char* what;
        base::RectF bounds;
        float width;
        base::RectI want;
        bool whole;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"a point with a 4 px pen", {100.5f, 200.25f, 0, 0}, 4, {97, 197, 7, 7}, false},
        {"a segment, no width", {10, 20, 30.2f, 0}, 0, {9, 19, 33, 2}, false},
        {"past the canvas corner", {-50, -50, 60, 70}, 2, {0, 0, 12, 22}, false},
        {"wholly off the canvas", {5000, 5000, 10, 10}, 4, {}, false},
        {"not a number", {nan, 0, 10, 10}, 4, {}, true},
    };
    for (const Case& c : cases) {
        app().canvas_damage = {};
        app().dirty.canvas = false;
        app::damage_canvas(app(), c.bounds, c.width);
        EXPECT_EQ(app().canvas_damage.rect, c.want) << c.what;
        EXPECT_EQ(app().dirty.canvas, c.whole) << c.what;
    }
    app().canvas_damage = {};
    app::damage_canvas(app(), {10, 10, 0, 0}, 0);
    app::damage_canvas(app(), {30, 40, 0, 0}, 0);
    EXPECT_EQ(app().canvas_damage.rect, (base::RectI{9, 9, 22, 32}));
    app().canvas_damage = {};
}

}  // namespace
}  // namespace apptest
