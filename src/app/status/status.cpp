/*
 * Keeps the bubble window's two contents: a toast set by show_status or show_warning with a
 * deadline from its length, and a tooltip that steps from None to Pending to Shown. Every change
 * sets app.dirty.bubble so the bubble repaints. bubble_content picks the toast over a shown
 * tooltip, and expire_toast drops a toast once app.now reaches its deadline.
 */
#include "app/status/status.h"

#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/replay/ticket.h"

namespace app {

base::Duration toast_lifetime(std::string_view text) {
    // Characters, not bytes: an accented letter is read as one.
    size_t characters = 0;
    for (char c : text)
        if ((uint8_t(c) & 0xC0) != 0x80) ++characters;
    if (characters <= TOAST_SHORT_CHARACTERS) return TOAST_LIFETIME;
    // A 50-character text is 10 past the short limit: 10 × 50 ms adds 500 ms, so it stays 3 s.
    const int64_t extra = int64_t(characters - TOAST_SHORT_CHARACTERS) * TOAST_PER_CHARACTER.ns;
    // At 230 characters the extra 9.5 s reaches the 12 s cap; longer texts stay 12 s too.
    return base::Duration{std::min(TOAST_LIFETIME.ns + extra, TOAST_LONGEST.ns)};
}

void show_status(App& app, std::string_view text, ToolbarButton anchor) {
    app.toast = Toast{std::string(text), app.now + toast_lifetime(text), uint8_t(anchor)};
    if (app.tooltip.state != TooltipState::None) app.tooltip.state = TooltipState::None;
    app.dirty.bubble = true;
}

void show_warning(App& app, std::string_view text, ToolbarButton anchor) {
    show_status(app, text, anchor);
    // Set after show_status, which builds a fresh Toast with warning false.
    app.toast->warning = true;
}

std::optional<BubbleContent> bubble_content(const App& app) {
    if (app.toast) return BubbleContent{app.toast->text, app.toast->anchor, app.toast->warning};
    if (app.tooltip.state == TooltipState::Shown) {
        // A byte that is no toolbar button is tried as a ticket tooltip; when neither knows it,
        // nothing shows.
        if (auto id = ui::toolbar_button_from_byte(app.tooltip.button))
            return BubbleContent{std::string(ui::toolbar_tooltip(*id)), app.tooltip.button};
        if (auto text = ticket_tooltip_text(app, app.tooltip.button))
            return BubbleContent{std::string(*text), app.tooltip.button};
    }
    return std::nullopt;
}

void hide_tooltip(App& app) {
    if (app.tooltip.state == TooltipState::None) return;
    app.tooltip.state = TooltipState::None;
    app.dirty.bubble = true;
}

void show_pending_tooltip(App& app) {
    if (app.tooltip.state != TooltipState::Pending) return;
    app.tooltip.state = TooltipState::Shown;
    app.dirty.bubble = true;
}

void expire_toast(App& app) {
    if (app.toast && app.now >= app.toast->deadline) {
        app.toast.reset();
        app.dirty.bubble = true;
    }
}

void dismiss_toast(App& app) {
    if (!app.toast) return;
    app.toast.reset();
    app.dirty.bubble = true;
}

BubbleSize bubble_size(App& app, std::string_view text) {
    float s = app.scale;
    float w = 18 * s + measure_cached(app, text, 12 * s);
    // Rounding up keeps the text uncut; each side is at least 1 pixel.
    return {std::max(1, int32_t(std::ceil(w))), std::max(1, int32_t(std::ceil(24 * s)))};
}

}  // namespace app
