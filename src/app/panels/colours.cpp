/*
 * Applies ink and board colour choices to the settings, refusing any choice whose RGB equals the
 * other colour and showing a status toast beside the matching toolbar button instead. Accepted
 * choices close the open panels and mark canvas, toolbar and panel for repaint. The dialog path
 * stores the confirmed colour as the custom one before checking for a clash.
 */
#include "app/panels/colours.h"

#include "app/commands.h"
#include "app/panels/panels.h"
#include "app/status/status.h"

namespace app {

namespace {

// The canvas is included because both the ink and the board change what it paints.
void repaint_colours(App& app) {
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

}  // namespace

void pick_ink(App& app, base::Rgba colour) {
    // The clash is only checked while a board is shown; with the board off, any ink is accepted.
    if (app.settings.board_on && base::same_rgb(colour, app.settings.board_colour)) {
        show_status(app, INK_CLASHES_TEXT, ToolbarButton::Color);
        return;
    }
    app.settings.ink = colour;
    close_panels(app);
    repaint_colours(app);
}

void pick_board(App& app, std::optional<base::Rgba> colour) {
    if (colour && base::same_rgb(*colour, app.settings.ink)) {
        show_status(app, BOARD_CLASHES_TEXT, ToolbarButton::Board);
        return;
    }
    if (colour) {
        // Alpha is forced to 255 so the board is always opaque.
        app.settings.board_colour = app.settings.board_chosen = colour->with_alpha(255);
        app.settings.board_on = true;
    } else {
        app.settings.board_on = false;  // the remembered colour stays for Ctrl+Alt+B
    }
    close_panels(app);
    repaint_colours(app);
}

void choose_board_colour(App& app) {
    close_panels(app);
    app.requests.emplace_back(request::BoardColourDialog{app.settings.board_custom.value_or(app.settings.board_colour)});
}

void board_dialog_result(App& app, base::Rgba chosen) {
    const base::Rgba c = chosen.with_alpha(255);
    // This is stored before the clash check, so a refused colour still opens the dialog next time;
    // in that case only the panel is repainted.
    app.settings.board_custom = c;
    app.dirty.panel = true;
    if (base::same_rgb(c, app.settings.ink)) {
        show_status(app, BOARD_CLASHES_TEXT, ToolbarButton::Board);
        return;
    }
    app.settings.board_colour = app.settings.board_chosen = c;
    app.settings.board_on = true;
    repaint_colours(app);
}

}  // namespace app
