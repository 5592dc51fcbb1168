#pragma once
// Carries out the queued platform requests after a frame is presented.

#include "app/app.h"

namespace app {

// Takes the whole queue: the newest focus change, then one screenshot for any number of
// screenshot requests, then the other kinds in queue order (unknown work is skipped).
// True when anything was carried out (the frame is then presented again).
bool execute_requests(App& app, platform::Shell& shell);

}  // namespace app
