// Hotkey actions and the arming of Escape and Delete.

#include <functional>
#include <string>

#include "app/hotkeys.h"
#include "app/panels/colours.h"
#include "fixture.h"
#include "replay_fixture.h"
#include "ui/about_panel.h"
#include "ui/flyout.h"
#include "ui/ticket.h"

namespace apptest {
namespace {

using app::ToolMode;

// True when the shell holds a registration under that id; this tells which conditional hotkeys the
// program has armed at the moment.
bool registered(platform::HeadlessShell& shell, int32_t id) { return shell.hotkeys().contains(id); }

TEST_F(Core, EscapeAndDeleteAreRegisteredExactlyUnderTheirConditions) {
    struct Case {
        const char* situation;
        std::function<void(Core&)> setup;
        bool escape, del;
    };
    std::vector<Case> cases = {
        {"Mouse, nothing open", [](Core&) {}, false, false},
        {"Mouse with a flyout", [](Core& c) { c.click_button(13); }, true, false},
        {"Mouse with the about panel", [](Core& c) { c.click_button(19); }, true, false},
        {"Mouse with the shortcuts panel", [](Core& c) { c.sim.hotkey(11); }, true, false},
        {"a drawing tool", [](Core& c) { c.sim.hotkey(1); }, true, true},
        {"a tool while text is edited",
         [](Core& c) {
             c.sim.hotkey(1);
             // An open text editor makes Delete unwanted while Escape stays wanted; the toolbar
             // move after it makes the program sync its registrations to that state.
             c.app().tools.editor.emplace();
             c.sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 5);
         },
         true, false},
    };
    for (auto& c : cases) {
        // Every case starts from the same place. Escape (hotkey 100) returns to Mouse with panels
        // closed, the text editor is dropped by hand, and a toolbar move lets the program sync its
        // registrations before the case's setup runs.
        sim.hotkey(100);  // back to Mouse with nothing open
        app().tools.editor.reset();
        sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, 22, 4);
        c.setup(*this);
        EXPECT_EQ(registered(shell(), app::HOTKEY_ESCAPE), c.escape) << c.situation;
        EXPECT_EQ(registered(shell(), app::HOTKEY_DELETE), c.del) << c.situation;
        // Beyond being registered, the exact modifier and virtual-key values the shell received
        // are pinned, as given, for Escape and Delete.
        if (c.escape) {
            EXPECT_EQ(shell().hotkeys().at(app::HOTKEY_ESCAPE).modifiers, 0x4000u);
            EXPECT_EQ(shell().hotkeys().at(app::HOTKEY_ESCAPE).virtual_key, 0x1Bu);
        }
        if (c.del) {
            EXPECT_EQ(shell().hotkeys().at(app::HOTKEY_DELETE).virtual_key, 0x2Eu);
        }
    }
}

TEST_F(Core, ARefusedConditionalHotkeyIsTriedAgainOnlyAfterItsConditionChangedTwice) {
    shell().refuse_hotkey(app::HOTKEY_ESCAPE);
    sim.hotkey(1);  // wanted: tried once, refused
    sim.hotkey(9);  // still wanted: not tried again
    // Counts every registration attempt the shell recorded for Escape, whether it was refused or
    // not.
    auto tries = [&] {
        return std::count(shell().hotkey_calls().begin(), shell().hotkey_calls().end(), app::HOTKEY_ESCAPE);
    };
    // Hotkey 9 only flips the magnet while Draw stays chosen, so Escape is still wanted and the
    // refused registration must not be tried again.
    EXPECT_EQ(tries(), 1);
    sim.hotkey(1);  // back to Mouse: unregistered (ignored) …
    sim.hotkey(1);  // … and wanted again: tried again
    // Going unwanted (Mouse) and then wanted (Draw) again is the condition change that allows a
    // second attempt.
    EXPECT_EQ(tries(), 2);
}

