#pragma once
// The status toast and the tooltip: showing, hiding and expiring them, and what the
// bubble window shows and how big it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace app {

// How long a short status message stays: 2 s and 500,000,000 ns.
inline constexpr base::Duration TOAST_LIFETIME{2'500'000'000};
// A longer message stays 50 ms more for each character past the first 40, up to 12 s, so
// that it can be read to the end.
inline constexpr size_t TOAST_SHORT_CHARACTERS = 40;
inline constexpr base::Duration TOAST_PER_CHARACTER{50'000'000};
inline constexpr base::Duration TOAST_LONGEST{12'000'000'000};
base::Duration toast_lifetime(std::string_view text);

// Shows a message beside a toolbar button for its lifetime from app.now, replacing any
// message and hiding the tooltip.
void show_status(App& app, std::string_view text, ToolbarButton anchor);
// The same in red: a click that asks to be repeated before it takes effect.
void show_warning(App& app, std::string_view text, ToolbarButton anchor);

// What the bubble shows: the toast wins over a shown tooltip.
struct BubbleContent {
    std::string text;
    uint8_t anchor = 0;  // toolbar button byte the bubble sits beside
    bool warning = false;  // the text in red
};
std::optional<BubbleContent> bubble_content(const App& app);

// Hides a pending or shown tooltip (repaints the bubble when it was shown or pending).
void hide_tooltip(App& app);

// The tooltip timer fired: a pending tooltip is shown.
void show_pending_tooltip(App& app);

// One animation tick: a toast past its deadline goes.
void expire_toast(App& app);
// A click on the message: it goes at once.
void dismiss_toast(App& app);

// The bubble window's size in pixels.
struct BubbleSize {
    int32_t width = 1;
    int32_t height = 1;
};

// 9 × scale of padding on each side of the text at 12 × scale, 24 × scale high.
BubbleSize bubble_size(App& app, std::string_view text);

}  // namespace app
