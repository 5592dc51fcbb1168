#pragma once
// The file service on POSIX systems: what the headless shell and lousaviva-sim use, so
// tests exercise the real calls (pointing XDG_DATA_HOME at a temporary folder).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

// $XDG_DATA_HOME/Lousaviva when that is set and absolute, else $HOME/.local/share/Lousaviva;
// every missing folder on the way is made.
std::expected<std::string, std::string> app_data_dir(const std::optional<std::string>& xdg_data_home,
                                                     const std::optional<std::string>& home);
// Makes the folder and every missing folder above it; an existing folder is fine.
std::expected<void, std::string> make_folders(const std::string& path);
std::expected<std::string, std::string> read_file(const std::string& path, size_t max_bytes);
std::expected<uint64_t, std::string> file_size(const std::string& path);
std::expected<void, std::string> write_file_replacing(const std::string& path, std::span<const uint8_t> bytes);
// False, writing nothing, when the name is taken.
std::expected<bool, std::string> write_file_new(const std::string& path, std::span<const uint8_t> bytes);
std::expected<void, std::string> append_line(const std::string& path, std::string_view line);
std::expected<std::vector<std::string>, std::string> list_dir(const std::string& path);
std::expected<void, std::string> remove_file(const std::string& path);

}  // namespace platform::posix
