#include "platform/win32/win_shell.h"

#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <cstring>
#include <vector>

#include "base/debug_log.h"
#include "platform/win32/cursors.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/http_client.h"
#include "platform/win32/message_event.h"
#include "platform/win32/user_secrets.h"
#include "platform/win32/web_address.h"
#include "render/text/text_renderer.h"

namespace win32 {

using platform::SurfaceId;

namespace {

// GDI and window handles as the structs this module's header names them by.
HWND hwnd_of(const Surface& s) { return s.window; }

// Puts back what the memory DC held and deletes the surface's DIB, if it has one.
void drop_bitmap(Surface& s) {
    if (s.has_bitmap) {
        SelectObject(s.dc, static_cast<HGDIOBJ>(s.previous_bitmap));
        DeleteObject(s.bitmap);
    }
    s.has_bitmap = false;
    s.bitmap = nullptr;
    s.previous_bitmap = nullptr;
    s.pixels = nullptr;
    s.width = s.height = 0;
}

}  // namespace

HBITMAP__* create_top_down_dib(HDC__* dc, int32_t width, int32_t height, void** bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

WinShell::WinShell() {
    LARGE_INTEGER f;
    qpc_frequency_ = QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 1;
    custom_colours_.fill(RGB(255, 255, 255));
    http_ = make_http_client();
}

WinShell::~WinShell() {
    release_surfaces();
    if (open_hand_) DestroyCursor(open_hand_);
    if (closed_hand_) DestroyCursor(closed_hand_);
}

void WinShell::set_window(SurfaceId id, HWND__* window) {
    at(id).window = window;
    if (id == SurfaceId::Toolbar) wake_window_.store(window, std::memory_order_release);
}

bool WinShell::make_memory_dcs(uint32_t& error) {
    // The order the windows are listed for drawing: canvas, toolbar, panel, bubble, ticket,
    // chart input.
    static constexpr SurfaceId ORDER[] = {SurfaceId::Canvas, SurfaceId::Toolbar, SurfaceId::Panel,
                                          SurfaceId::Bubble, SurfaceId::Ticket,  SurfaceId::ChartInput};
    for (SurfaceId id : ORDER) {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) {
            error = last_error_or(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        at(id).dc = dc;
    }
    return true;
}

void WinShell::make_cursors() {
    open_hand_ = make_hand_cursor(HandPose::Open);
    closed_hand_ = make_hand_cursor(HandPose::Closed);
}

void WinShell::release_surfaces() {
    // A surface without a memory DC never had a DIB.
    for (Surface& s : surfaces_) {
        if (!s.dc) continue;
        drop_bitmap(s);
        DeleteDC(s.dc);
        s.dc = nullptr;
    }
}

std::optional<SurfaceId> WinShell::surface_of(HWND__* window) const {
    if (!window) return std::nullopt;
    for (size_t i = 0; i < surfaces_.size(); ++i)
        if (surfaces_[i].window == window) return SurfaceId(i);
    return std::nullopt;
}

base::Instant WinShell::now() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    // Split into whole seconds and the rest so the product never overflows.
    int64_t whole = c.QuadPart / qpc_frequency_;
    int64_t rest = c.QuadPart % qpc_frequency_;
    return {whole * 1'000'000'000 + rest * 1'000'000'000 / qpc_frequency_};
}

platform::MonitorInfo WinShell::monitor_at(int32_t x, int32_t y) {
    platform::MonitorInfo info;  // 1920 × 1080 at (0, 0), scale 1
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (monitor && GetMonitorInfoW(monitor, &mi)) {
        info.monitor = {int32_t(mi.rcMonitor.left), int32_t(mi.rcMonitor.top),
                        int32_t(mi.rcMonitor.right - mi.rcMonitor.left), int32_t(mi.rcMonitor.bottom - mi.rcMonitor.top)};
        info.work = {int32_t(mi.rcWork.left), int32_t(mi.rcWork.top), int32_t(mi.rcWork.right - mi.rcWork.left),
                     int32_t(mi.rcWork.bottom - mi.rcWork.top)};
    }
    UINT dpi_x = 96, dpi_y = 96;
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
        SetLastError(0);
        dpi_x = 96;
    }
    info.scale = float(dpi_x) / 96.0f;
    return info;
}

uint32_t WinShell::ensure_bitmap(Surface& s, int32_t width, int32_t height) {
    if (s.has_bitmap && s.width == width && s.height == height) return 0;
    drop_bitmap(s);
    void* bits = nullptr;
    HBITMAP dib = create_top_down_dib(s.dc, width, height, &bits);
    if (!dib || !bits) {
        uint32_t error = last_error_or(ERROR_NOT_ENOUGH_MEMORY);
        if (dib) DeleteObject(dib);
        return error;
    }
    s.previous_bitmap = SelectObject(s.dc, dib);
    s.bitmap = dib;
    s.has_bitmap = true;
    s.pixels = static_cast<uint32_t*>(bits);
    s.width = width;
    s.height = height;
    return 0;
}

render::PixmapView WinShell::surface_pixels(SurfaceId id, int32_t width, int32_t height) {
    Surface& s = at(id);
    if (!s.dc) return {};
    width = std::max<int32_t>(1, width);
    height = std::max<int32_t>(1, height);
    if (uint32_t error = ensure_bitmap(s, width, height)) {
        debug_last_error(error);
        return {};
    }
    return {s.pixels, s.width, s.height, s.width};
}

bool WinShell::push(SurfaceId id, int32_t x, int32_t y, std::optional<base::RectI> dirty) {
    Surface& s = at(id);
    if (!s.has_bitmap || !s.window) return false;
    POINT destination{x, y};
    SIZE size{s.width, s.height};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Only a window that shows this very buffer at this place can take a part of it: the
    // first push, and one after a resize, a move or a hide, sends the whole buffer.
    const bool same_place = s.shown && s.shown_x == x && s.shown_y == y && s.shown_width == s.width &&
                            s.shown_height == s.height;
    bool done = false;
    if (dirty && same_place) {
        const LONG left = std::clamp<LONG>(dirty->x, 0, s.width), top = std::clamp<LONG>(dirty->y, 0, s.height);
        const LONG right = std::clamp<LONG>(LONG(dirty->x) + std::max(0, dirty->width), left, s.width);
        const LONG bottom = std::clamp<LONG>(LONG(dirty->y) + std::max(0, dirty->height), top, s.height);
        if (right <= left || bottom <= top) return true;  // nothing changed
        RECT changed{left, top, right, bottom};
        UPDATELAYEREDWINDOWINFO info{};
        info.cbSize = sizeof info;
        info.pptDst = &destination;
        info.psize = &size;
        info.hdcSrc = s.dc;
        info.pptSrc = &source;
        info.pblend = &blend;
        info.dwFlags = ULW_ALPHA;
        info.prcDirty = &changed;
        // The whole DIB stays the source; the system takes only the changed part of it.
        done = UpdateLayeredWindowIndirect(hwnd_of(s), &info) != FALSE;
        if (!done) debug_last_error();  // then the whole buffer goes, as on a first push
    }
    if (!done && !UpdateLayeredWindow(hwnd_of(s), nullptr, &destination, &size, s.dc, &source, 0, &blend, ULW_ALPHA)) {
        debug_last_error();
        return false;
    }
    if (!s.shown) ShowWindow(hwnd_of(s), SW_SHOWNOACTIVATE);
    s.shown = true;
    s.shown_x = x;
    s.shown_y = y;
    s.shown_width = s.width;
    s.shown_height = s.height;
    return true;
}

bool WinShell::pointer_input_queued() {
    // Asks the queue without taking or dispatching anything (PeekMessage would run sent
    // messages here, in the middle of a handled one).
    const DWORD status = GetQueueStatus(QS_MOUSEMOVE | QS_MOUSEBUTTON);
    return (HIWORD(status) & (QS_MOUSEMOVE | QS_MOUSEBUTTON)) != 0;
}

void WinShell::hide(SurfaceId id) {
    Surface& s = at(id);
    if (!s.shown) return;
    ShowWindow(hwnd_of(s), SW_HIDE);
    s.shown = false;
}

platform::SurfaceState WinShell::surface_state(SurfaceId id) const {
    const Surface& s = surfaces_[size_t(id)];
    return {s.shown, {s.shown_x, s.shown_y, s.shown_width, s.shown_height}};
}

void WinShell::set_canvas_click_through(bool through) {
    if (through == click_through_) return;
    HWND canvas = hwnd_of(at(SurfaceId::Canvas));
    LONG_PTR style = GetWindowLongPtrW(canvas, GWL_EXSTYLE);
    LONG_PTR wanted = through ? (style | WS_EX_TRANSPARENT) : (style & ~LONG_PTR(WS_EX_TRANSPARENT));
    if (wanted != style) SetWindowLongPtrW(canvas, GWL_EXSTYLE, wanted);
    click_through_ = through;
}

void WinShell::stack_windows(std::span<const SurfaceId> top_down) {
    // Bottom first, each window is brought to the very top of the topmost band, so the
    // last one ends highest. HWND_TOP does not do it under Wine: there an owned window
    // asked for HWND_TOP lands directly above its owner (the canvas), below the chart
    // input, and a hidden window drops to the same place. Nor does placing each window
    // below the one before it: Wine passes a change of order on to the X server only for
    // a window that becomes the first of all, and where the X server keeps the chart input
    // on top, the pointer's next move over it lifts it above the controls again.
    constexpr UINT FLAGS = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;
    for (size_t i = top_down.size(); i-- > 0;) {
        if (!SetWindowPos(hwnd_of(at(top_down[i])), HWND_TOPMOST, 0, 0, 0, 0, FLAGS)) debug_last_error();
    }
}

namespace {
// The animation timer belongs to the canvas; the tooltip and sign-in poll timers to the toolbar.
SurfaceId timer_owner(uint32_t timer_id) {
    return timer_id == platform::TIMER_ANIMATION ? SurfaceId::Canvas : SurfaceId::Toolbar;
}
}  // namespace

void WinShell::set_timer(uint32_t timer_id, uint32_t interval_ms) {
    if (!SetTimer(hwnd_of(at(timer_owner(timer_id))), timer_id, interval_ms, nullptr)) debug_last_error();
}

void WinShell::kill_timer(uint32_t timer_id) {
    if (!KillTimer(hwnd_of(at(timer_owner(timer_id))), timer_id)) (void)GetLastError();
}

bool WinShell::register_hotkey(int32_t id, uint32_t modifiers, uint32_t virtual_key) {
    if (RegisterHotKey(hwnd_of(at(SurfaceId::Toolbar)), id, modifiers, virtual_key)) return true;
    debug_last_error();
    return false;
}

void WinShell::unregister_hotkey(int32_t id) { UnregisterHotKey(hwnd_of(at(SurfaceId::Toolbar)), id); }

void WinShell::set_capture(SurfaceId id) { SetCapture(hwnd_of(at(id))); }

void WinShell::release_capture() { ReleaseCapture(); }

bool WinShell::track_leave(SurfaceId id) {
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = hwnd_of(at(id));
    return TrackMouseEvent(&tme) != FALSE;
}

void WinShell::set_cursor(platform::CursorKind cursor) {
    using platform::CursorKind;
    HCURSOR handle = nullptr;
    auto system = [](LPCWSTR name) { return LoadCursorW(nullptr, name); };
    switch (cursor) {
        case CursorKind::Arrow: handle = system(IDC_ARROW); break;
        case CursorKind::Hand: handle = system(IDC_HAND); break;
        case CursorKind::SizeAll: handle = system(IDC_SIZEALL); break;
        case CursorKind::SizeNS: handle = system(IDC_SIZENS); break;
        case CursorKind::IBeam: handle = system(IDC_IBEAM); break;
        case CursorKind::Cross: handle = system(IDC_CROSS); break;
        case CursorKind::OpenHand: handle = open_hand_ ? open_hand_ : system(IDC_HAND); break;
        case CursorKind::ClosedHand: handle = closed_hand_ ? closed_hand_ : system(IDC_SIZEALL); break;
        case CursorKind::None: handle = nullptr; break;
    }
    SetCursor(handle);
}

void WinShell::focus_canvas() {
    if (typing_focus_) return;
    typing_focus_ = true;
    HWND canvas = hwnd_of(at(SurfaceId::Canvas));
    HWND foreground = GetForegroundWindow();
    previous_foreground_ = foreground;
    restore_foreground_ = foreground && foreground != canvas;
    LONG_PTR style = GetWindowLongPtrW(canvas, GWL_EXSTYLE);
    if (style & WS_EX_NOACTIVATE) SetWindowLongPtrW(canvas, GWL_EXSTYLE, style & ~LONG_PTR(WS_EX_NOACTIVATE));
    // Either call may be refused by the system; typing then starts once the canvas is clicked.
    SetForegroundWindow(canvas);
    SetFocus(canvas);
}

void WinShell::release_focus() {
    if (!typing_focus_) return;
    typing_focus_ = false;
    HWND canvas = hwnd_of(at(SurfaceId::Canvas));
    LONG_PTR style = GetWindowLongPtrW(canvas, GWL_EXSTYLE);
    if (!(style & WS_EX_NOACTIVATE)) SetWindowLongPtrW(canvas, GWL_EXSTYLE, style | WS_EX_NOACTIVATE);
    if (restore_foreground_ && GetForegroundWindow() == canvas) SetForegroundWindow(previous_foreground_);
    restore_foreground_ = false;
}

std::optional<base::Rgba> WinShell::choose_colour(base::Rgba initial) {
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = hwnd_of(at(SurfaceId::Toolbar));
    cc.rgbResult = RGB(initial.r, initial.g, initial.b);
    static_assert(sizeof(COLORREF) == sizeof(uint32_t));
    cc.lpCustColors = reinterpret_cast<COLORREF*>(custom_colours_.data());
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    if (!ChooseColorW(&cc)) return std::nullopt;
    return base::Rgba{GetRValue(cc.rgbResult), GetGValue(cc.rgbResult), GetBValue(cc.rgbResult), 255};
}

std::optional<std::string> WinShell::choose_file_to_open(std::string_view filter_name, std::string_view patterns,
                                                         std::string_view all_name) {
    // Pairs of (shown name, patterns), each ended by a null, the list by one more.
    const std::wstring shown = widen(std::string(filter_name));
    const std::wstring wanted = widen(std::string(patterns));
    const std::wstring all = widen(std::string(all_name));
    std::wstring filter = shown + L" (" + wanted + L")" + L'\0' + wanted + L'\0' + all + L'\0' + L"*.*" + L'\0' + L'\0';
    std::vector<wchar_t> chosen(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_of(at(SurfaceId::Toolbar));
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = chosen.data();
    ofn.nMaxFile = DWORD(chosen.size());
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn)) {
        // Zero means cancelled; anything else is a failure of the dialog itself.
        if (DWORD code = CommDlgExtendedError()) base::debug_line("diálogo de arquivo: erro " + std::to_string(code));
        return std::nullopt;
    }
    return narrow(std::wstring(chosen.data()));
}

