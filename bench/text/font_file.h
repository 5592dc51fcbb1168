#pragma once
// The benchmarks' font, read once from the installed Liberation Sans.

#include <fstream>
#include <iterator>
#include <string>

#include "render/text/text_renderer.h"

inline render::TextRenderer bench_font() {
    std::ifstream in(LV_BENCH_FONT, std::ios::binary);
    return render::TextRenderer::from_font_bytes({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}
