#include "platform/win32/runtime.h"

#include <windows.h>

#include <cmath>
#include <memory>

#include "app/core.h"
#include "app/dispatch.h"
#include "app/frame.h"
#include "base/debug_log.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/deferred_events.h"
#include "platform/win32/message_event.h"
#include "platform/win32/win_shell.h"

namespace win32 {

using platform::SurfaceId;

namespace {

// The portable message table uses the system's fixed numbers.
static_assert(msg::KILLFOCUS == WM_KILLFOCUS && msg::SETCURSOR == WM_SETCURSOR && msg::MOUSEACTIVATE == WM_MOUSEACTIVATE);
static_assert(msg::DISPLAYCHANGE == WM_DISPLAYCHANGE && msg::CHAR == WM_CHAR && msg::TIMER == WM_TIMER);
static_assert(msg::MOUSEMOVE == WM_MOUSEMOVE && msg::LBUTTONDOWN == WM_LBUTTONDOWN && msg::LBUTTONUP == WM_LBUTTONUP);
static_assert(msg::RBUTTONDOWN == WM_RBUTTONDOWN && msg::MBUTTONDOWN == WM_MBUTTONDOWN && msg::MBUTTONUP == WM_MBUTTONUP);
static_assert(msg::MOUSEWHEEL == WM_MOUSEWHEEL && msg::MOUSELEAVE == WM_MOUSELEAVE && msg::DPICHANGED == WM_DPICHANGED);
static_assert(msg::CAPTURECHANGED == WM_CAPTURECHANGED);
static_assert(msg::HOTKEY == WM_HOTKEY && msg::APP_WAKE == WM_APP + 1 && msg::APP_ANOTHER_START == WM_APP + 3);
static_assert(platform::MOD_ALT_BIT == MOD_ALT && platform::MOD_CONTROL_BIT == MOD_CONTROL &&
              platform::MOD_NOREPEAT_BIT == MOD_NOREPEAT);
static_assert(msg::HIT_CLIENT == HTCLIENT && msg::KEY_SHIFT == MK_SHIFT && msg::KEY_CONTROL == MK_CONTROL &&
              msg::KEY_MIDDLE_BUTTON == MK_MBUTTON);

constexpr wchar_t CLASS_NAME[] = L"Lousaviva.Surface";
constexpr wchar_t TITLE[] = L"Lousaviva";
constexpr wchar_t MUTEX_NAME[] = L"Local\\Lousaviva.Instance";

// Everything the user-interface thread owns while the program runs.
struct Runtime {
    WinShell shell;
    std::unique_ptr<app::App> app;
    // Set while one message is being handled: a message sent from inside a handler
    // (SetWindowPos, ShowWindow, SetCapture, a modal dialog …) must not see the App half-changed.
    bool borrowed = false;
    // Messages of that time that must not be lost, handled once the borrow ends.
    DeferredEvents deferred;
};

// Empty until start-up has finished and again after the message loop.
thread_local Runtime* t_runtime = nullptr;

// Exclusive use of the runtime for the duration of one message.
class Borrow {
public:
    explicit Borrow(Runtime& rt) : rt_(rt) { rt_.borrowed = true; }
    ~Borrow() { rt_.borrowed = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;

private:
    Runtime& rt_;
};

// Handles the events kept while the runtime was borrowed; handling them may keep more.
void handle_deferred(Runtime& rt) {
    while (!rt.deferred.empty()) {
        for (const platform::Event& e : rt.deferred.take()) {
            Borrow borrow(rt);
            app::dispatch(*rt.app, rt.shell, e);
        }
    }
}

// The positions the system recorded up to this move, newest first (this move's own first).
void add_move_history(platform::Event& e) {
    MOUSEMOVEPOINT in{};
    in.x = LONG(std::lround(e.screen.x)) & 0xFFFF;
    in.y = LONG(std::lround(e.screen.y)) & 0xFFFF;
    in.time = DWORD(e.time);
    MOUSEMOVEPOINT points[64];
    int n = GetMouseMovePointsEx(sizeof(MOUSEMOVEPOINT), &in, points, 64, GMMP_USE_DISPLAY_POINTS);
    // The system may have stamped the position with another time than the message: without
    // a time it looks for the newest entry at this position.
    if (n <= 0) {
        in.time = 0;
        n = GetMouseMovePointsEx(sizeof(MOUSEMOVEPOINT), &in, points, 64, GMMP_USE_DISPLAY_POINTS);
    }
    // −1: this position is no longer (or not yet) in the system's record; nothing to add.
    if (n <= 0) return;
    e.history.reserve(size_t(n));
    // Display points come as 16-bit values: those of monitors left of or above the
    // primary one wrap round to large positive numbers.
    auto coordinate = [](int v) { return int32_t(v > 32767 ? v - 65536 : v); };
    for (int i = 0; i < n; ++i)
        e.history.push_back({coordinate(points[i].x), coordinate(points[i].y), uint32_t(points[i].time)});
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Runtime* rt = t_runtime;
    if (!rt) return DefWindowProcW(hwnd, message, wparam, lparam);
    std::optional<SurfaceId> id = rt->shell.surface_of(hwnd);
    if (!id) return DefWindowProcW(hwnd, message, wparam, lparam);
    // A click never activates a window of the program.
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    MessageContext context;
    platform::SurfaceState state = rt->shell.surface_state(*id);
    context.shown_origin = {float(state.shown_rect.x), float(state.shown_rect.y)};
    if (message == WM_CHAR) context.shift_down = GetKeyState(VK_SHIFT) < 0;
    std::optional<platform::Event> event = event_from_message(*id, message, wparam, lparam, context);
    if (!event) return DefWindowProcW(hwnd, message, wparam, lparam);
    if (event->kind == platform::EventKind::Pointer) {
        event->time = uint32_t(GetMessageTime());
        // While the left button drags on the canvas (and when it is let go), the positions the
        // system recorded since the last move come along, so moves merged while the program
        // was busy are not lost.
        const bool dragging = event->phase == platform::PointerPhase::Move && (wparam & MK_LBUTTON);
        if (*id == SurfaceId::Canvas && (dragging || message == WM_LBUTTONUP)) add_move_history(*event);
    }
    if (rt->borrowed) {
        // The core is busy with another message (or a dialog runs inside it): keep what
        // must not be lost for when it is free, and let the system handle this one.
        rt->deferred.remember(*event);
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    app::DispatchResult result;
    {
        Borrow borrow(*rt);
        result = app::dispatch(*rt->app, rt->shell, *event);
    }
    handle_deferred(*rt);
    if (result.handled) return LRESULT(result.result);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

[[noreturn]] void fatal(HANDLE mutex, DWORD code) {
    if (mutex) CloseHandle(mutex);
    std::wstring text = error_text(base::hresult_from_error(code));
    MessageBoxW(nullptr, text.c_str(), TITLE, MB_ICONERROR);
    ExitProcess(1);
}

struct WindowPlan {
    SurfaceId id;
    DWORD ex_style;
    int owner;  // index into the created windows, −1 for none
};

// Canvas: takes clicks only while a drawing tool is active (WS_EX_TRANSPARENT is toggled).
// The others sit above their owners; ownership keeps them above in the z-order.
constexpr DWORD CANVAS_EX = WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;
constexpr DWORD CONTROL_EX = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;
static_assert(CANVAS_EX == 0x080800A8 && CONTROL_EX == 0x08080088);

constexpr WindowPlan WINDOWS[] = {
    {SurfaceId::Canvas, CANVAS_EX, -1},     {SurfaceId::Toolbar, CONTROL_EX, 0},
    {SurfaceId::Panel, CONTROL_EX, 1},      {SurfaceId::Bubble, CONTROL_EX, 1},
    {SurfaceId::ChartInput, CONTROL_EX, 0}, {SurfaceId::Ticket, CONTROL_EX, 0},
};

}  // namespace

int run() {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, MUTEX_NAME);
    DWORD mutex_error = GetLastError();
    if (!mutex) return 0;
    if (mutex_error == ERROR_ALREADY_EXISTS) {
        // The running copy shows itself; this one exits at once. Any window of the class
        // will do: the message is private to it.
        if (HWND running = FindWindowW(CLASS_NAME, nullptr)) PostMessageW(running, msg::APP_ANOTHER_START, 0, 0);
        CloseHandle(mutex);
        return 0;
    }
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!instance) fatal(mutex, last_error_or(ERROR_MOD_NOT_FOUND));
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    if (!arrow) fatal(mutex, last_error_or(ERROR_RESOURCE_NOT_FOUND));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = arrow;
    wc.lpszClassName = CLASS_NAME;
    if (!RegisterClassExW(&wc)) fatal(mutex, last_error_or(ERROR_CLASS_DOES_NOT_EXIST));

