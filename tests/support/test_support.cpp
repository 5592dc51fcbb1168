#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace testing_support {

namespace {
std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
}  // namespace

std::string source_dir() { return env_or("LV_SOURCE_DIR", LV_SOURCE_DIR_DEFAULT); }
std::string font_dir() { return env_or("LV_FONT_DIR", LV_FONT_DIR_DEFAULT); }

std::string temp_dir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path p = fs::temp_directory_path() / ("lousaviva-test-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

}  // namespace testing_support
