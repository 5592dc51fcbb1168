#pragma once
// The texts the user sees when a WinHTTP call fails. Windows' own message for these codes
// is missing under Wine and comes in the system's language elsewhere, so the common ones
// get Portuguese texts of the program's own; the code itself goes to the debugger line.
// No Windows header here: the table is checked natively.

#include <cstdint>
#include <optional>
#include <string>

namespace win32 {

// WinHTTP's error codes the table names (the values of winhttp.h).
inline constexpr uint32_t CODE_TIMEOUT = 12002;
inline constexpr uint32_t CODE_NAME_NOT_RESOLVED = 12007;
inline constexpr uint32_t CODE_CANNOT_CONNECT = 12029;
inline constexpr uint32_t CODE_CONNECTION_ERROR = 12030;
inline constexpr uint32_t CODE_SECURE_CERT_DATE_INVALID = 12037;
inline constexpr uint32_t CODE_SECURE_CERT_CN_INVALID = 12038;
inline constexpr uint32_t CODE_SECURE_INVALID_CA = 12045;
inline constexpr uint32_t CODE_SECURE_CERT_REV_FAILED = 12057;
inline constexpr uint32_t CODE_SECURE_CHANNEL_ERROR = 12157;
inline constexpr uint32_t CODE_SECURE_INVALID_CERT = 12169;
inline constexpr uint32_t CODE_SECURE_CERT_REVOKED = 12170;
inline constexpr uint32_t CODE_SECURE_FAILURE = 12175;
inline constexpr uint32_t CODE_SECURE_CERT_WRONG_USAGE = 12179;
// A connection reset by the peer, as Winsock reports it.
inline constexpr uint32_t CODE_CONNECTION_RESET = 10054;

// The program's own text for a common failure (the server cannot be reached, no answer in
// time, the name not found, the secure connection refused, the connection cut); none for
// any other code, whose system text is shown instead.
std::optional<std::string> http_failure_text(uint32_t code);

// The debugger line of a failed call: "WinHTTP: erro 12029 (0x80072EFD)".
std::string http_failure_debug_line(uint32_t code);

}  // namespace win32
