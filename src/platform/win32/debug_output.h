#pragma once
// Diagnostic lines to the debugger output and the system's text for an error code.

#include <cstdint>
#include <string>

namespace win32 {

// Routes base::debug_line to OutputDebugStringW.
void install_debug_sink();
// The system's message for an HRESULT (trailing line breaks removed); empty when the
// system has none.
std::wstring system_message(uint32_t hresult);
// As system_message, but the hexadecimal code when the system has no text (for the user).
std::wstring error_text(uint32_t hresult);
// Writes "Lousaviva: " + the system text of a Win32 error code (0 = GetLastError()); an
// empty line when the system has no text for it.
void debug_last_error(uint32_t code = 0);
// GetLastError(), or `fallback` when the failed call left no code to report.
uint32_t last_error_or(uint32_t fallback);

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

}  // namespace win32
