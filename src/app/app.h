#pragma once
// The one state record of the program and the records it is made of.

#include <cstdint>

#include "base/geometry.h"
#include "platform/shell.h"

namespace app {

struct App {
    base::RectI monitor{0, 0, 1920, 1080};
    base::RectI work_area{0, 0, 1920, 1080};
    float scale = 1.0f;
    bool quit = false;
};

}  // namespace app
