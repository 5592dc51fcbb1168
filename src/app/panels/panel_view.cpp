/*
 * Shows one panel at a time in the panel window, checking the About panel first, then the
 * shortcuts sheet, then the flyout; panel_rect, paint_panel and panel_pointer all test in that
 * order, so the rectangle, the picture and the input always refer to the same panel. Hover lives
 * in app.about_panel.hovered (a row id byte, NO_BUTTON for none) and app.flyout_hovered, and each
 * change sets app.dirty.panel so the window repaints. Signing in and out both only pass the same
 * text to show_status with the About button.
 */
#include "app/panels/panel_view.h"

#include "app/commands.h"
#include "app/dispatch.h"
#include "app/frame.h"
#include "app/panels/items.h"
#include "app/tools/candle_block.h"
#include "ui/about_panel.h"

namespace app {

namespace {

// None when the button is not on the bar; placement then treats it as an empty rectangle at the
// origin.
std::optional<base::RectF> button_rect(const App& app, ToolbarButton button) {
    return ui::toolbar_button_rect(app.toolbar.layout, button);
}

// Built fresh from the stored rows on each call, so hit tests and painting use the rows as last
// laid out for the current scale.
ui::AboutLayout about_layout(const App& app) {
    ui::AboutLayout l;
    l.width = app.about_panel.width;
    l.height = app.about_panel.height;
    l.scale = app.scale;
    for (const auto& row : app.about_panel.rows) l.rows.push_back({ui::AboutRowId(row.id), row.rect()});
    return l;
}

void about_pointer(App& app, const platform::Event& e) {
    auto& p = app.about_panel;
    auto over = ui::about_row_at(about_layout(app), e.client);
    // The hover is kept as the row id byte, with NO_BUTTON meaning no row is under the pointer.
    uint8_t byte = over ? uint8_t(*over) : NO_BUTTON;
    // Only a move changes the hover; a press or release over another row leaves the highlight as
    // it was.
    if (e.phase == platform::PointerPhase::Move && byte != p.hovered) {
        p.hovered = byte;
        app.dirty.panel = true;
    }
    // A row acts on release, and only when the release lands on a row.
    if (e.phase != platform::PointerPhase::Release || !over) return;
    // The Shortcuts row swaps the About panel for the sheet; the Account row signs in or out
    // depending on the current account state.
    if (*over == ui::AboutRowId::Shortcuts) open_shortcuts_panel(app);
    else if (app.account.signed_in) account_sign_out(app);
    else account_sign_in(app);
}

void flyout_pointer(App& app, const platform::Event& e) {
    const Flyout& f = *app.flyout;
    std::optional<ui::FlyoutItem> over;
    // flyout_hit returns an index into f.items.
    if (auto i = ui::flyout_hit(f, e.client)) over = f.items[*i].item;
    switch (e.phase) {
        case platform::PointerPhase::Press: return;
        case platform::PointerPhase::Move:
            if (over != app.flyout_hovered) {
                app.flyout_hovered = over;
                app.dirty.panel = true;
            }
            return;
        case platform::PointerPhase::Release:
            // An item acts on the release over it; a release elsewhere does nothing.
            if (over) run_item(app, *over);
            return;
    }
}

}  // namespace

// Same order as paint_panel and panel_pointer: the About panel, then the shortcuts sheet, then the
// flyout.
std::optional<base::RectI> panel_rect(const App& app) {
    const ToolbarFrame tf = toolbar_frame(app);
    if (app.about_panel.open)
        return place_panel(int32_t(app.about_panel.width), int32_t(app.about_panel.height),
                           button_rect(app, ToolbarButton::About), tf, app.monitor, app.scale, PanelAlign::FarEdge);
    if (app.shortcuts_panel.open)
        return place_panel(int32_t(app.shortcuts_panel.width), int32_t(app.shortcuts_panel.height),
                           button_rect(app, ToolbarButton::About), tf, app.monitor, app.scale, PanelAlign::FarEdge);
    if (!app.flyout) return std::nullopt;
    const Flyout& f = *app.flyout;
    // A CandleBlock flyout sits by the block in the document rather than by a toolbar button; if
    // block_box finds no block, the panel has no rectangle.
    if (f.kind == FlyoutKind::CandleBlock) {
        auto box = block_box(app.document, uint32_t(f.param));
        if (!box) return std::nullopt;
        return ui::place_block_flyout(int32_t(f.width), int32_t(f.height), *box, app.monitor, app.scale);
    }
    // Other flyouts open beside the toolbar button their kind is anchored to.
    return ui::place_flyout(int32_t(f.width), int32_t(f.height), button_rect(app, ui::flyout_anchor(f.kind)), tf.rect,
                            tf.orientation, app.monitor, app.scale);
}

void paint_panel(App& app, render::PixmapView pixmap) {
    if (app.about_panel.open) {
        std::optional<ui::AboutRowId> hovered;
        // NO_BUTTON turns into no highlighted row.
        if (app.about_panel.hovered != NO_BUTTON) hovered = ui::AboutRowId(app.about_panel.hovered);
        ui::paint_about_panel(pixmap, about_layout(app), hovered, app.account.signed_in, &app.text);
    } else if (app.shortcuts_panel.open) {
        ui::paint_shortcuts_sheet(pixmap, app.shortcuts_panel.scale, &app.text);
    } else if (app.flyout) {
        const ui::FlyoutState state = flyout_state(app);
        ui::paint_flyout(pixmap, *app.flyout, {.state = state, .hovered = app.flyout_hovered, .text = &app.text});
    }
}

void panel_pointer(App& app, const platform::Event& e) {
    // The shortcuts sheet is a card to read: clicks on it do nothing.
    if (app.shortcuts_panel.open) return;
    // While the About panel is open, no flyout can be open, so this event never reaches the
    // flyout.
    if (app.about_panel.open) return about_pointer(app, e);
    if (app.flyout) flyout_pointer(app, e);
}

void panel_wheel(App& app, int32_t wheel_delta) {
    if (!app.flyout || wheel_delta == 0) return;
    // Wheel up (a positive delta) shows the items above.
    const int32_t rows = wheel_steps(wheel_delta);
    // A positive delta scrolls by -rows, showing earlier items; scroll_flyout reports whether
    // anything moved. The hover is cleared because other items now sit under the pointer.
    if (ui::scroll_flyout(*app.flyout, wheel_delta > 0 ? -rows : rows)) {
        app.flyout_hovered.reset();
        app.dirty.panel = true;
    }
}

void panel_leave(App& app) {
    // Repaints only if either hover was actually set.
    if (app.about_panel.hovered != NO_BUTTON || app.flyout_hovered) {
        app.about_panel.hovered = NO_BUTTON;
        app.flyout_hovered.reset();
        app.dirty.panel = true;
    }
}

// Both calls give the same message.
void account_sign_in(App& app) { show_status(app, ACCOUNT_UNAVAILABLE_TEXT, ToolbarButton::About); }

void account_sign_out(App& app) { show_status(app, ACCOUNT_UNAVAILABLE_TEXT, ToolbarButton::About); }

}  // namespace app
