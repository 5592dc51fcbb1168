// The screenshot's primitives: the monitor as the audience sees it, the Pictures folder,
// making a folder, the clipboard image and the local time. The sequence, the names and the
// texts the user sees are decided by the core.

#include <windows.h>

#include <dwmapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

#include "base/debug_log.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/screenshot_format.h"
#include "platform/win32/win_shell.h"

namespace win32 {

namespace {

using Failure = std::unexpected<std::string>;

// Win32 error codes go through their HRESULT form to get the system's text.
std::string system_text(uint32_t code) { return narrow(error_text(base::hresult_from_error(code))); }

// Copies the monitor's rectangle from the whole-screen DC into a top-down DIB of four bytes per
// pixel; a width or height below 1 becomes 1. Failures are kept in error, so the bitmap and both
// DCs are released along one path.
std::expected<platform::CapturedImage, std::string> capture_screen(const base::RectI& monitor) {
    platform::CapturedImage c;
    c.width = std::max<int32_t>(1, monitor.width);
    c.height = std::max<int32_t>(1, monitor.height);
    auto fail = [](uint32_t code) { return Failure(system_text(code)); };

    HDC screen = GetDC(nullptr);
    if (!screen) return fail(last_error_or(ERROR_DC_NOT_FOUND));
    HDC memory = CreateCompatibleDC(screen);
    if (!memory) {
        uint32_t e = last_error_or(ERROR_NOT_ENOUGH_MEMORY);
        ReleaseDC(nullptr, screen);
        return fail(e);
    }
    void* bits = nullptr;
    HBITMAP dib = create_top_down_dib(screen, c.width, c.height, &bits);
    uint32_t error = 0;
    if (!dib || !bits) {
        error = last_error_or(ERROR_NOT_ENOUGH_MEMORY);
    } else {
        HGDIOBJ previous = SelectObject(memory, dib);
        // CAPTUREBLT brings in the layered windows (the drawings and the ticket).
        if (!BitBlt(memory, 0, 0, c.width, c.height, screen, monitor.x, monitor.y, SRCCOPY | CAPTUREBLT)) {
            error = last_error_or(ERROR_INVALID_HANDLE);
        } else {
            // GDI may batch drawing, so it is flushed before the bits are read.
            GdiFlush();
            // A 1920 × 1080 monitor gives 1920 × 4 × 1080 = 8,294,400 bytes.
            size_t bytes = size_t(c.width) * 4 * size_t(c.height);
            c.pixels.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + bytes);
        }
        // The DIB is taken back out of the memory DC before it is deleted, because a bitmap still
        // selected into a DC cannot be deleted.
        SelectObject(memory, previous);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (error) return fail(error);
    return c;
}

// A packed bottom-up DIB with every fourth byte 255, as CF_DIB takes it.
std::expected<void, std::string> copy_to_clipboard(HWND owner, const platform::CapturedImage& c) {
    auto fail = [](uint32_t code) { return Failure(system_text(code)); };
    // The header is followed by four bytes per pixel.
    const size_t total = DIB_HEADER_SIZE + size_t(c.width) * 4 * size_t(c.height);
    // CF_DIB data must be movable global memory. Until SetClipboardData succeeds the memory stays
    // ours, so every failure path frees it.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, total);
    if (!memory) return fail(last_error_or(ERROR_NOT_ENOUGH_MEMORY));
    auto* base = static_cast<uint8_t*>(GlobalLock(memory));
    if (!base) {
        uint32_t e = last_error_or(ERROR_NOT_ENOUGH_MEMORY);
        GlobalFree(memory);
        return fail(e);
    }
    write_packed_dib(c, std::span<uint8_t>(base, total));
    GlobalUnlock(memory);

    if (!OpenClipboard(owner)) {
        uint32_t e = last_error_or(ERROR_ACCESS_DENIED);
        GlobalFree(memory);
        return fail(e);
    }
    // Emptying the clipboard makes the window given to OpenClipboard its owner, which
    // SetClipboardData needs.
    if (!EmptyClipboard()) {
        uint32_t e = last_error_or(ERROR_ACCESS_DENIED);
        CloseClipboard();
        GlobalFree(memory);
        return fail(e);
    }
    if (!SetClipboardData(CF_DIB, memory)) {
        uint32_t e = last_error_or(ERROR_ACCESS_DENIED);
        CloseClipboard();
        GlobalFree(memory);
        return fail(e);
    }
    // The clipboard owns the memory now.
    CloseClipboard();
    return {};
}

}  // namespace

std::expected<platform::CapturedImage, std::string> WinShell::capture_monitor(const base::RectI& monitor) {
    // Let composition show the frame just presented (panels closed) before reading it.
    (void)DwmFlush();
    return capture_screen(monitor);
}

// Pictures is the enum's only value, and it sets id here.
std::expected<std::string, std::string> WinShell::known_folder(platform::KnownFolder which) {
    const KNOWNFOLDERID* id = nullptr;
    switch (which) {
        case platform::KnownFolder::Pictures: id = &FOLDERID_Pictures; break;
    }
    PWSTR path = nullptr;
    HRESULT hr = SHGetKnownFolderPath(*id, 0, nullptr, &path);
    if (FAILED(hr) || !path) {
        // The shell may hand back a buffer even on failure, so it is freed either way.
        if (path) CoTaskMemFree(path);
        // hr is already an HRESULT, so it goes to error_text without the conversion system_text
        // makes.
        return Failure(narrow(error_text(uint32_t(hr))));
    }
    std::wstring folder(path);
    CoTaskMemFree(path);
    return narrow(folder);
}

std::expected<void, std::string> WinShell::make_folder(const std::string& path) {
    // SHCreateDirectoryExW also makes the missing folders above. An existing folder or file at the
    // path counts as success.
    int made = SHCreateDirectoryExW(nullptr, widen(path).c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
        return Failure(system_text(uint32_t(made)));
    return {};
}

std::expected<void, std::string> WinShell::set_clipboard_image(const platform::CapturedImage& image) {
    // The toolbar window owns the clipboard data.
    return copy_to_clipboard(window(platform::SurfaceId::Toolbar), image);
}

platform::LocalTime WinShell::local_time() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    // SYSTEMTIME's WORD fields fit LocalTime's uint16_t fields as they are.
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace win32
