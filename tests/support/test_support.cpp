/*
 * Gives tests the source and font folders, each read from its environment variable when that is
 * set and non-empty and from a built-in default otherwise, and makes temporary folders for each
 * process. Every folder temp_dir makes is added, under a mutex, to one static list. The list's
 * destructor deletes those folders with their contents when the program exits, ignoring errors.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace {
std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The folders temp_dir made, removed with everything in them when the test program ends.
class TempFolders {
public:
    ~TempFolders() {
        for (const auto& p : paths_) {
            std::error_code ignored;
            std::filesystem::remove_all(p, ignored);
        }
    }
    void add(const std::filesystem::path& p) {
        std::lock_guard lock(mutex_);
        paths_.push_back(p);
    }

private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> paths_;
};

TempFolders& temp_folders() {
    static TempFolders folders;
    return folders;
}
}  // namespace

std::string source_dir() { return env_or("LV_SOURCE_DIR", LV_SOURCE_DIR_DEFAULT); }
std::string font_dir() { return env_or("LV_FONT_DIR", LV_FONT_DIR_DEFAULT); }

std::string temp_dir(const std::string& name) {
    namespace fs = std::filesystem;
    // The process id keeps test programs that run at once apart, and remove_all clears any folder
    // already at that name.
    fs::path p = fs::temp_directory_path() / ("lousaviva-test-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    temp_folders().add(p);
    return p.string();
}

}  // namespace testing_support
