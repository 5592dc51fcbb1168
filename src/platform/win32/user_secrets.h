#pragma once
// The computer's identity and secrets sealed for the current user, as the Windows shell
// offers them to the core.

#include <expected>
#include <string>
#include <string_view>

namespace win32 {

// HKLM\SOFTWARE\Microsoft\Cryptography\MachineGuid (the 64-bit view).
std::expected<std::string, std::string> machine_guid();
// CryptProtectData / CryptUnprotectData with the current user's key, no prompt.
std::expected<std::string, std::string> protect_for_user(std::string_view secret);
std::expected<std::string, std::string> unprotect_for_user(std::string_view sealed);

}  // namespace win32
