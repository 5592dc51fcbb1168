// Process entry: one copy per logon session, per-monitor DPI awareness, then the
// windows and the message loop.

#include <windows.h>

#include "base/debug_log.h"
#include "platform/win32/debug_output.h"

namespace {

constexpr wchar_t CLASS_NAME[] = L"Lousaviva.Surface";
constexpr wchar_t TITLE[] = L"Lousaviva";

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

[[noreturn]] void fatal(HANDLE mutex, DWORD code) {
    if (mutex) CloseHandle(mutex);
    std::wstring text = win32::error_text(base::hresult_from_error(code));
    MessageBoxW(nullptr, text.c_str(), TITLE, MB_ICONERROR);
    ExitProcess(1);
}

int run() {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\Lousaviva.Instance");
    DWORD mutex_error = GetLastError();
    if (!mutex) return 0;
    if (mutex_error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return 0;
    }
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!instance) fatal(mutex, GetLastError());
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    if (!arrow) fatal(mutex, GetLastError());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = arrow;
    wc.lpszClassName = CLASS_NAME;
    if (!RegisterClassExW(&wc)) fatal(mutex, GetLastError());

    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, CLASS_NAME, TITLE, WS_POPUP | WS_VISIBLE, 16, 16,
                                  320, 120, nullptr, nullptr, instance, nullptr);
    if (!window) fatal(mutex, GetLastError());

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseHandle(mutex);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    ULONG guarantee = 20480;
    SetThreadStackGuarantee(&guarantee);
    win32::install_debug_sink();
    return run();
}