TEST_F(Core, EscapeClosesPanelsAndReturnsToMouse) {
    sim.hotkey(1);
    // Button 14, pressed with Draw active, opens a flyout. Escape must both close it and leave
    // Draw, and in Mouse with nothing open neither Escape nor Delete stays registered.
    click_button(14);
    ASSERT_TRUE(app().flyout);
    sim.hotkey(100);
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);
    EXPECT_FALSE(app().flyout);
    EXPECT_FALSE(registered(shell(), app::HOTKEY_ESCAPE));
    EXPECT_FALSE(registered(shell(), app::HOTKEY_DELETE));
}

TEST_F(Core, DeleteRemovesTheNewestDrawingWherEverItIsAsOneStep) {
    sim.hotkey(1);
    stroke({{10, 10}, {20, 20}});
    stroke({{30, 10}, {40, 20}});
    stroke({{50, 10}, {60, 20}});
    uint64_t first = app().document.annotations[0].id;
    uint64_t second = app().document.annotations[1].id;
    sim.hotkey(3);  // undo the newest
    // The third stroke is undone, so hotkey 101 deletes the newest drawing still shown, the second
    // one, and leaves only the first.
    sim.hotkey(101);
    ASSERT_EQ(app().document.annotations.size(), 1u);
    EXPECT_EQ(app().document.annotations[0].id, first);
    // One undo puts the deleted second drawing back at index 1, so deletion is a single step that
    // remembers the drawing's place.
    sim.hotkey(3);
    ASSERT_EQ(app().document.annotations.size(), 2u);
    EXPECT_EQ(app().document.annotations[1].id, second);
    // The undo depth here is 2: three strokes, less the undone one, plus the delete, less its
    // undo. Clearing the list directly keeps that depth, so a Delete with nothing shown must add
    // no step.
    app().document.annotations.clear();
    sim.hotkey(101);  // nothing to delete: no step
    EXPECT_EQ(app().document.undo.size(), 2u);
}

