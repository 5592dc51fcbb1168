#include "app/account/account.h"

#include "app/status/status.h"

namespace app {

void account_sign_in(App& app) { show_status(app, ACCOUNT_UNAVAILABLE_TEXT, ToolbarButton::About); }

void account_sign_out(App& app) { show_status(app, ACCOUNT_UNAVAILABLE_TEXT, ToolbarButton::About); }

}  // namespace app
