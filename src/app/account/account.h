#pragma once
// Signing in to and out of the maker's account, started from the About panel's account row.

#include <string_view>

#include "app/app.h"

namespace app {

// Until the account service is set up, both only say so in a toast beside the About button.
void account_sign_in(App& app);
void account_sign_out(App& app);
inline constexpr std::string_view ACCOUNT_UNAVAILABLE_TEXT = "Conta indisponível: o serviço de contas não está configurado";

}  // namespace app
