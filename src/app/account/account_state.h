#pragma once
// The account's state record: whether a session is open or a sign-in is waiting, and the
// worker results received.

#include <vector>

#include "app/workers.h"

namespace app {

struct AccountState {
    bool signed_in = false;               // a live session exists
    bool login_waiting = false;           // a browser sign-in was started and is polled
    std::vector<AccountResult> results;   // results received, oldest first
};

}  // namespace app
