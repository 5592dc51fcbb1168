// Encoding a full-monitor screenshot: the program's encoder (stb_image_write with zlib's
// deflate) side by side with libpng at its default settings and with stb_image_write's
// own deflate. Counters: bytes = size of the PNG.
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/foreign_code.h"
#include "render/png/png.h"
#include "screen_image.h"

// STB_IMAGE_WRITE_STATIC keeps stb's functions private to this file, and STBI_WRITE_NO_STDIO
// leaves only the in-memory writers.
LV_FOREIGN_CODE_BEGIN
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
LV_FOREIGN_CODE_END

namespace {

constexpr int W = 1920, H = 1080;

// Generated once; the bytes are in BGRX order, which is what encode_png_bgrx takes directly.
const std::vector<uint8_t>& capture() {
    static const std::vector<uint8_t> c = make_screen_capture(W, H);
    return c;
}

// The capture turned into RGBA with alpha 255, as every encoder here must first do.
std::vector<uint8_t> to_rgba(const std::vector<uint8_t>& bgrx) {
    std::vector<uint8_t> rgba(bgrx.size());
    // Swaps bytes 0 and 2: B=10, G=20, R=30, X=0 becomes 30, 20, 10, 255. The libpng and stb runs
    // pay for this conversion inside their timed loops.
    for (size_t i = 0; i < bgrx.size(); i += 4) {
        rgba[i] = bgrx[i + 2];
        rgba[i + 1] = bgrx[i + 1];
        rgba[i + 2] = bgrx[i];
        rgba[i + 3] = 255;
    }
    return rgba;
}

// libpng writes through a callback that appends each chunk to out, which is reached via
// png_get_io_ptr.
std::vector<uint8_t> libpng_encode(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error, and the encoder then frees its structs and returns an
    // empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    // 8 bits per channel RGBA, not interlaced, with libpng's default compression and filtering.
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < H; ++y) png_write_row(png, rgba.data() + size_t(y) * W * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void BM_PngScreenshot_Lousaviva(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> png = render::encode_png_bgrx(capture().data(), W, H);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    // The size from the last iteration is reported; it is the same every time because the input
    // never changes.
    state.counters["bytes"] = double(bytes);
}

void BM_PngScreenshot_LibpngDefault(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> png = libpng_encode(to_rgba(capture()));
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = double(bytes);
}

void BM_PngScreenshot_StbOwnDeflate(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> rgba = to_rgba(capture());
        int len = 0;
        // The stride is W × 4 with 4 components; stb returns a buffer that must be released with
        // STBIW_FREE.
        unsigned char* png = stbi_write_png_to_mem(rgba.data(), W * 4, W, H, 4, &len);
        bytes = size_t(len);
        benchmark::DoNotOptimize(png);
        STBIW_FREE(png);
    }
    state.counters["bytes"] = double(bytes);
}

// On a shared machine the fastest repetition is the truest cost; run with
// --benchmark_enable_random_interleaving=true so the encoders take turns.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Nine repetitions each, with a "min" statistic added through fastest.
BENCHMARK(BM_PngScreenshot_Lousaviva)->Unit(benchmark::kMillisecond)->Repetitions(9)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PngScreenshot_LibpngDefault)->Unit(benchmark::kMillisecond)->Repetitions(9)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PngScreenshot_StbOwnDeflate)->Unit(benchmark::kMillisecond)->Repetitions(9)->ComputeStatistics("min", fastest);

}  // namespace
