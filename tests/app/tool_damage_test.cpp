// Every tool's gesture repaints and pushes only what it changed: after each step of a
// gesture the pixels that differ from the frame before lie inside the rectangle pushed,
// and the canvas on screen is byte for byte a whole repaint.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/tools/candle.h"
#include "damage_check.h"
#include "fixture.h"

namespace apptest {
namespace {

using model::ShapeForm;
using model::ToolMode;
using model::TradeTool;

// Hotkey ids handed to sim.hotkey: 8 chooses the candle tool and 12 arms the gap, as the candle
// tests also use them. 9 is pressed before the shape tools so the magnet's indicator can show over
// drawn candles.
constexpr int32_t HOTKEY_CANDLE = 8, HOTKEY_MAGNET = 9, HOTKEY_GAP = 12;

// A started program on a small monitor, with the tools at hand.
class ToolDamage : public Program {
public:
    // Every point the gestures below touch lies within 480 by 300, so each step lands on the
    // canvas. A small canvas also keeps the whole repaint made after every step cheap.
    ToolDamage() : Program({{0, 0, 480, 320}, {0, 0, 480, 300}, 1}) {}

    // The setting is written after select_tool, and sync_frame runs last. This brings the frame on
    // screen up to date with the chosen tool before a family's first step measures what changed.
    void trade_tool(TradeTool tool) {
        app::select_tool(app(), ToolMode::Trade);
        app().settings.trade_tool = tool;
        app::sync_frame(app(), shell());
    }
    void shape_tool(model::ShapeKind shape) {
        app::select_tool(app(), ToolMode::Draw);
        app().settings.shape = shape;
        app::sync_frame(app(), shell());
    }
    // Same order as trade_tool: choose the mode, set the stamp, then bring the frame up to date.
    void stamp_tool(model::StampKind stamp) {
        app::select_tool(app(), ToolMode::Stamps);
        app().settings.stamp = stamp;
        app::sync_frame(app(), shell());
    }
    // For modes with no sub-kind, only the mode is chosen before the frame is synced.
    void tool(ToolMode mode) {
        app::select_tool(app(), mode);
        app::sync_frame(app(), shell());
    }
    // Three candles of one block near the middle of the canvas, and a Fibonacci.
    void lesson() {
        // The first drag opens a candle at x 200 with open 200 and close 170, 30 px up.
        sim.hotkey(HOTKEY_CANDLE);
        drag({200, 200}, {{200, 170}});
        // A later press anywhere continues the block at the previous close, and only vertical
        // travel counts. This candle opens at 170, its wick reaches 200 and it closes at 180.
        drag({0, 0}, {{0, 30}, {0, 10}});
        // Opens at the previous close of 180 and closes 25 px up, at 155.
        drag({0, 0}, {{0, -25}});
        trade_tool(TradeTool::Fibonacci);
        // Per the trade tests, a finished Fibonacci switches the program to Select. Its end at
        // 380,120 and its start level at y 250 are the points the select and eraser families aim
        // at.
        drag({300, 250}, {{380, 120}});
    }
};

// One checked action. The label goes into every failure message, so a failure names the family and
// the step.
struct Step {
    const char* what;
    std::function<void(ToolDamage&)> act;
};

// Setup runs before the first reference frame is painted, so what it draws is never judged. Only
// the steps are checked, each against the frame left by the one before.
struct Family {
    const char* name;
    std::function<void(ToolDamage&)> setup;
    std::vector<Step> steps;
};

// Shift and Ctrl default to off. release carries no modifiers, so a Shift drag lets go of Shift
// only at the release.
void press(ToolDamage& t, float x, float y, bool shift = false, bool ctrl = false) {
    t.canvas(PointerPhase::Press, x, y, shift, ctrl);
}
void move(ToolDamage& t, float x, float y, bool shift = false) { t.canvas(PointerPhase::Move, x, y, shift); }
void release(ToolDamage& t, float x, float y) { t.canvas(PointerPhase::Release, x, y); }

std::vector<Family> families() {
    using model::ShapeKind;
    using model::StampKind;
    // Each entry is run on its own fresh program. Several entries share a name, since the loops
    // below add one per kind.
    std::vector<Family> out;
    // Shapes of every form, Shift locks, and the magnet's indicator over drawn candles.
    for (ShapeKind shape : {ShapeKind(ShapeForm::Rect, model::Fill::Solid), ShapeKind(ShapeForm::Ellipse, model::Fill::Translucent),
                            ShapeKind(ShapeForm::Arrow), ShapeKind(ShapeForm::DoubleArrow),
                            ShapeKind(ShapeForm::Diamond), ShapeKind(ShapeForm::Line)}) {
        // The shape is captured by value because the loop variable ends with the loop, long before
        // the test calls setup. The lesson runs first so there are candles for the magnet to point
        // at. 203,172 is 3 px right of the first candle's x and 2 px below its close.
        out.push_back({"shape", [shape](ToolDamage& t) {
                           t.lesson();
                           t.sim.hotkey(HOTKEY_MAGNET);
                           t.shape_tool(shape);
                       },
                       {{"hover far", [](ToolDamage& t) { move(t, 60, 60); }},
                        {"hover by a candle", [](ToolDamage& t) { move(t, 203, 172); }},
                        {"press on it", [](ToolDamage& t) { press(t, 203, 172); }},
                        {"drag", [](ToolDamage& t) { move(t, 260, 230); }},
                        {"drag far", [](ToolDamage& t) { move(t, 120, 40); }},
                        {"drag with Shift", [](ToolDamage& t) { move(t, 150, 60, true); }},
                        {"drag back", [](ToolDamage& t) { move(t, 230, 190); }},
                        {"release", [](ToolDamage& t) { release(t, 230, 190); }},
                        {"hover away", [](ToolDamage& t) { move(t, 400, 60); }},
                        {"hover by the candle again", [](ToolDamage& t) { move(t, 203, 172); }},
                        {"the pointer leaves", [](ToolDamage& t) { t.sim.leave(SurfaceId::Canvas); }}}});
    }
    // The text editor: open, type, break the line, erase, commit; re-open and change it.
    out.push_back({"text", [](ToolDamage& t) { t.tool(ToolMode::Text); },
                   {{"open", [](ToolDamage& t) { press(t, 100, 100); }},
                    {"type", [](ToolDamage& t) { t.sim.type("Olá"); }},
                    {"line feed", [](ToolDamage& t) { t.sim.char_unit(10); }},
                    {"type more", [](ToolDamage& t) { t.sim.type("mundo grande"); }},
                    {"backspace", [](ToolDamage& t) { t.sim.char_unit(8); }},
                    {"commit", [](ToolDamage& t) { t.sim.char_unit(13); }},
                    {"re-open", [](ToolDamage& t) { press(t, 110, 95); }},
                    {"type into it", [](ToolDamage& t) { t.sim.type("!!"); }},
                    {"commit the change", [](ToolDamage& t) { t.sim.char_unit(13); }},
                    {"new one elsewhere", [](ToolDamage& t) { press(t, 300, 250); }},
                    {"type", [](ToolDamage& t) { t.sim.type("x"); }},
                    {"another click commits", [](ToolDamage& t) { press(t, 350, 60); }}}});
    // Stamps: the hover preview, the held stamp dragged, the numerator.
    for (StampKind kind : {StampKind::Buy, StampKind::Entry, StampKind::Number, StampKind::Crosshair}) {
        // The kind is captured by value, as in the shape loop. The fractional hover and press
        // point puts the preview off the pixel grid, so a pushed rectangle rounded inward would
        // leave changed pixels outside it.
        out.push_back({"stamp", [kind](ToolDamage& t) { t.stamp_tool(kind); },
                       {{"hover", [](ToolDamage& t) { move(t, 100, 100); }},
                        {"hover on", [](ToolDamage& t) { move(t, 140.5f, 130.25f); }},
                        {"press", [](ToolDamage& t) { press(t, 140.5f, 130.25f); }},
                        {"drag", [](ToolDamage& t) { move(t, 200, 160); }},
                        {"release", [](ToolDamage& t) { release(t, 200, 160); }},
                        {"hover next", [](ToolDamage& t) { move(t, 260, 160); }},
                        {"click", [](ToolDamage& t) { press(t, 260, 160); }},
                        {"release", [](ToolDamage& t) { release(t, 260, 160); }},
                        {"hover on", [](ToolDamage& t) { move(t, 300, 200); }},
                        {"the pointer leaves", [](ToolDamage& t) { t.sim.leave(SurfaceId::Canvas); }}}});
    }
    // Instruments: drawn out, hovered, dragged by a handle and by the body.
    for (TradeTool tool : {TradeTool::Ray, TradeTool::RiskReward, TradeTool::FibHalf, TradeTool::HorizontalLine,
                           TradeTool::VerticalLine}) {
        // The same ten steps run for every instrument, including a press 1 px from the point where
        // the first drag was released. With Shift held on the last drag the end may not stay at
        // 260,110, so what that press catches depends on the instrument.
        out.push_back({"trade", [tool](ToolDamage& t) { t.trade_tool(tool); },
                       {{"press", [](ToolDamage& t) { press(t, 150, 200); }},
                        {"drag", [](ToolDamage& t) { move(t, 220, 160); }},
                        {"drag with Shift", [](ToolDamage& t) { move(t, 260, 110, true); }},
                        {"release", [](ToolDamage& t) { release(t, 260, 110); }},
                        {"hover the end", [](ToolDamage& t) { move(t, 261, 111); }},
                        {"press the end", [](ToolDamage& t) { press(t, 261, 111); }},
                        {"drag the end", [](ToolDamage& t) { move(t, 330, 60); }},
                        {"drag it back", [](ToolDamage& t) { move(t, 280, 140); }},
                        {"release", [](ToolDamage& t) { release(t, 280, 140); }},
                        {"hover away", [](ToolDamage& t) { move(t, 40, 290); }}}});
    }
    // Hand-drawn candles: the preview, drags, the gap, a new block, Ctrl+click.
    out.push_back({"candle", [](ToolDamage& t) { t.sim.hotkey(HOTKEY_CANDLE); },
                   {{"hover", [](ToolDamage& t) { move(t, 100, 150); }},
                    {"press", [](ToolDamage& t) { press(t, 100, 150); }},
                    {"drag up", [](ToolDamage& t) { move(t, 100, 110); }},
                    {"drag down", [](ToolDamage& t) { move(t, 100, 190); }},
                    {"release", [](ToolDamage& t) { release(t, 100, 190); }},
                    {"hover", [](ToolDamage& t) { move(t, 140, 120); }},
                    {"arm the gap", [](ToolDamage& t) { t.sim.hotkey(HOTKEY_GAP); }},
                    {"hover with the gap", [](ToolDamage& t) { move(t, 150, 90); }},
                    {"press", [](ToolDamage& t) { press(t, 150, 90); }},
                    {"release", [](ToolDamage& t) { release(t, 150, 90); }},
                    {"Shift press", [](ToolDamage& t) { press(t, 350, 200, true); }},
                    {"drag", [](ToolDamage& t) { move(t, 350, 240, true); }},
                    {"release", [](ToolDamage& t) { release(t, 350, 240); }},
                    {"Ctrl+click the first block", [](ToolDamage& t) { press(t, 100, 170, false, true); }},
                    {"hover", [](ToolDamage& t) { move(t, 200, 200); }}}});
    // Select: hover selection of a block and a text, moves, the block's and the text's
    // handles, an instrument's end.
    out.push_back({"select", [](ToolDamage& t) {
                       // The lesson leaves a block, with its candles near x 200 and y 155 to 200,
                       // and a Fibonacci. A committed text is then added at 60,260 so the steps
                       // can hover a block, a text and an instrument's end under Select.
                       t.lesson();
                       t.tool(ToolMode::Text);
                       press(t, 60, 260);
                       t.sim.type("nota");
                       t.sim.char_unit(13);
                       t.tool(ToolMode::Select);
                   },
                   {{"hover the block", [](ToolDamage& t) { move(t, 200, 185); }},
                    {"press in the block", [](ToolDamage& t) { press(t, 200, 185); }},
                    {"move it", [](ToolDamage& t) { move(t, 170, 150); }},
                    {"move it more", [](ToolDamage& t) { move(t, 120, 190); }},
                    {"release", [](ToolDamage& t) { release(t, 120, 190); }},
                    {"hover the text", [](ToolDamage& t) { move(t, 70, 262); }},
                    {"move away a little", [](ToolDamage& t) { move(t, 60, 240); }},
                    {"Fibonacci end", [](ToolDamage& t) { move(t, 380, 120); }},
                    {"press it", [](ToolDamage& t) { press(t, 380, 120); }},
                    {"drag it", [](ToolDamage& t) { move(t, 420, 80); }},
                    {"release", [](ToolDamage& t) { release(t, 420, 80); }},
                    {"far away", [](ToolDamage& t) { move(t, 20, 20); }}}});
    // The eraser over a drawing, a block and an instrument.
    out.push_back({"eraser", [](ToolDamage& t) {
                       // The ellipse spans 40 to 120 across and 40 to 90 down, so the eraser's
                       // step at 120,65 touches its right edge at mid-height.
                       t.lesson();
                       t.shape_tool(model::ShapeKind(ShapeForm::Ellipse));
                       t.drag({40, 40}, {{120, 90}});
                       // The eraser is chosen last, after every drawing exists, so the steps only
                       // erase and never draw.
                       t.tool(ToolMode::Eraser);
                   },
                   {{"press on nothing", [](ToolDamage& t) { press(t, 300, 30); }},
                    {"over the ellipse", [](ToolDamage& t) { move(t, 120, 65); }},
                    {"over a candle", [](ToolDamage& t) { move(t, 200, 185); }},
                    {"over the Fibonacci", [](ToolDamage& t) { move(t, 350, 250); }},
                    {"release", [](ToolDamage& t) { release(t, 350, 250); }}}});
    // The laser: its dot and trail.
    out.push_back({"laser", [](ToolDamage& t) { t.tool(ToolMode::Laser); },
                   {{"move", [](ToolDamage& t) { move(t, 100, 100); }},
                    {"move", [](ToolDamage& t) { move(t, 140, 120); }},
                    {"time passes", [](ToolDamage& t) { t.sim.advance_ms(100); }},
                    {"move", [](ToolDamage& t) { move(t, 200, 90); }},
                    {"the trail fades", [](ToolDamage& t) { t.sim.advance_ms(400); }}}});
    // Families are rebuilt on every call. The lambdas hold only copied values, so the vector
    // outlives nothing it refers to.
    return out;
}

TEST(ToolDamage, EachGestureRepaintsWhatItChangedAndNoMore) {
    for (const Family& f : families()) {
        // A new program per family, so no drawing, selection or timer carries over from the family
        // before.
        ToolDamage t;
        f.setup(t);
        // The reference frame is painted after setup, so the first step is judged only by what it
        // changes itself.
        render::Pixmap before = full_paint(t.app());
        // A reference to the canvas surface stays valid across steps, and push_count is read from
        // it before each step to tell whether that step pushed.
        const auto& surface = t.shell().surface(SurfaceId::Canvas);
        int pushes = 0, partial = 0;
        for (const Step& step : f.steps) {
            const int count = surface.push_count;
            step.act(t);
            const std::string where = std::string(f.name) + ", " + step.what;
            const render::Pixmap after = full_paint(t.app());
            // A width mismatch would make the pixel comparison meaningless. ASSERT ends the whole
            // test here, skipping the families still to run.
            ASSERT_EQ(surface.pixels.width(), after.width()) << where;
            // Every changed pixel lies inside what was pushed, and the screen is a whole repaint.
            const FrameCheck c = check_frame(surface, count, before, after);
            EXPECT_EQ(c.outside, 0) << where << ": changed pixels outside the push";
            EXPECT_EQ(c.wrong, 0) << where << ": pixels on screen differ from a whole repaint";
            // Only steps that pushed are counted. A push counts as partial when the surface
            // reports a dirty rectangle afterwards.
            if (c.pushed) {
                ++pushes;
                if (surface.dirty) ++partial;
            }
            // Each step is judged against the frame the previous step produced, not against the
            // frame after setup.
            before = after;
        }
        // Most steps push a part of the canvas only.
        EXPECT_GT(partial * 3, pushes * 2) << f.name << ": " << partial << " of " << pushes << " pushes partial";
    }
}

// "Largura 8" in a block's own flyout once changed the candles in place without a damage
// report or a new revision: the screen kept the old bodies until some unrelated repaint.
TEST(ToolDamage, BlockWidthFromTheBlocksOwnFlyoutRepaintsTheBlock) {
    ToolDamage t;
    t.lesson();
    t.tool(ToolMode::Select);
    move(t, 200, 185);  // hovering the block opens its flyout
    // The hover must open the block's own flyout. Without it there is no width item to click and
    // the rest of the test cannot run.
    ASSERT_TRUE(t.app().flyout);
    ASSERT_EQ(t.app().flyout->kind, ui::FlyoutKind::CandleBlock);
    const auto& surface = t.shell().surface(SurfaceId::Canvas);
    for (uint64_t width : {7u, 0u}) {  // "Largura 8" widens the block, "Largura 1" narrows it
        const ui::Flyout& f = *t.app().flyout;
        // The width item is found by its kind and index in the flyout's placed items, not by its
        // position. A layout change does not move the click off target.
        const auto item = std::find_if(f.items.begin(), f.items.end(), [&](const ui::PlacedItem& i) {
            return i.item == ui::FlyoutItem::index(ui::FlyoutItemKind::CandleWidth, width);
        });
        ASSERT_NE(item, f.items.end());
        const base::Point c = item->rect.centre();
        const render::Pixmap before = full_paint(t.app());
        const int count = surface.push_count;
        // Item rectangles are in the flyout's scrolled content, so the scroll is subtracted to get
        // the point on the panel surface.
        t.sim.click(SurfaceId::Panel, c.x, c.y - f.scroll);
        // The block's first candle is the document's first annotation, as the lesson draws it
        // before anything else.
        const auto& candle = std::get<model::Candle>(t.app().document.annotations.front().kind);
        EXPECT_FLOAT_EQ(candle.body, app::candle_body(width, 1)) << width;
        // The reference frame was painted just before the click, so only the width change is
        // judged.
        const FrameCheck check = check_frame(surface, count, before, full_paint(t.app()));
        // A width change that repaints nothing would fail here even when the pixels already on
        // screen still match.
        EXPECT_TRUE(check.pushed) << width;
        EXPECT_EQ(check.outside, 0) << width << ": changed pixels outside the push";
        EXPECT_EQ(check.wrong, 0) << width << ": pixels on screen differ from a whole repaint";
    }
}

}  // namespace
}  // namespace apptest