TEST_F(Core, CtrlAltBTurnsTheBoardOnInAColourThatDiffersFromTheInk) {
    struct Case {
        base::Rgba ink, board, expect;
    } cases[] = {
        {{255, 45, 166, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {{255, 45, 166, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {{10, 20, 30, 255}, {10, 20, 30, 128}, {255, 255, 255, 255}},  // alpha does not count
        {{255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}},
    };
    // Each case starts with the board off. Hotkey 10 turns the board on in the chosen colour
    // unless that colour equals the ink in RGB, in which case white is used, or black when the ink
    // itself is white; a second press turns the board off again.
    for (auto c : cases) {
        app().settings.board_on = false;
        app().settings.ink = c.ink;
        app().settings.board_chosen = c.board;
        sim.hotkey(10);
        EXPECT_TRUE(app().settings.board_on);
        EXPECT_EQ(app().settings.board_colour, c.expect);
        sim.hotkey(10);
        EXPECT_FALSE(app().settings.board_on);
    }
}

// Black board, then "Transparente"; with black ink Ctrl+Alt+B showed the white stand-in,
// and later, with pink ink, white again instead of the black the teacher chose.
TEST_F(Core, CtrlAltBForgetsTheChosenBoardColourAfterAFallback) {
    const base::Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255}, pink{255, 45, 166, 255};
    // Picking black and then nullopt leaves black as the chosen board colour with the board off.
    app::pick_board(app(), black);
    app::pick_board(app(), std::nullopt);  // "Transparente"
    ASSERT_FALSE(app().settings.board_on);
    app::pick_ink(app(), black);
    // With black ink, the hotkey shows white because the chosen colour matches the ink.
    sim.hotkey(10);
    EXPECT_EQ(app().settings.board_colour, white) << "the stand-in for one showing";
    sim.hotkey(10);
    // After the board is turned off and the ink becomes pink, the chosen black no longer matches
    // the ink, so the board must come on in black, not in the white used before.
    app::pick_ink(app(), pink);
    sim.hotkey(10);
    EXPECT_TRUE(app().settings.board_on);
    EXPECT_EQ(app().settings.board_colour, black);
}

TEST_F(Core, BoardOnPaintsTheCanvasOpaque) {
    app().settings.board_chosen = {10, 20, 30, 255};
    sim.hotkey(10);
    uint32_t p = canvas_pixel(960, 540);
    // The expected pixel is built with its first three channels given as 30, 20, 10 for the board
    // {10, 20, 30}, the order make_pixel takes them in; the centre of the screen must be that
    // colour, fully opaque.
    EXPECT_EQ(p, render::make_pixel(30, 20, 10, 255));
}

TEST_F(Core, DrawHotkeyTogglesAndSwitchesFromOtherTools) {
    sim.hotkey(1);
    EXPECT_EQ(app().settings.tool, ToolMode::Draw);
    EXPECT_FALSE(app().flyout) << "no flyout opens from the hotkey";
    sim.hotkey(1);
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);
    // Hotkey 1 switches from any other tool to Draw, here Text, and does not drop to Mouse; it
    // only returns to Mouse when Draw is already chosen.
    app::select_tool(app(), ToolMode::Text);
    sim.hotkey(1);
    EXPECT_EQ(app().settings.tool, ToolMode::Draw);
}

TEST_F(Core, CandleHotkeysSelectTheCandleToolAndArmTheGap) {
    app().settings.trade_tool = model::TradeTool::Ray;
    // Hotkey 8 picks Trade with Candle whatever trade tool was stored before, and pressed again it
    // returns to Mouse.
    sim.hotkey(8);
    EXPECT_EQ(app().settings.tool, ToolMode::Trade);
    EXPECT_EQ(app().settings.trade_tool, model::TradeTool::Candle);
    sim.hotkey(8);
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);

    // Hotkey 12 selects Trade and arms the gap, showing a bubble anchored at 4; the next press
    // disarms it. The third press arms it once more so the tool change on hotkey 1 can be seen to
    // disarm it.
    sim.hotkey(12);
    EXPECT_EQ(app().settings.tool, ToolMode::Trade);
    EXPECT_TRUE(app().settings.gap_armed);
    EXPECT_EQ(bubble_text(), "Gap armado: o próximo candle abre onde você clicar");
    EXPECT_EQ(app().toast->anchor, 4);
    sim.hotkey(12);
    EXPECT_FALSE(app().settings.gap_armed);
    EXPECT_EQ(bubble_text(), "Gap desarmado");
    sim.hotkey(12);
    sim.hotkey(1);  // any tool change disarms the gap
    EXPECT_FALSE(app().settings.gap_armed);
}

TEST_F(Core, ShortcutsHotkeyOpensClosesAndReplacesAFlyout) {
    click_button(4);
    ASSERT_TRUE(app().flyout);
    // The flyout opened by button 4 is replaced by the shortcuts panel on the panel surface, 790
    // wide; a second press closes the panel and hides that surface.
    sim.hotkey(11);
    EXPECT_TRUE(app().shortcuts_panel.open);
    EXPECT_FALSE(app().flyout);
    EXPECT_EQ(shell().surface(SurfaceId::Panel).state.shown_rect.width, 790);
    sim.hotkey(11);
    EXPECT_FALSE(app().shortcuts_panel.open);
    EXPECT_FALSE(shell().surface(SurfaceId::Panel).state.shown);
}

TEST_F(Core, CollapseHotkeyAndMagnetFlip) {
    sim.hotkey(7);
    EXPECT_TRUE(app().toolbar.collapsed);
    sim.hotkey(7);
    EXPECT_FALSE(app().toolbar.collapsed);
    sim.hotkey(9);
    EXPECT_TRUE(app().settings.magnet);
    sim.hotkey(9);
    EXPECT_FALSE(app().settings.magnet);
}

TEST_F(Core, ReplayHotkeysWithoutAReplayPointToTheReplayButton) {
    // Ids 13 to 18 are the replay hotkeys. With no replay open, each must show the same toast
    // anchored at 7.
    for (int id = 13; id <= 18; ++id) {
        sim.hotkey(id);
        ASSERT_TRUE(app().toast) << id;
        EXPECT_EQ(app().toast->text, "Abra o Replay no botão Replay da barra") << id;
        EXPECT_EQ(app().toast->anchor, 7) << id;
    }
    // An id outside the table has no effect, yet it is still reported as handled.
    EXPECT_TRUE(sim.hotkey(999).handled) << "unknown ids do nothing but are still answered";
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Each of the eighteen global hotkeys, sent to a program with a drawing, one undone drawing
// and the pen chosen, has its own effect: a hotkey wired to another action fails its row.
TEST(GlobalHotkeys, EachHasItsOwnEffect) {
    using Check = std::function<void(Program&)>;
    const std::string no_replay = "Abra o Replay no botão Replay da barra";
    auto replay_hint = [&](Program& p) {
        ASSERT_TRUE(p.app().toast);
        EXPECT_EQ(p.app().toast->text, no_replay);
    };
    struct Case {
        int32_t id;
        const char* what;
        Check check;
    };
    // Each row is checked against the same start: Draw chosen, one drawing shown and one on redo.
    // Undo, redo and clear therefore each leave counts that no other action gives.
    const Case cases[] = {
        {1, "D: pen off, back to Mouse", [](Program& p) { EXPECT_EQ(p.app().settings.tool, ToolMode::Mouse); }},
        {2, "L: laser", [](Program& p) { EXPECT_EQ(p.app().settings.tool, ToolMode::Laser); }},
        {3, "Z: undo",
         [](Program& p) {
             // Undo from one shown and one redo leaves nothing shown and two steps on redo.
             EXPECT_EQ(p.app().document.annotations.size(), 0u);
             EXPECT_EQ(p.app().document.redo.size(), 2u);
         }},
        {4, "Y: redo",
         [](Program& p) {
             EXPECT_EQ(p.app().document.annotations.size(), 2u);
             EXPECT_TRUE(p.app().document.redo.empty());
         }},
        {5, "X: clear all",
         [](Program& p) {
             // Clear all must leave a Cleared step on top of the undo stack and empty the redo
             // stack.
             EXPECT_TRUE(p.app().document.annotations.empty());
             ASSERT_FALSE(p.app().document.undo.empty());
             EXPECT_TRUE(std::holds_alternative<model::edit::Cleared>(p.app().document.undo.back()));
             EXPECT_TRUE(p.app().document.redo.empty());
         }},
        {6, "S: screenshot", [](Program& p) { EXPECT_EQ(p.shell().screenshot_count(), 1); }},
        {7, "H: collapse", [](Program& p) { EXPECT_TRUE(p.app().toolbar.collapsed); }},
        {8, "C: candle tool",
         [](Program& p) {
             EXPECT_EQ(p.app().settings.tool, ToolMode::Trade);
             EXPECT_EQ(p.app().settings.trade_tool, model::TradeTool::Candle);
             EXPECT_FALSE(p.app().settings.gap_armed);
         }},
        {9, "M: magnet", [](Program& p) { EXPECT_TRUE(p.app().settings.magnet); }},
        {10, "B: board", [](Program& p) { EXPECT_TRUE(p.app().settings.board_on); }},
        {11, "A: shortcuts sheet", [](Program& p) { EXPECT_TRUE(p.app().shortcuts_panel.open); }},
        {12, "G: candle gap",
         [](Program& p) {
             EXPECT_TRUE(p.app().settings.gap_armed);
             EXPECT_EQ(p.app().settings.tool, ToolMode::Trade);
         }},
        {13, "Right: replay step", replay_hint},
        {14, "Left: replay back", replay_hint},
        {15, "Space: replay play", replay_hint},
        {16, "Up: buy", replay_hint},
        {17, "Down: sell", replay_hint},
        {18, "0: flatten", replay_hint},
    };
    // One row per HOTKEY_TABLE entry, so a hotkey added to the table without a row here fails.
    ASSERT_EQ(std::size(cases), app::HOTKEY_TABLE.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new program for each row, each with its own data folder, so no effect carries into the
        // next row.
        Program p;
        p.click_button(uint8_t(ui::ToolbarButton::Draw));
        p.stroke({{10, 10}, {60, 60}});
        p.stroke({{100, 10}, {160, 60}});
        p.click_button(uint8_t(ui::ToolbarButton::Undo));
        ASSERT_EQ(p.app().settings.tool, ToolMode::Draw);
        ASSERT_EQ(p.app().document.annotations.size(), 1u);
        ASSERT_EQ(p.app().document.redo.size(), 1u);
        ASSERT_FALSE(p.app().toast);
        ASSERT_EQ(p.shell().screenshot_count(), 0);

        // Rows other than 3, 4 and 5 must leave the one shown drawing and the one redo step
        // untouched.
        p.sim.hotkey(c.id);
        c.check(p);
        // Only the edit hotkeys touch the drawings.
        if (c.id != 3 && c.id != 4 && c.id != 5) {
            EXPECT_EQ(p.app().document.annotations.size(), 1u);
            EXPECT_EQ(p.app().document.redo.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// The virtual key a key name stands for as the program's texts print it.
std::optional<uint32_t> key_named(std::string_view name) {
    // Arrows and Espaço map to fixed virtual keys; a single capital letter or digit uses its own
    // character code, and anything else, lower case included, yields nullopt.
    if (name == "→") return 0x27;
    if (name == "←") return 0x25;
    if (name == "↑") return 0x26;
    if (name == "↓") return 0x28;
    if (name == "Espaço") return 0x20;
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return uint32_t(name[0]);
    return std::nullopt;
}

// What is wrong with the keys a text names: a "Ctrl+Alt+key" the hotkey table does not
// hold, or Space named without Ctrl+Alt (Space alone is no key the program hears). Empty
// when every key checks out.
std::string wrong_keys(std::string_view text) {
    constexpr std::string_view PREFIX = "Ctrl+Alt+";
    std::string wrong;
    // Every occurrence of Ctrl+Alt+ is checked, and the next search starts one character past the
    // last.
    for (size_t at = text.find(PREFIX); at != std::string_view::npos; at = text.find(PREFIX, at + 1)) {
        std::string_view rest = text.substr(at + PREFIX.size());
        std::optional<uint32_t> key;
        // Multi-byte names are tried first, since their first byte alone is no key name.
        for (std::string_view name : {"→", "←", "↑", "↓", "Espaço"})
            if (rest.starts_with(name)) key = key_named(name);
        // Otherwise only the first byte after the prefix counts, so "Enter" is read as E, which no
        // entry of the table holds.
        if (!key && !rest.empty()) key = key_named(rest.substr(0, 1));
        // A key checks out when some table entry has that virtual key; "Q" gives 0x51, which none
        // has, so "Ctrl+Alt+Q fecha" is reported.
        const bool in_table = key && std::ranges::any_of(app::HOTKEY_TABLE, [&](const app::HotkeyEntry& e) {
                                  return e.virtual_key == *key;
                              });
        if (!in_table) wrong += "unknown key after Ctrl+Alt+ in \"" + std::string(text) + "\"; ";
    }
    // Each Espaço must sit right after Ctrl+Alt+; the at < PREFIX.size() test keeps the substring
    // from starting before the text.
    for (size_t at = text.find("Espaço"); at != std::string_view::npos; at = text.find("Espaço", at + 1))
        if (at < PREFIX.size() || text.substr(at - PREFIX.size(), PREFIX.size()) != PREFIX)
            wrong += "Space without Ctrl+Alt in \"" + std::string(text) + "\"; ";
    return wrong;
}

TEST(KeyNames, TheCheckCatchesWrongKeys) {
    // One string that passes, then three that fail: Space named alone, a letter with no table
    // entry, and a key name read by its first letter only.
    EXPECT_EQ(wrong_keys("Ctrl+Alt+→ avança, Ctrl+Alt+Espaço dá play"), "");
    EXPECT_NE(wrong_keys("Ctrl+Alt+→ avança, Espaço dá play"), "");
    EXPECT_NE(wrong_keys("Ctrl+Alt+Q fecha"), "");
    EXPECT_NE(wrong_keys("Ctrl+Alt+Enter"), "");
}

// The Replay's opening message said Space plays; only Ctrl+Alt+Space does. Every message,
// label and tooltip that names a key must name one of the table.
TEST_F(ReplayCore, EspacoDaPlayIsNotTrue) {
    std::vector<std::string> texts;
    // Opening the replay on a day shows the toast that names its keys; the exact text is pinned in
    // addition to being checked.
    open_replay(day(2026, 3, 10));
    texts.push_back(toast());
    EXPECT_EQ(toast(), "Replay em 10/03/2026: Ctrl+Alt+→ avança, Ctrl+Alt+Espaço dá play");
    // The texts gathered are the tooltips of every toolbar button and of each ticket control in
    // both collapsed states where one exists, plus the titles and item labels of every flyout kind
    // up to Bot except Calendar, built at scale 1 with a default state.
    for (uint8_t b = 0; b < ui::TOOLBAR_BUTTON_COUNT; ++b)
        texts.emplace_back(ui::toolbar_tooltip(ui::ToolbarButton(b)));
    for (uint8_t c = 0; c < ui::TICKET_CONTROL_COUNT; ++c)
        for (bool collapsed : {false, true})
            if (auto t = ui::ticket_tooltip(ui::TicketControl(c), collapsed)) texts.emplace_back(*t);
    for (uint8_t k = 0; k <= uint8_t(ui::FlyoutKind::Bot); ++k) {
        if (ui::FlyoutKind(k) == ui::FlyoutKind::Calendar) continue;
        const ui::Flyout f = ui::build_flyout(ui::FlyoutKind(k), 1, ui::FlyoutState{});
        for (const auto& title : f.titles) texts.push_back(title.text);
        for (const auto& placed : f.items)
            if (auto label = ui::item_label(placed.item)) texts.emplace_back(*label);
    }
    // Each sheet row goes into the texts as key plus description, and its key alone, ended by "|",
    // goes into sheet_keys so a later search matches a whole key rather than a prefix.
    std::string sheet_keys;
    for (const auto& group : ui::shortcut_groups()) {
        texts.emplace_back(group.title);
        for (const auto& row : group.rows) {
            texts.push_back(std::string(row.key) + " " + std::string(row.description));
            sheet_keys += std::string(row.key) + "|";
        }
    }
    for (const std::string& t : texts) EXPECT_EQ(wrong_keys(t), "");
    // And the sheet lists every key of the table.
    for (const app::HotkeyEntry& e : app::HOTKEY_TABLE) {
        // For each table entry, the name whose virtual key matches is looked up, and listed
        // becomes true when "Ctrl+Alt+name|" appears in the sheet.
        bool listed = false;
        for (std::string_view name : {"→", "←", "↑", "↓", "Espaço", "A", "B", "C", "D", "G", "H", "L", "M", "S", "X",
                                      "Y", "Z", "0"})
            if (key_named(name) == e.virtual_key) listed = sheet_keys.find("Ctrl+Alt+" + std::string(name) + "|") != std::string::npos;
        EXPECT_TRUE(listed) << "hotkey " << e.id << " missing from the shortcuts sheet";
    }
}

}  // namespace
}  // namespace apptest
