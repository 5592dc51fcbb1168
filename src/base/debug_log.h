#pragma once
// Diagnostic lines for developers: "Lousaviva: " followed by a text, written to the
// platform's debugger output (OutputDebugStringW on Windows, a sink in tests).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace base {

// A system error code as an HRESULT: a positive code c becomes 0x80070000 | (c & 0xFFFF);
// a value that already is a failure HRESULT stays; zero is reported as 0x535F4F4B.
uint32_t hresult_from_error(uint32_t code);

// "0x80070005" — the fallback text of an HRESULT when the system has none.
std::string hresult_hex(uint32_t hresult);

// The full line, "Lousaviva: " + text (an empty text gives an empty line).
std::string debug_line_text(std::string_view text);

// Writes one diagnostic line through the installed sink.
void debug_line(std::string_view text);

// The platform installs where lines go; by default they go to standard error.
using DebugSink = std::function<void(std::string_view line)>;
void set_debug_sink(DebugSink sink);

}  // namespace base
