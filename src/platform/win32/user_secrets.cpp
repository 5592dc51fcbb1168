/*
 * Wraps three Windows services for the core: the machine GUID read from the registry, and a byte
 * string sealed and opened with DPAPI for the current user. Each call returns either its value or
 * an error text built from the system code by failure_text. take_blob copies the bytes DPAPI
 * allocated, then wipes and frees them.
 */
#include "platform/win32/user_secrets.h"

#include <windows.h>

#include <dpapi.h>

#include <cstring>

#include "base/debug_log.h"
#include "platform/win32/debug_output.h"

namespace win32 {

namespace {

// The Win32 code becomes an HRESULT, then readable text, then a narrow string.
std::string failure_text(uint32_t code) { return narrow(error_text(base::hresult_from_error(code))); }

// Hands the bytes DPAPI allocated back to the caller and frees them.
std::string take_blob(DATA_BLOB& blob) {
    // The copy is made before the wipe and the free; a zero cbData gives an empty string.
    std::string out(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    // The plain copy inside the system's buffer is wiped before it goes back to the heap.
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return out;
}

}  // namespace

std::expected<std::string, std::string> machine_guid() {
    wchar_t value[128];
    // The size is in bytes, 256, as RegGetValueW expects; a longer value fails, and its status
    // comes back as the error.
    DWORD size = sizeof value;
    // RRF_SUBKEY_WOW6464KEY reads the 64-bit view even from a 32-bit process.
    LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                  RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
    if (status != ERROR_SUCCESS) return std::unexpected(failure_text(uint32_t(status)));
    return narrow(std::wstring(value));
}

std::expected<std::string, std::string> protect_for_user(std::string_view secret) {
    DATA_BLOB in{DWORD(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    DATA_BLOB out{};
    // No extra entropy is passed, and unprotect_for_user passes none either, so the two match.
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail instead of showing a prompt.
    if (!CryptProtectData(&in, L"Lousaviva", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::unexpected(failure_text(last_error_or(ERROR_INVALID_DATA)));
    return take_blob(out);
}

std::expected<std::string, std::string> unprotect_for_user(std::string_view sealed) {
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    // Data sealed under another user's key fails here and returns error text.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::unexpected(failure_text(last_error_or(ERROR_INVALID_DATA)));
    return take_blob(out);
}

}  // namespace win32
