#include "platform/headless/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::posix {

namespace {

using Failure = std::unexpected<std::string>;

// The system's own text for an error number.
Failure failure(int error) { return Failure(std::string(std::strerror(error))); }

// Writes every byte, going round again after short writes and interrupted calls.
int write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// Makes one folder; an existing folder is fine.
int make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return 0;
    int error = errno;
    struct stat st{};
    if (error == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return error;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::expected<std::string, std::string> app_data_dir(const std::optional<std::string>& xdg_data_home,
                                                     const std::optional<std::string>& home) {
    std::string data;
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    if (xdg_data_home && !xdg_data_home->empty() && xdg_data_home->front() == '/') {
        data = *xdg_data_home;
    } else if (home && !home->empty()) {
        data = *home + "/.local/share";
    } else {
        return Failure(std::string("pasta de dados: HOME não definido"));
    }
    std::string folder = data + "/Lousaviva";
    if (auto made = make_folders(folder); !made) return std::unexpected(made.error());
    return folder;
}

std::expected<void, std::string> make_folders(const std::string& folder) {
    // Make each folder on the way, from the root down.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string prefix = folder.substr(0, at);
        if (prefix.back() == '/') continue;
        if (int error = make_folder(prefix)) return failure(error);
    }
    return {};
}

std::expected<uint64_t, std::string> file_size(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return failure(errno);
    return uint64_t(st.st_size);
}

std::expected<std::string, std::string> read_file(const std::string& path, size_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    // A file already larger than the cap is refused before any of it is read; the cap
    // still holds while reading, for a file that grows meanwhile.
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > max_bytes) {
        ::close(fd);
        return failure(EFBIG);
    }
    std::string out;
    char buffer[65536];
    int error = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        if (out.size() + size_t(n) > max_bytes) {
            error = EFBIG;
            break;
        }
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    if (error) return failure(error);
    return out;
}

namespace {

// Writes the bytes to a unique temporary file beside path (same folder, so moving it stays
// on one file system) and flushes them; the temporary name, or the error number.
std::expected<std::string, int> write_temporary(const std::string& path, std::span<const uint8_t> bytes) {
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return std::unexpected(errno);
    int error = write_all(fd, bytes.data(), bytes.size());
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    return temporary;
}

// The new entry itself reaches the disk with the folder.
void sync_folder_of(const std::string& path) {
    int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

}  // namespace

std::expected<void, std::string> write_file_replacing(const std::string& path, std::span<const uint8_t> bytes) {
    auto temporary = write_temporary(path, bytes);
    if (!temporary) return failure(temporary.error());
    if (::rename(temporary->c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary->c_str());
        return failure(error);
    }
    sync_folder_of(path);
    return {};
}

std::expected<bool, std::string> write_file_new(const std::string& path, std::span<const uint8_t> bytes) {
    auto temporary = write_temporary(path, bytes);
    if (!temporary) return failure(temporary.error());
    // link() gives the file its final name only if no entry has it: the check and the
    // naming are one step, so nothing written meanwhile can be replaced.
    int error = ::link(temporary->c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(temporary->c_str());
    if (error == EEXIST) return false;
    if (error) return failure(error);
    sync_folder_of(path);
    return true;
}

std::expected<void, std::string> append_line(const std::string& path, std::string_view line) {
    std::string whole(line);
    whole += '\n';
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return failure(errno);
    // One write, so a line from one call never interleaves with another's. Should the
    // system take only part of it (a full disk, a size limit), the rest is tried; when that
    // fails too, the part already written is cut off again, so that the next line never
    // follows half of this one.
    size_t done = 0;
    off_t start = -1;
    int error = 0;
    while (done < whole.size()) {
        const ssize_t n = ::write(fd, whole.data() + done, whole.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        if (done == 0) {
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            if (end >= n) start = end - n;
        }
        done += size_t(n);
    }
    if (error && done > 0 && start >= 0) (void)::ftruncate(fd, start);
    if (::close(fd) != 0 && !error) error = errno;
    if (error) return failure(error);
    return {};
}

std::expected<std::vector<std::string>, std::string> list_dir(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return failure(errno);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st{};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::expected<void, std::string> remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return failure(errno);
    return {};
}

}  // namespace platform::posix
