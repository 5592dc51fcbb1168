/*
 * Bridges the program's UTF-8 strings and debug lines to the Windows wide-character API. widen and
 * narrow convert in both directions, and the installed sink sends each debug line to the debugger.
 * system_message, error_text and debug_last_error look up the system's text for an error code.
 */
#include "platform/win32/debug_output.h"

#include <windows.h>

#include "base/debug_log.h"

namespace win32 {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call, with no buffer, only measures. A failed conversion gives n ≤ 0 and so an
    // empty string rather than an error.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void install_debug_sink() {
    // Each line gets its own line break, since OutputDebugStringW adds none.
    base::set_debug_sink([](std::string_view line) {
        std::wstring w = widen(std::string(line));
        w += L"\n";
        OutputDebugStringW(w.c_str());
    });
}

std::wstring system_message(uint32_t hresult) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, hresult, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    // n counts characters, not bytes. Trailing CR, LF and spaces are cut from the system text, and
    // the buffer is freed even when no text came back.
    if (n > 0 && buffer) {
        text.assign(buffer, n);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    }
    if (buffer) LocalFree(buffer);
    return text;
}

std::wstring error_text(uint32_t hresult) {
    std::wstring text = system_message(hresult);
    if (text.empty()) text = widen(base::hresult_hex(hresult));
    return text;
}

void debug_last_error(uint32_t code) {
    if (code == 0) code = GetLastError();
    // Without a system text the line stays empty rather than carrying a made-up one.
    base::debug_line(narrow(system_message(base::hresult_from_error(code))));
}

uint32_t last_error_or(uint32_t fallback) {
    DWORD e = GetLastError();
    return e ? e : fallback;
}

}  // namespace win32
