#pragma once
// Diagnostic lines to the debugger output and the system's text for an error code.

#include <cstdint>
#include <string>

namespace win32 {

// Routes base::debug_line to OutputDebugStringW.
void install_debug_sink();
// The system's message for an HRESULT (trailing line breaks removed); the hexadecimal
// code when the system has no text.
std::wstring error_text(uint32_t hresult);
// Writes "Lousaviva: " + the system text of a Win32 error code (0 = GetLastError()).
void debug_last_error(uint32_t code = 0);

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

}  // namespace win32
