#pragma once
// The account on the user-interface thread: start-up (service address, computer
// identifier, the stored device token), the sign-in through the browser with its polling
// timer, the sign-out, and the About panel's account row.

#include <string>
#include <string_view>

#include "app/app.h"

namespace app {

// The name of the device token file in the program's data folder.
inline constexpr std::string_view DEVICE_TOKEN_FILE = "dispositivo.token";

// Reads the service address, derives the computer identifier and loads the stored
// device token; with a token, the account's AI configuration is fetched.
void start_account(App& app, platform::Shell& shell);

// The account row was clicked: sign in when signed out, sign out when signed in;
// nothing while a request is under way.
void account_row_clicked(App& app);
// The account row's label.
std::string_view account_row_text(const App& app);

// The queued requests, carried out after the frame.
void start_sign_in(App& app, platform::Shell& shell);
void start_sign_out(App& app, platform::Shell& shell);

// One tick of the polling timer.
void login_poll_tick(App& app, platform::Shell& shell);

void apply_account_result(App& app, platform::Shell& shell, AccountResult result);

// The service says this computer is no longer connected (disconnected on the site): the
// stored token goes, the About panel says so, and the AI is not asked any more.
void device_disconnected(App& app, platform::Shell& shell);
inline constexpr std::string_view DEVICE_DISCONNECTED_TEXT = "Este computador foi desconectado da conta — entre de novo";

// The device token file: a sealed token is read first; an older file holding the token
// in clear is still accepted and sealed again. Anything else means signed out.
std::optional<base::Secret> load_device_token(platform::Shell& shell);
// Writes the token sealed for the current user, replacing the file whole.
std::expected<void, std::string> store_device_token(platform::Shell& shell, const base::Secret& token);
void forget_device_token(platform::Shell& shell);

// What a sealed token file begins with.
inline constexpr std::string_view SEALED_TOKEN_HEADER = "LOUSAVIVA-TOKEN-SEALED-1\n";

}  // namespace app
