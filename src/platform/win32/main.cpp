// Process entry.

#include <windows.h>

#include "platform/win32/debug_output.h"
#include "platform/win32/runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Room to report a stack overflow instead of vanishing.
    ULONG guarantee = 20480;
    SetThreadStackGuarantee(&guarantee);
    win32::install_debug_sink();
    return win32::run();
}
