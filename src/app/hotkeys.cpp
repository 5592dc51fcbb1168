/*
 * Decides when the plain Escape and Delete keys are held as global hotkeys, and maps each hotkey
 * id to its action. sync_frame calls arm_conditional_hotkeys after every handled event. That
 * function compares the wanted state from escape_wanted and delete_wanted with the flags kept in
 * app.book, and only a difference calls the shell. run_hotkey sends Escape and Delete to their own
 * actions and looks up every other id in HOTKEY_TABLE.
 */
#include "app/hotkeys.h"

#include "app/canvas_input.h"
#include "app/commands.h"
#include "app/panels/panels.h"
#include "app/replay/replay.h"
#include "app/results/results.h"
#include "app/replay/trading.h"
#include "app/tools/candle.h"
#include "app/tools/text_tool.h"

namespace app {

// Escape is wanted whenever it has something to close or leave: an about or shortcuts panel, a
// flyout, a tool other than Mouse, or the result panel.
bool escape_wanted(const App& app) {
    return app.about_panel.open || app.shortcuts_panel.open || app.flyout.has_value() ||
           app.settings.tool != ToolMode::Mouse || results_panel_open(app);
}

// While text is being edited, Delete stays unregistered so the key reaches the text instead of
// deleting the last drawing.
bool delete_wanted(const App& app) { return app.settings.tool != ToolMode::Mouse && !editing_text(app); }

void arm_conditional_hotkeys(App& app, platform::Shell& shell) {
    // A frame where nothing changed makes no system call, because only a wanted state that differs
    // from the flag reaches the shell.
    auto arm = [&shell](bool want, bool& flag, int32_t id, uint32_t key) {
        if (want == flag) return;
        if (want) shell.register_hotkey(id, CONDITIONAL_HOTKEY_MODIFIERS, key);
        else shell.unregister_hotkey(id);
        flag = want;
    };
    arm(escape_wanted(app), app.book.escape_registered, HOTKEY_ESCAPE, VK_ESCAPE_KEY);
    arm(delete_wanted(app), app.book.delete_registered, HOTKEY_DELETE, VK_DELETE_KEY);
}

// Escape works in two stages. With no panel open, the Mouse tool and no pending price click, it
// closes the result panel. Otherwise it closes panels, cancels the click and returns to Mouse, so
// the result panel waits for the next press.
void escape_action(App& app) {
    // The result panel goes last: Esc first puts away a flyout or the pen drawing over it.
    if (!any_panel_open(app) && app.settings.tool == ToolMode::Mouse && !app.replay.price_click) {
        close_results_panel(app);
        return;
    }
    close_panels(app);
    cancel_price_click(app);
    select_tool(app, ToolMode::Mouse);
    app.dirty.ticket = true;
}

namespace {

void run_action(App& app, HotkeyAction action) {
    switch (action) {
        case HotkeyAction::DrawOrMouse:
            select_tool(app, app.settings.tool == ToolMode::Draw ? ToolMode::Mouse : ToolMode::Draw);
            return;
        case HotkeyAction::LaserOrMouse: toggle_tool(app, ToolMode::Laser); return;
        case HotkeyAction::Undo: undo(app); return;
        case HotkeyAction::Redo: redo(app); return;
        case HotkeyAction::ClearAll: clear_all(app); return;
        case HotkeyAction::SaveImage: save_image(app); return;
        case HotkeyAction::Collapse: set_collapsed(app, !app.toolbar.collapsed); return;
        // The trade tool is set to Candle even when this switches back to Mouse, so the next Trade
        // selection starts on candles; the panel is marked for repainting.
        case HotkeyAction::CandleOrMouse:
            select_tool(app, candle_tool_active(app) ? ToolMode::Mouse : ToolMode::Trade);
            app.settings.trade_tool = model::TradeTool::Candle;
            app.dirty.panel = true;
            return;
        case HotkeyAction::Magnet: toggle_magnet(app); return;
        case HotkeyAction::Board: toggle_board(app); return;
        case HotkeyAction::Shortcuts:
            if (app.shortcuts_panel.open) close_panels(app);
            else open_shortcuts_panel(app);
            return;
        case HotkeyAction::CandleGap:
            // Coming from another tool first clears the gap flag, so the first press always arms
            // it. For example, with Draw active and gap_armed true, the flag becomes false and
            // then toggles to true.
            if (!candle_tool_active(app)) {
                app.settings.trade_tool = model::TradeTool::Candle;
                select_tool(app, ToolMode::Trade);
                app.settings.gap_armed = false;
            }
            app.settings.gap_armed = !app.settings.gap_armed;
            show_status(app, app.settings.gap_armed ? "Gap armado: o próximo candle abre onde você clicar" : "Gap desarmado",
                        ToolbarButton::Trade);
            app.dirty.canvas = true;
            return;
        case HotkeyAction::ReplayNext:
        case HotkeyAction::ReplayBack:
        case HotkeyAction::ReplayPlay:
        case HotkeyAction::ReplayBuy:
        case HotkeyAction::ReplaySell:
        case HotkeyAction::ReplayFlatten:
            replay_hotkey(app, action);
            return;
    }
}

}  // namespace

// The Escape and Delete ids are checked before the table, and an id found in neither does nothing.
void run_hotkey(App& app, int32_t id) {
    if (id == HOTKEY_ESCAPE) return escape_action(app);
    if (id == HOTKEY_DELETE) return delete_last(app);
    for (const auto& e : HOTKEY_TABLE) {
        if (e.id == id) return run_action(app, e.action);
    }
}

}  // namespace app
