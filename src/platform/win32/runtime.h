#pragma once
// The program on Windows: one copy per logon session, six layered windows, the App and
// the message loop.

namespace win32 {

// The whole program; the process exit status.
int run();

}  // namespace win32
