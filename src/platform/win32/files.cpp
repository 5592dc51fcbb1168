// The file service: the program's data folder under the roaming application data, and
// whole-file reads, atomic replacement, one-write appends, listings and removal.

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "base/debug_log.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/files.h"
#include "platform/win32/win_shell.h"

namespace win32 {

namespace {

using Failure = std::unexpected<std::string>;

// The system's own text for a Win32 error code.
Failure failure(uint32_t code) { return Failure(narrow(error_text(base::hresult_from_error(code)))); }

}  // namespace

namespace {

// Writes the bytes to path + ".tmp" and flushes them. 0 or the Windows error code (the
// temporary file is gone again on failure).
uint32_t write_temporary(const std::wstring& temporary, std::span<const uint8_t> bytes) {
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error_or(ERROR_CANNOT_MAKE);
    uint32_t error = 0;
    size_t written_total = 0;
    while (written_total < bytes.size()) {
        DWORD chunk = DWORD(std::min<size_t>(bytes.size() - written_total, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + written_total, chunk, &written, nullptr) || written == 0) {
            error = last_error_or(ERROR_WRITE_FAULT);
            break;
        }
        written_total += written;
    }
    if (!error && !FlushFileBuffers(file)) error = last_error_or(ERROR_WRITE_FAULT);
    if (!CloseHandle(file) && !error) error = last_error_or(ERROR_WRITE_FAULT);
    if (error) DeleteFileW(temporary.c_str());
    return error;
}

}  // namespace

uint32_t write_file_replacing(const std::wstring& path, std::span<const uint8_t> bytes) {
    std::wstring temporary = path + L".tmp";
    if (uint32_t error = write_temporary(temporary, bytes)) return error;
    if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    uint32_t error = last_error_or(ERROR_WRITE_FAULT);
    DeleteFileW(temporary.c_str());
    return error;
}

uint32_t write_file_new(const std::wstring& path, std::span<const uint8_t> bytes) {
    std::wstring temporary = path + L".tmp";
    if (uint32_t error = write_temporary(temporary, bytes)) return error;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken: checking
    // and naming are one step.
    if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    uint32_t error = last_error_or(ERROR_WRITE_FAULT);
    DeleteFileW(temporary.c_str());
    return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
}

std::expected<std::string, std::string> WinShell::app_data_dir() {
    PWSTR path = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path);
    if (FAILED(hr) || !path) {
        if (path) CoTaskMemFree(path);
        return Failure(narrow(error_text(uint32_t(hr))));
    }
    std::wstring folder = std::wstring(path) + L"\\Lousaviva";
    CoTaskMemFree(path);
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        uint32_t error = last_error_or(ERROR_CANNOT_MAKE);
        if (error != ERROR_ALREADY_EXISTS) return failure(error);
    }
    return narrow(folder);
}

std::expected<uint64_t, std::string> WinShell::file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data))
        return failure(last_error_or(ERROR_FILE_NOT_FOUND));
    return uint64_t(data.nFileSizeHigh) << 32 | uint64_t(data.nFileSizeLow);
}

std::expected<std::string, std::string> WinShell::read_file(const std::string& path, size_t max_bytes) {
    HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure(last_error_or(ERROR_FILE_NOT_FOUND));
    // A file already larger than the cap is refused before any of it is read; the cap
    // still holds while reading, for a file that grows meanwhile.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && uint64_t(size.QuadPart) > max_bytes) {
        CloseHandle(file);
        return failure(ERROR_FILE_TOO_LARGE);
    }
    std::string out;
    uint32_t error = 0;
    std::vector<char> buffer(65536);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
            error = last_error_or(ERROR_READ_FAULT);
            break;
        }
        if (got == 0) break;
        if (out.size() + got > max_bytes) {
            error = ERROR_FILE_TOO_LARGE;
            break;
        }
        out.append(buffer.data(), got);
    }
    CloseHandle(file);
    if (error) return failure(error);
    return out;
}

std::expected<void, std::string> WinShell::write_file_replacing(const std::string& path,
                                                                std::span<const uint8_t> bytes) {
    if (uint32_t error = win32::write_file_replacing(widen(path), bytes)) return failure(error);
    return {};
}

std::expected<bool, std::string> WinShell::write_file_new(const std::string& path, std::span<const uint8_t> bytes) {
    uint32_t error = win32::write_file_new(widen(path), bytes);
    if (error == ERROR_ALREADY_EXISTS) return false;
    if (error) return failure(error);
    return true;
}

std::expected<void, std::string> WinShell::append_line(const std::string& path, std::string_view line) {
    std::string whole(line);
    whole += '\n';
    // Write access (not append-only) so that a line the disk takes only in part can be cut
    // off again; nobody else may write meanwhile, so the end found here stays the end.
    HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure(last_error_or(ERROR_CANNOT_MAKE));
    uint32_t error = 0;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &start, FILE_END)) error = last_error_or(ERROR_SEEK);
    // One write of the whole line; a part of it is taken out again, so that the next line
    // never follows half of this one.
    DWORD written = 0;
    if (!error) {
        if (!WriteFile(file, whole.data(), DWORD(whole.size()), &written, nullptr)) error = last_error_or(ERROR_WRITE_FAULT);
        else if (written != whole.size()) error = ERROR_DISK_FULL;
        if (error && written > 0 && SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) SetEndOfFile(file);
    }
    if (!CloseHandle(file) && !error) error = last_error_or(ERROR_WRITE_FAULT);
    if (error) return failure(error);
    return {};
}

std::expected<std::vector<std::string>, std::string> WinShell::list_dir(const std::string& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((widen(path) + L"\\*").c_str(), &found);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        uint32_t error = last_error_or(ERROR_PATH_NOT_FOUND);
        if (error == ERROR_FILE_NOT_FOUND) return names;  // an empty folder
        return failure(error);
    }
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(narrow(found.cFileName));
    } while (FindNextFileW(search, &found));
    uint32_t error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return failure(error);
    std::sort(names.begin(), names.end());
    return names;
}

std::expected<void, std::string> WinShell::remove_file(const std::string& path) {
    if (!DeleteFileW(widen(path).c_str())) return failure(last_error_or(ERROR_FILE_NOT_FOUND));
    return {};
}

}  // namespace win32
