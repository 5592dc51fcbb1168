#pragma once
// The panel window as the core drives it: where the open flyout, About panel or shortcuts
// sheet goes, painting it, and the pointer over it.

#include <optional>

#include "app/app.h"
#include "platform/shell.h"

namespace app {

// The screen rectangle of the open panel; none when nothing is open (or the candle block
// of an open CandleBlock flyout is gone).
std::optional<base::RectI> panel_rect(const App& app);
// Paints the open panel into a pixmap of its window size.
void paint_panel(App& app, render::PixmapView pixmap);
// Pointer move, press and release on the panel window.
void panel_pointer(App& app, const platform::Event& event);
// The wheel over the panel window scrolls a flyout that is taller than the monitor.
void panel_wheel(App& app, int32_t wheel_delta);
// The pointer left the panel window.
void panel_leave(App& app);

// Signing in and out from the About panel's account row; until the account service is set
// up they only say so.
void account_sign_in(App& app);
void account_sign_out(App& app);
inline constexpr std::string_view ACCOUNT_UNAVAILABLE_TEXT = "Conta indisponível: o serviço de contas não está configurado";

}  // namespace app
