#pragma once
// Paths the tests need: the source tree (for committed data) and a fonts folder that
// holds a real TrueType font as arial.ttf.

#include <string>

namespace testing_support {

std::string source_dir();
std::string font_dir();
// A fresh empty folder under the system's temporary folder, removed at exit.
std::string temp_dir(const std::string& name);

}  // namespace testing_support