    auto rt = std::make_unique<Runtime>();
    HWND created[std::size(WINDOWS)] = {};
    for (size_t i = 0; i < std::size(WINDOWS); ++i) {
        const WindowPlan& plan = WINDOWS[i];
        HWND owner = plan.owner >= 0 ? created[plan.owner] : nullptr;
        HWND hwnd = CreateWindowExW(plan.ex_style, CLASS_NAME, TITLE, WS_POPUP, 0, 0, 0, 0, owner, nullptr, instance,
                                    nullptr);
        if (!hwnd) fatal(mutex, last_error_or(ERROR_INVALID_WINDOW_HANDLE));
        created[i] = hwnd;
        rt->shell.set_window(plan.id, hwnd);
    }

    // Controls stay out of screen shares and recordings; drawings and the ticket stay in.
    for (SurfaceId id : {SurfaceId::Toolbar, SurfaceId::Panel, SurfaceId::Bubble, SurfaceId::ChartInput}) {
        if (!SetWindowDisplayAffinity(rt->shell.window(id), WDA_EXCLUDEFROMCAPTURE)) debug_last_error();
    }

    app::register_global_hotkeys(rt->shell);
    platform::MonitorInfo monitor = rt->shell.monitor_at(0, 0);
    rt->app = app::create_app(rt->shell, monitor);

    uint32_t dc_error = 0;
    if (!rt->shell.make_memory_dcs(dc_error)) {
        rt->shell.release_surfaces();
        fatal(mutex, dc_error);
    }
    rt->shell.make_cursors();

    t_runtime = rt.get();
    {
        Borrow borrow(*rt);
        app::sync_frame(*rt->app, rt->shell);
    }
    handle_deferred(*rt);

    MSG msg{};
    BOOL got = 0;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    t_runtime = nullptr;
    rt->shell.release_surfaces();
    rt.reset();
    CloseHandle(mutex);
    return got == 0 ? int(msg.wParam) : 1;
}

}  // namespace win32
