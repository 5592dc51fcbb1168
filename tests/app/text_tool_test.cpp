// The Text tool through the running core: opening, typing, committing by every way out,
// the undo steps each commit leaves, and the keyboard asked for and given back.

#include <algorithm>

#include "fixture.h"

#include "app/canvas_input.h"
#include "app/hotkeys.h"

namespace apptest {
namespace {

// Each test starts with the Text tool selected. The helpers drive the simulator on the canvas
// surface, and keys go in as single character units: 13 for Enter, 13 with the second argument
// true for Shift+Enter, and 8 for Backspace.
class TextTool : public Core {
public:
    TextTool() { app::select_tool(app(), app::ToolMode::Text); }

    void click(float x, float y) { sim.click(SurfaceId::Canvas, x, y); }
    void enter() { sim.char_unit(13); }
    void shift_enter() { sim.char_unit(13, true); }
    void backspace() { sim.char_unit(8); }

    // Gives a pointer only when the document holds exactly one annotation, so a test expecting one
    // drawing sees nullptr both on zero and on several.
    const model::Annotation* only() {
        const auto& list = app().document.annotations;
        return list.size() == 1 ? &list[0] : nullptr;
    }
    std::string only_text() {
        auto* a = only();
        return a ? std::get<model::Text>(a->kind).text : std::string("<none>");
    }
    // Dereferences the optional editor unchecked, so it may only be called while an editor is
    // open, between a click and its commit.
    const app::TextEditor& editor() { return *app().tools.editor; }
};

TEST_F(TextTool, WhatIsStoredFromWhatIsTyped) {
    struct Case {
        const char* name;
        std::function<void(TextTool&)> keys;
        const char* stored;  // none when nothing is added
    };
    // Each case runs after a click and ends the editor itself; stored is the exact text of the one
    // annotation, or nullptr when the commit must add nothing. U+3000 counts as a blank, units 9,
    // 0x7F and 0x85 are dropped, and 0xD83D followed by 0xDCC8 must join into one code point.
    std::vector<Case> cases = {
        {"click and Enter", [](TextTool& t) { t.enter(); }, nullptr},
        {"only blanks", [](TextTool& t) { t.sim.type(" \t"); t.shift_enter(); t.sim.type("\u3000"); t.enter(); }, nullptr},
        {"trailing line break trimmed", [](TextTool& t) { t.sim.type("abc"); t.shift_enter(); t.enter(); }, "abc"},
        {"leading empty line kept", [](TextTool& t) { t.shift_enter(); t.sim.type("abc"); t.enter(); }, "\nabc"},
        {"two lines", [](TextTool& t) { t.sim.type("Olá"); t.shift_enter(); t.sim.type("mundo  "); t.enter(); }, "Olá\nmundo"},
        {"Backspace takes a whole é", [](TextTool& t) { t.sim.type("né"); t.backspace(); t.enter(); }, "n"},
        {"Backspace on nothing", [](TextTool& t) { t.backspace(); t.sim.type("x"); t.enter(); }, "x"},
        {"controls ignored", [](TextTool& t) { t.sim.type("a"); t.sim.char_unit(9); t.sim.char_unit(0x7F); t.sim.char_unit(0x85); t.sim.type("b"); t.enter(); }, "ab"},
        {"a surrogate pair is one code point",
         [](TextTool& t) { t.sim.char_unit(0xD83D); t.sim.char_unit(0xDCC8); t.enter(); }, "\U0001F4C8"},
        {"Backspace removes the whole pair",
         [](TextTool& t) { t.sim.type("a"); t.sim.char_unit(0xD83D); t.sim.char_unit(0xDCC8); t.backspace(); t.enter(); }, "a"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing drawings and the undo history lets each case count from zero; without the undo
        // clear, a nothing-added case would still see the steps of earlier cases.
        app::clear_all(app());
        app().document.undo.clear();
        click(300, 200);
        // ASSERT returns from the whole test, so a click that opens no editor also skips every
        // later case.
        ASSERT_TRUE(app().tools.editor.has_value());
        c.keys(*this);
        // Every case ends with Enter, which must close the editor whether or not text was stored.
        EXPECT_FALSE(app().tools.editor.has_value());
        if (!c.stored) {
            EXPECT_EQ(only(), nullptr);
            // A commit that adds nothing must also leave no undo step.
            EXPECT_TRUE(app().document.undo.empty());
            continue;
        }
        ASSERT_NE(only(), nullptr);
        EXPECT_EQ(only_text(), c.stored);
        // A stored text is exactly one undo step.
        EXPECT_EQ(app().document.undo.size(), 1u);
    }
}

// The fault: a long line typed near the right of the monitor ran off its edge.
TEST_F(TextTool, ALongLineWrapsAtTheMonitorsRightEdge) {
    struct Case {
        const char* name;
        const char* typed;
        // True when the breaks are expected at spaces, so turning each break back into a space
        // restores the input; false when a break was put inside a word, so removing it restores
        // the input.
        bool at_blanks;
    };
    const Case cases[] = {
        // Words break at the last blank before the edge.
        {"words", "compra acima da máxima do candle anterior com stop", true},
        // One word wider than the room left breaks before the character that passed the edge.
        {"one long word", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopq", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::clear_all(app());
        // The click lands at x = 1920 − 260 = 1660.
        click(1920 - 260, 500);  // 260 pixels from the right edge, at 16 px
        sim.type(c.typed);
        const app::TextEditor& e = editor();
        std::string_view rest = e.text;
        // Walks the editor text line by line; substr(0, npos) takes the last line whole. Each
        // line's width at the editor's px, added to origin.x, must stay within 1920 − 8 = 1912.
        for (;;) {
            const size_t nl = rest.find('\n');
            EXPECT_LE(e.origin.x + app().text.measure_line(rest.substr(0, nl), e.px), 1920 - 8) << e.text;
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
        // Without at least one inserted break, the width check above would pass even with no wrap
        // at all.
        EXPECT_GE(std::count(e.text.begin(), e.text.end(), '\n'), 1) << e.text;
        // Undoes the inserted breaks to show nothing typed was dropped. This assumes the typed
        // text itself contains no line break.
        std::string joined = e.text;
        if (c.at_blanks) std::replace(joined.begin(), joined.end(), '\n', ' ');
        else std::erase(joined, '\n');
        EXPECT_EQ(joined, c.typed) << "nothing typed is lost, no word is cut";
        // Commits, so the next case starts with no editor open; clear_all then removes the stored
        // text.
        enter();
    }
    // Away from the edge nothing wraps.
    app::clear_all(app());
    // At x = 300 the same sentence fits on the monitor, so the editor text must hold no inserted
    // break.
    click(300, 200);
    sim.type("compra acima da máxima do candle anterior com stop");
    EXPECT_EQ(editor().text, "compra acima da máxima do candle anterior com stop");
}

TEST_F(TextTool, ANewTextTakesTheCurrentStyleAndOpensAboveTheClick) {
    app().settings.text_size_index = 2;  // 30 px
    app().settings.ink = {10, 200, 30, 255};
    click(300, 200);
    EXPECT_EQ(editor().px, 30);
    // The origin is placed 0.65 × px above the click: 200 − 0.65 × 30 = 180.5.
    EXPECT_EQ(editor().origin, (base::Point{300, 200 - 0.65f * 30}));
    sim.type("Lucro");
    enter();
    ASSERT_NE(only(), nullptr);
    const auto& t = std::get<model::Text>(only()->kind);
    EXPECT_EQ(only()->color, (base::Rgba{10, 200, 30, 255}));
    // The annotation's own width stays 0 for text, while the measured line width is kept in the
    // model::Text width.
    EXPECT_EQ(only()->width, 0);
    EXPECT_EQ(t.px, 30);
    // The stored width is the line measured at the text's size when committed, so it is positive
    // for any non-empty text.
    EXPECT_FLOAT_EQ(t.width, app().text.measure_line("Lucro", 30));
    EXPECT_GT(t.width, 0);
}

TEST_F(TextTool, KeyboardIsAskedOnOpenAndGivenBackOnClose) {
    EXPECT_FALSE(shell().canvas_focused());
    click(300, 200);
    EXPECT_TRUE(shell().canvas_focused());
    EXPECT_FALSE(shell().hotkeys().contains(app::HOTKEY_DELETE));  // Delete belongs to typing
    // A second click commits and opens again: the keyboard stays.
    const int calls = shell().focus_calls();
    click(600, 400);
    EXPECT_TRUE(shell().canvas_focused());
    EXPECT_EQ(shell().focus_calls(), calls);
    enter();
    EXPECT_FALSE(shell().canvas_focused());
    // After the last commit Delete is a hotkey again.
    EXPECT_TRUE(shell().hotkeys().contains(app::HOTKEY_DELETE));
}

TEST_F(TextTool, EveryWayOutCommitsWhatWasTyped) {
    struct Case {
        const char* name;
        std::function<void(TextTool&)> leave;
        app::ToolMode tool_after;
        // Ways out that take the drawings away too bring the text back this way.
        std::function<void(TextTool&)> bring_back;
    };
    // Swaps the monitor for full_hd at scale s and tells the simulator the display changed; an
    // open editor must commit on that.
    auto rescale = [](TextTool& t, float s) {
        t.shell().set_monitor(full_hd(s));
        t.sim.display_changed();
    };
    // Escape and right click end in the Mouse tool, hotkey 1 in Draw, and focus loss or a scale
    // change keep Text. In the undo case the commit and its undo both happen inside leave, so
    // nothing is left until hotkey 4 runs. In the clear case, hotkey 3, the undo hotkey, brings it
    // back.
    std::vector<Case> cases = {
        {"Escape hotkey", [](TextTool& t) { t.sim.hotkey(app::HOTKEY_ESCAPE); }, app::ToolMode::Mouse, {}},
        {"Escape typed", [](TextTool& t) { t.sim.char_unit(27); }, app::ToolMode::Mouse, {}},
        {"focus lost", [](TextTool& t) { t.sim.send({.kind = EventKind::KillFocus, .surface = SurfaceId::Canvas}); },
         app::ToolMode::Text, {}},
        {"tool change", [](TextTool& t) { t.sim.hotkey(1); }, app::ToolMode::Draw, {}},
        {"right click", [](TextTool& t) { t.sim.right_down(SurfaceId::Canvas, 5, 5); }, app::ToolMode::Mouse, {}},
        {"scale change", [&](TextTool& t) { rescale(t, 1.5f); }, app::ToolMode::Text, {}},
        {"scale back", [&](TextTool& t) { rescale(t, 1); }, app::ToolMode::Text, {}},
        // Undo commits first, then undoes that very commit.
        {"undo", [](TextTool& t) { t.sim.hotkey(3); }, app::ToolMode::Text, [](TextTool& t) { t.sim.hotkey(4); }},
        {"clear", [](TextTool& t) { t.sim.hotkey(5); }, app::ToolMode::Text, [](TextTool& t) { t.sim.hotkey(3); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reselects Text, because an earlier case may have left a different tool.
        app::select_tool(app(), app::ToolMode::Text);
        app::clear_all(app());
        click(300, 200);
        sim.type("nota");
        c.leave(*this);
        EXPECT_FALSE(app().tools.editor.has_value());
        EXPECT_FALSE(shell().canvas_focused());
        EXPECT_EQ(app().settings.tool, c.tool_after);
        // Where the way out also removed the drawings, the document must be empty before
        // bring_back runs.
        if (c.bring_back) {
            EXPECT_TRUE(app().document.annotations.empty());
            c.bring_back(*this);
        }
        EXPECT_EQ(only_text(), "nota");
    }
}

TEST_F(TextTool, ReopeningEditsInPlaceWithItsOwnColourAndSize) {
    app().settings.ink = {255, 0, 0, 255};
    click(300, 200);
    sim.type("alvo");
    enter();
    // The id and the undo count show whether reopening and an unchanged Enter recreate the text or
    // add a step.
    const uint64_t id = only()->id;
    const size_t steps = app().document.undo.size();
    // New ink and size index are set so the test can show that a reopened text keeps its own
    // style.
    app().settings.ink = {0, 0, 255, 255};
    app().settings.text_size_index = 3;
    // (305, 195) falls on the committed text, so the click reopens it instead of starting a new
    // editor.
    click(305, 195);  // on the text
    ASSERT_TRUE(app().tools.editor.has_value());
    EXPECT_EQ(editor().text, "alvo");
    EXPECT_EQ(editor().colour, (base::Rgba{255, 0, 0, 255}));
    // 22 is the size the text was created with, not the one for index 3 set just above.
    EXPECT_EQ(editor().px, 22);
    // Only the editor shows it while it is edited.
    EXPECT_EQ(only_text(), "");
    // Enter without changes: no step.
    enter();
    // An unchanged commit restores the same text under the same id.
    EXPECT_EQ(only_text(), "alvo");
    EXPECT_EQ(only()->id, id);
    EXPECT_EQ(app().document.undo.size(), steps);

    // A change is one step, undone back to the old text.
    click(305, 195);
    // The typed "s" lands after "alvo", so the reopened editor takes input at the end of its text.
    sim.type("s");
    enter();
    EXPECT_EQ(only_text(), "alvos");
    // The blue ink set earlier does not replace the text's red.
    EXPECT_EQ(only()->color, (base::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(app().document.undo.size(), steps + 1);
    // One undo returns the text to the state before that single edit step.
    sim.hotkey(3);
    EXPECT_EQ(only_text(), "alvo");
}

TEST_F(TextTool, EmptyingAReopenedTextRemovesItAndUndoBringsItBack) {
    click(300, 200);
    sim.type("stop");
    shift_enter();
    sim.type("2");
    enter();
    // Copied by value, because removing the annotation invalidates the pointer.
    const model::Annotation before = *only();
    click(305, 195);
    // "stop", a line break and "2" are six code points, so six Backspaces empty the editor.
    for (int i = 0; i < 6; ++i) backspace();
    enter();
    // Committing an emptied reopened text removes the annotation rather than storing an empty one.
    EXPECT_TRUE(app().document.annotations.empty());
    sim.hotkey(3);
    ASSERT_NE(only(), nullptr);
    EXPECT_EQ(*only(), before);  // whole, with its id
}

TEST_F(TextTool, MovesAndReleasesDoNothingAndOtherDrawingsAreNotReopened) {
    app::select_tool(app(), app::ToolMode::Draw);
    stroke({{300, 200}, {400, 200}});
    app::select_tool(app(), app::ToolMode::Text);
    // The stroke runs from x 300 to 400 along y 200; edited has no value, which shows a new editor
    // rather than a reopened drawing.
    click(350, 200);  // on the stroke: a new editor, the stroke stays
    EXPECT_EQ(editor().text, "");
    EXPECT_FALSE(editor().edited.has_value());
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 500, 500);
    // A pointer move after the click must not shift the open editor.
    EXPECT_EQ(editor().origin.x, 350);
    enter();
    // Enter with nothing typed adds nothing, so the stroke is the only annotation.
    EXPECT_EQ(app().document.annotations.size(), 1u);
}

TEST_F(TextTool, TheEditorShowsItsTextCaretAndFrame) {
    app().settings.ink = {255, 255, 0, 255};
    click(300, 200);
    // Yellow ink, wherever it covers at least half a pixel.
    auto count_ink = [&] {
        int n = 0;
        for (int y = 150; y < 260; ++y)
            for (int x = 280; x < 460; ++x) {
                const uint32_t p = canvas_pixel(x, y);
                const int a = int(p >> 24), r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
                n += a >= 128 && r == a && g == a && b < 8;
            }
        return n;
    };
    // The dashed white frame at alpha 179 along its top edge, 2 px above the origin.
    const auto& e = editor();
    // Scans the row at floor(origin.y − 2) and the row below it, from 4 px left of the origin to
    // 60 px right of it. A pixel counts when its alpha is between 140 and 179 and its blue equals
    // its alpha.
    auto frame_dashes = [&] {
        int n = 0;
        const int y = int(std::floor(e.origin.y - 2));
        for (int x = int(e.origin.x) - 4; x < int(e.origin.x) + 60; ++x) {
            // Taking the larger packed value of the two rows lets a frame edge that falls between
            // rows at a fractional origin y still count; alpha sits in the top byte, so it
            // dominates the comparison.
            const uint32_t p = std::max(canvas_pixel(x, y), canvas_pixel(x, y + 1));
            n += (p >> 24) >= 140 && (p >> 24) <= 179 && (p & 255) == (p >> 24);
        }
        return n;
    };
    // With nothing typed, only the caret is ink, giving more than 10 pixels; typing "Olá" must add
    // more than 20.
    const int caret = count_ink();
    EXPECT_GT(caret, 10);
    EXPECT_GT(frame_dashes(), 20);
    // With 64 pixels scanned, a count above 20 but below 50 shows gaps in the line.
    EXPECT_LT(frame_dashes(), 50);  // dashed, not solid
    sim.type("Olá");
    EXPECT_GT(count_ink(), caret + 20);
    enter();
    // Committed: drawn from the static layer, without caret or frame.
    EXPECT_EQ(frame_dashes(), 0);
    // After commit the frame is gone but the text's ink is still drawn.
    EXPECT_GT(count_ink(), 20);
}

}  // namespace
}  // namespace apptest
