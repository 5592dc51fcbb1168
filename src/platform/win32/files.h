#pragma once
// The file primitives of the Windows shell, shared by the file service and the screenshot.

#include <cstdint>
#include <span>
#include <string>

namespace win32 {

// Writes the bytes to path + ".tmp", flushes them and moves them over the final name, so a
// crash or a full disk never leaves a truncated file under it. 0 or the Windows error code.
uint32_t write_file_replacing(const std::wstring& path, std::span<const uint8_t> bytes);
// The same, but the move fails when a file of that name exists: ERROR_ALREADY_EXISTS then,
// and the existing file is left as it was.
uint32_t write_file_new(const std::wstring& path, std::span<const uint8_t> bytes);

}  // namespace win32
