#pragma once
// The account's state record: this computer's identifier, the session's device token, a
// browser sign-in waiting for confirmation, and the line the About panel shows.

#include <cstdint>
#include <optional>
#include <string>

#include "base/secret.h"
#include "base/time.h"
#include "model/account_protocol.h"

namespace app {

// A browser sign-in waiting for the user to confirm it.
struct PendingLogin {
    std::string code;          // the service's sign-in code
    base::Instant expiry;      // the code is dead from this instant on
    bool poll_in_flight = false;  // a completion request is under way (at most one)
};

struct AccountState {
    model::AccountBase base;                 // the service address for this run
    std::string computer_id;                 // sent as "maquina"
    std::optional<base::Secret> device_token;  // present while signed in
    std::optional<PendingLogin> pending_login;
    bool account_busy = false;               // a sign-in or sign-out request is under way
    std::optional<std::string> account_line;  // the latest account message
    // Advances at every sign-in and sign-out, so that a result asked for by an earlier
    // session is recognised as stale.
    uint64_t session = 0;
};

}  // namespace app
