/*
 * Opens, closes and lays out the panel records held in App so that at most one of the flyout, the
 * About panel and the shortcuts sheet is open: each opener closes the other two, drops an armed
 * template deletion, hides the tooltip and marks the toolbar and panel dirty. Sizes are fixed
 * design pixels times app.scale, rounded. The rest maps the open panel to a screen rectangle,
 * paints it and routes pointer, wheel and leave events to it, always checking the About panel, the
 * sheet and the flyout in that order. Calendar flyouts only carry their size and handle their own
 * pointer input.
 */
#include "app/panels/panels.h"

#include <cmath>

#include "app/frame.h"
#include "app/placement.h"
#include "app/account/account.h"
#include "app/dispatch.h"
#include "app/panels/items.h"
#include "app/replay/replay.h"
#include "app/status/status.h"
#include "app/templates/templates.h"
#include "app/tools/candle.h"
#include "ui/about_panel.h"
#include "ui/calendar.h"

namespace app {

using platform::PointerPhase;

namespace {

// std::lround rounds halves away from zero, e.g. 790 × 1.25 = 987.5 gives 988.
int32_t round_px(float v) { return int32_t(std::lround(v)); }

// Clears the hover too, so a reopened panel does not show a stale highlight.
void close_about(App& app) {
    app.about_panel.open = false;
    app.about_panel.hovered = NO_BUTTON;
}

void close_shortcuts(App& app) { app.shortcuts_panel.open = false; }

void close_flyout(App& app) {
    app.flyout.reset();
    app.flyout_hovered.reset();
}


}  // namespace

// Only kinds that show one subject compare param; for any other kind, a toggle with any param
// matches the open flyout.
bool same_flyout(const Flyout& f, FlyoutKind kind, int64_t param) {
    if (f.kind != kind) return false;
    if (kind == FlyoutKind::CandleBlock || kind == FlyoutKind::Calendar) return f.param == param;
    return true;
}

bool any_panel_open(const App& app) {
    return app.flyout.has_value() || app.about_panel.open || app.shortcuts_panel.open;
}

// Marks the panel dirty only if a deletion was actually armed.
void disarm_template_delete(App& app) {
    if (!app.templates.pending_delete) return;
    app.templates.pending_delete.reset();
    app.dirty.panel = true;
}

// The other panels are closed before the new flyout is laid out, and any open flyout, even one of
// the same kind, is replaced.
void open_flyout(App& app, FlyoutKind kind, int64_t param) {
    disarm_template_delete(app);
    close_about(app);
    close_shortcuts(app);
    app.flyout = layout_flyout(app, kind, param);
    app.flyout_hovered.reset();
    hide_tooltip(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void toggle_flyout(App& app, FlyoutKind kind, int64_t param) {
    // The same flyout closes; another kind, block or month replaces it through open_flyout.
    if (app.flyout && same_flyout(*app.flyout, kind, param)) {
        close_flyout(app);
        app.dirty.toolbar = true;
        app.dirty.panel = true;
        return;
    }
    open_flyout(app, kind, param);
}

// Returns early when nothing is open, so nothing is marked for repaint.
void close_panels(App& app) {
    if (!any_panel_open(app)) return;
    close_flyout(app);
    close_about(app);
    close_shortcuts(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

// An open flyout is left untouched.
void close_about_panels(App& app) {
    if (!app.about_panel.open && !app.shortcuts_panel.open) return;
    close_about(app);
    close_shortcuts(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void open_shortcuts_panel(App& app) {
    disarm_template_delete(app);
    close_about(app);
    close_flyout(app);
    app.shortcuts_panel.open = true;
    layout_shortcuts_panel(app);
    hide_tooltip(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void layout_shortcuts_panel(App& app) {
    // At scale 1.5, the sheet is 1185 × 788... 790 × 1.5 = 1185 and 544 × 1.5 = 816.
    app.shortcuts_panel.width = uint32_t(round_px(790 * app.scale));
    app.shortcuts_panel.height = uint32_t(round_px(544 * app.scale));
    // The scale is kept so that painting matches the size computed here.
    app.shortcuts_panel.scale = app.scale;
}

void layout_about_panel(App& app) {
    float s = app.scale;
    auto& p = app.about_panel;
    // At scale 1, this gives a 300 × 348 panel, rows 268 wide and 34 high at x 16 and y 152 and
    // 278; at scale 1.5, 450 × 522, rows 402 × 51 at x 24 and y 228 and 417.
    p.width = uint32_t(round_px(300 * s));
    p.height = uint32_t(round_px(348 * s));
    float left = float(round_px(16 * s));
    // The rows span the panel minus an equal margin on each side.
    float w = float(p.width) - 2 * left;
    float h = float(round_px(34 * s));
    p.rows = {
        AboutRow{AboutRowId::Account, left, float(round_px(152 * s)), w, h},
        AboutRow{AboutRowId::Shortcuts, left, float(round_px(278 * s)), w, h},
    };
}

void open_about_panel(App& app) {
    disarm_template_delete(app);
    close_shortcuts(app);
    close_flyout(app);
    // Laid out before it is marked open, so hit tests see rows at the current scale.
    layout_about_panel(app);
    app.about_panel.open = true;
    app.about_panel.hovered = NO_BUTTON;
    hide_tooltip(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

ToolbarButton flyout_anchor(FlyoutKind kind) { return ui::flyout_anchor(kind); }

Flyout layout_flyout(const App& app, FlyoutKind kind, int64_t param) {
    // Calendar flyouts skip build_flyout: the month grid's own layout supplies the size.
    if (kind == FlyoutKind::Calendar) {
        // The month grid has a layout of its own; the flyout only carries its size.
        const ui::CalendarLayout month = ui::layout_calendar(param, app.scale, true);
        Flyout f;
        f.kind = kind;
        f.param = param;
        f.width = uint32_t(month.width);
        // The content height equals the window height, so a calendar never scrolls.
        f.height = f.content_height = uint32_t(month.height);
        f.scale = app.scale;
        return f;
    }
    // Built from the current flyout_state, so the items reflect the present settings.
    Flyout f = ui::build_flyout(kind, app.scale, flyout_state(app), param);
    // A flyout taller than the monitor (a long Templates list) scrolls inside it.
    ui::limit_flyout_height(f, app.monitor.height);
    return f;
}

// Flyouts are rebuilt with the same kind and param. The About rows are laid out even when closed,
// while the sheet is sized only when open, because open_shortcuts_panel sizes it anyway.
void relayout_panels(App& app) {
    if (app.flyout) app.flyout = layout_flyout(app, app.flyout->kind, app.flyout->param);
    layout_about_panel(app);
    if (app.shortcuts_panel.open) layout_shortcuts_panel(app);
}

namespace {

std::optional<base::RectF> button_rect(const App& app, ToolbarButton button) {
    return ui::toolbar_button_rect(app.toolbar.layout, button);
}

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
    // Hover is stored as the row id byte, NO_BUTTON when no row is under the pointer, and only
    // moves change it.
    auto over = ui::about_row_at(about_layout(app), e.client);
    uint8_t byte = over ? uint8_t(*over) : NO_BUTTON;
    if (e.phase == platform::PointerPhase::Move && byte != p.hovered) {
        p.hovered = byte;
        app.dirty.panel = true;
    }
    // Rows act only on a release over them.
    if (e.phase != platform::PointerPhase::Release || !over) return;
    if (*over == ui::AboutRowId::Shortcuts) open_shortcuts_panel(app);
    else account_row_clicked(app);
}

void flyout_pointer(App& app, const platform::Event& e) {
    const Flyout& f = *app.flyout;
    std::optional<ui::FlyoutItem> over;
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
    if (f.kind == FlyoutKind::CandleBlock) {
        auto box = block_box(app.document, uint32_t(f.param));
        if (!box) return std::nullopt;
        return ui::place_block_flyout(int32_t(f.width), int32_t(f.height), *box, app.monitor, app.scale);
    }
    return ui::place_flyout(int32_t(f.width), int32_t(f.height), button_rect(app, ui::flyout_anchor(f.kind)), tf.rect,
                            tf.orientation, app.monitor, app.scale);
}

void paint_panel(App& app, render::PixmapView pixmap) {
    if (app.about_panel.open) {
        std::optional<ui::AboutRowId> hovered;
        if (app.about_panel.hovered != NO_BUTTON) hovered = ui::AboutRowId(app.about_panel.hovered);
        // The label comes from account_row_text; the second line stays empty unless an account
        // line is present.
        ui::AboutAccount account{.label = account_row_text(app), .line = {}};
        if (app.account.account_line) account.line = *app.account.account_line;
        ui::paint_about_panel(pixmap, about_layout(app), hovered, account, &app.text);
    } else if (app.shortcuts_panel.open) {
        ui::paint_shortcuts_sheet(pixmap, app.shortcuts_panel.scale, &app.text);
    } else if (app.flyout) {
        const ui::FlyoutState state = flyout_state(app);
        // Only the Templates flyout gets thumbnails; for other kinds the list is empty.
        std::vector<ui::TemplateThumbnail> thumbnails;
        if (app.flyout->kind == FlyoutKind::Templates) thumbnails = template_thumbnails(app);
        ui::paint_flyout(pixmap, *app.flyout,
                         {.state = state, .hovered = app.flyout_hovered, .text = &app.text, .thumbnails = thumbnails});
    }
}

// The same order as panel_rect and paint_panel.
void panel_pointer(App& app, const platform::Event& e) {
    // The shortcuts sheet is a card to read: clicks on it do nothing.
    if (app.shortcuts_panel.open) return;
    if (app.about_panel.open) return about_pointer(app, e);
    // The calendar lays out and runs its own cells; other flyouts go through the catalogue.
    if (app.flyout && app.flyout->kind == FlyoutKind::Calendar) return calendar_pointer(app, e);
    if (app.flyout) flyout_pointer(app, e);
}

void panel_wheel(App& app, int32_t wheel_delta) {
    if (!app.flyout || wheel_delta == 0) return;
    // Wheel up (a positive delta) shows the items above.
    const int32_t rows = wheel_steps(wheel_delta);
    // A positive delta gives -rows, scrolling toward earlier items. A scroll clears the hover
    // because other items have moved under the pointer.
    if (ui::scroll_flyout(*app.flyout, wheel_delta > 0 ? -rows : rows)) {
        app.flyout_hovered.reset();
        app.dirty.panel = true;
    }
}

void panel_mouse_leave(App& app) {
    // The calendar is told first in every case, even when no calendar is open.
    calendar_leave(app);
    // Repaints only if a hover was actually set.
    if (app.about_panel.hovered != NO_BUTTON || app.flyout_hovered) {
        app.about_panel.hovered = NO_BUTTON;
        app.flyout_hovered.reset();
        app.dirty.panel = true;
    }
}

}  // namespace app
