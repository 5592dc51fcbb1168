#include "app/panels/panels.h"

#include <cmath>

#include "app/account/account.h"
#include "app/frame.h"
#include "app/placement.h"
#include "app/status/status.h"

namespace app {

using platform::PointerPhase;

namespace {

int32_t round_px(float v) { return int32_t(std::lround(v)); }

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

bool same_flyout(const Flyout& f, FlyoutKind kind, int64_t param) {
    if (f.kind != kind) return false;
    if (kind == FlyoutKind::CandleBlock || kind == FlyoutKind::Calendar) return f.param == param;
    return true;
}

bool any_panel_open(const App& app) {
    return app.flyout.has_value() || app.about_panel.open || app.shortcuts_panel.open;
}

void open_flyout(App& app, FlyoutKind kind, int64_t param) {
    close_about(app);
    close_shortcuts(app);
    app.flyout = layout_flyout(app, kind, param);
    app.flyout_hovered.reset();
    hide_tooltip(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void toggle_flyout(App& app, FlyoutKind kind, int64_t param) {
    if (app.flyout && same_flyout(*app.flyout, kind, param)) {
        close_flyout(app);
        app.dirty.toolbar = true;
        app.dirty.panel = true;
        return;
    }
    open_flyout(app, kind, param);
}

void close_panels(App& app) {
    if (!any_panel_open(app)) return;
    close_flyout(app);
    close_about(app);
    close_shortcuts(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void close_about_panels(App& app) {
    if (!app.about_panel.open && !app.shortcuts_panel.open) return;
    close_about(app);
    close_shortcuts(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void open_shortcuts_panel(App& app) {
    close_about(app);
    close_flyout(app);
    app.shortcuts_panel.open = true;
    layout_shortcuts_panel(app);
    hide_tooltip(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

void layout_shortcuts_panel(App& app) {
    app.shortcuts_panel.width = uint32_t(round_px(790 * app.scale));
    app.shortcuts_panel.height = uint32_t(round_px(544 * app.scale));
    app.shortcuts_panel.scale = app.scale;
}

void layout_about_panel(App& app) {
    float s = app.scale;
    auto& p = app.about_panel;
    p.width = uint32_t(round_px(300 * s));
    p.height = uint32_t(round_px(348 * s));
    float left = float(round_px(16 * s));
    float w = float(p.width) - 2 * left;
    float h = float(round_px(34 * s));
    p.rows = {
        AboutRow{AboutRowId::Account, left, float(round_px(152 * s)), w, h},
        AboutRow{AboutRowId::Shortcuts, left, float(round_px(278 * s)), w, h},
    };
}

void open_about_panel(App& app) {
    close_shortcuts(app);
    close_flyout(app);
    layout_about_panel(app);
    app.about_panel.open = true;
    app.about_panel.hovered = NO_BUTTON;
    hide_tooltip(app);
    app.dirty.toolbar = true;
    app.dirty.panel = true;
}

ToolbarButton flyout_anchor(FlyoutKind kind) {
    switch (kind) {
        case FlyoutKind::Text: return ToolbarButton::Text;
        case FlyoutKind::Draw: return ToolbarButton::Draw;
        case FlyoutKind::Trade: return ToolbarButton::Trade;
        case FlyoutKind::Stamps: return ToolbarButton::Stamps;
        case FlyoutKind::Templates: return ToolbarButton::Templates;
        case FlyoutKind::Color: return ToolbarButton::Color;
        case FlyoutKind::Board: return ToolbarButton::Board;
        case FlyoutKind::Bot: return ToolbarButton::Bot;
        case FlyoutKind::CandleBlock:
        case FlyoutKind::Replay:
        case FlyoutKind::Calendar: return ToolbarButton::Replay;
    }
    std::unreachable();
}

Flyout layout_flyout(const App& app, FlyoutKind kind, int64_t param) {
    float s = app.scale;
    auto r = [s](float v) { return float(round_px(v * s)); };
    Flyout f{.kind = kind, .param = param, .scale = s};
    if (kind == FlyoutKind::Calendar) {
        // A month grid: seven columns of days under an arrow row and a weekday header,
        // always with room for six weeks.
        float fm = r(12), u = r(4), g = r(28), hw = r(18), e = r(26), h = r(2);
        float ay = r(22) + fm - u;
        float gy = hw + g + ay + u;
        f.width = uint32_t(7 * (g + h) - h + 2 * fm);
        f.height = uint32_t(std::ceil(fm + 6 * (e + h) + gy - h));
        return f;
    }
    int columns = 4;
    float cw = 36, ch = 32;
    std::vector<int> sections;
    bool templates_empty = false;
    switch (kind) {
        case FlyoutKind::Text: sections = {4}; break;
        case FlyoutKind::Draw: sections = {4, 4, 12}; break;
        case FlyoutKind::Trade: sections = {7, 3, 8, 4}; break;
        case FlyoutKind::Stamps: cw = 50; sections = {12, 4}; break;
        case FlyoutKind::Color: sections = {12}; break;
        case FlyoutKind::Board: sections = {8}; break;
        case FlyoutKind::Templates:
            columns = 3;
            cw = 84;
            ch = 60;
            sections = {1 + int(app.templates.count)};
            templates_empty = app.templates.count == 0;
            break;
        case FlyoutKind::CandleBlock: sections = {4, 8}; break;
        case FlyoutKind::Replay: sections = {4, 7, 4, 4, 4}; break;
        case FlyoutKind::Bot: sections = {2, 4, 4}; break;
        case FlyoutKind::Calendar: break;
    }
    float m = r(12), band = r(22), gap = r(6), w = r(cw), h = r(ch);
    float y = m - r(4);
    for (int count : sections) {
        int rows = (count + columns - 1) / columns;
        y += band + float(rows) * (h + gap);
    }
    if (templates_empty) y += band;  // the line that invites the first cut-out
    f.width = uint32_t(float(columns) * w + float(columns - 1) * gap + 2 * m);
    f.height = uint32_t(std::ceil(y - gap + m));
    return f;
}

void relayout_panels(App& app) {
    if (app.flyout) app.flyout = layout_flyout(app, app.flyout->kind, app.flyout->param);
    layout_about_panel(app);
    if (app.shortcuts_panel.open) layout_shortcuts_panel(app);
}

void panel_pointer(App& app, const platform::Event& e) {
    if (app.shortcuts_panel.open) return;
    if (app.about_panel.open) {
        auto& p = app.about_panel;
        uint8_t over = NO_BUTTON;
        for (const auto& row : p.rows) {
            if (row.rect().contains(e.client)) {
                over = uint8_t(row.id);
                break;
            }
        }
        if (e.phase == PointerPhase::Move && over != p.hovered) {
            p.hovered = over;
            app.dirty.panel = true;
        }
        if (e.phase == PointerPhase::Release && over != NO_BUTTON) {
            if (AboutRowId(over) == AboutRowId::Shortcuts) {
                open_shortcuts_panel(app);
            } else {
                account_row_clicked(app);
            }
        }
        return;
    }
    // Flyout items are laid out and run by the flyout catalogue.
}

void panel_mouse_leave(App& app) {
    if (app.about_panel.hovered != NO_BUTTON || app.flyout_hovered) {
        app.about_panel.hovered = NO_BUTTON;
        app.flyout_hovered.reset();
        app.dirty.panel = true;
    }
}

std::optional<base::RectI> panel_rect(const App& app) {
    ToolbarFrame tf = toolbar_frame(app);
    auto anchor = [&app](ToolbarButton b) { return ui::toolbar_button_rect(app.toolbar.layout, b); };
    if (app.about_panel.open)
        return place_panel(int32_t(app.about_panel.width), int32_t(app.about_panel.height),
                           anchor(ToolbarButton::About), tf, app.monitor, app.scale, PanelAlign::FarEdge);
    if (app.shortcuts_panel.open)
        return place_panel(int32_t(app.shortcuts_panel.width), int32_t(app.shortcuts_panel.height),
                           anchor(ToolbarButton::About), tf, app.monitor, app.scale, PanelAlign::FarEdge);
    if (app.flyout)
        return place_panel(int32_t(app.flyout->width), int32_t(app.flyout->height),
                           anchor(flyout_anchor(app.flyout->kind)), tf, app.monitor, app.scale, PanelAlign::NearEdge);
    return std::nullopt;
}

}  // namespace app