std::expected<void, std::string> WinShell::open_url(std::string_view url) {
    // Addresses come from a network service; "open" on anything but a web address could
    // start a local program or document, so only http and https go to the browser.
    if (!is_web_address(url)) {
        base::debug_line("endereço recusado (não é http/https)");
        return std::unexpected(std::string("endereço recusado"));
    }
    std::wstring wide = widen(std::string(url));
    auto result = reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return {};
    // ShellExecuteW answers a small code of its own; the thread's last error says more.
    uint32_t code = last_error_or(uint32_t(result) ? uint32_t(result) : ERROR_FILE_NOT_FOUND);
    return std::unexpected(narrow(error_text(base::hresult_from_error(code))));
}

std::expected<std::string, std::string> WinShell::machine_identity() { return machine_guid(); }

std::expected<std::string, std::string> WinShell::protect_for_user(std::string_view secret) {
    return win32::protect_for_user(secret);
}

std::expected<std::string, std::string> WinShell::unprotect_for_user(std::string_view sealed) {
    return win32::unprotect_for_user(sealed);
}

void WinShell::post_quit() { PostQuitMessage(0); }

void WinShell::wake(platform::WorkerChannel channel) {
    HWND target = wake_window_.load(std::memory_order_acquire);
    // A lost post is harmless: the next wake for the same channel drains it.
    if (target) PostMessageW(target, msg::APP_WAKE, WPARAM(channel), 0);
}

std::optional<std::string> WinShell::environment(const char* name) {
    std::wstring wide_name = widen(name);
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
    if (got == 0 || got >= n) return std::nullopt;
    value.resize(got);
    return narrow(value);
}

std::string WinShell::fonts_folder() {
    std::optional<std::string> windir = environment("WINDIR");
    return render::windows_fonts_folder(windir ? windir->c_str() : nullptr);
}

}  // namespace win32
