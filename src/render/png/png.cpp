/*
 * Turns pixels into PNG bytes. Every path ends in encode_png_rgba, which passes packed RGBA rows
 * to stb_image_write and collects what it emits into a vector. encode_png_bgrx reorders captured
 * blue-green-red-x pixels and sets alpha to 255, while encode_png converts premultiplied pixmap
 * pixels to straight alpha first. write_png encodes and then writes the file. An empty vector
 * means failure at every level.
 */
#include "render/png/png.h"

#include <climits>
#include <filesystem>
#include <fstream>

#include <stb_image_write.h>

#include "base/utf8.h"

namespace render {

namespace {

// The encoder keeps the filtered image ((4 × width + 1) × height bytes) and the compressed
// stream in int-sized buffers; both must fit with room to spare.
bool encodable(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    // The bound is half of INT_MAX, leaving room for the compressed stream. For example, 1000 ×
    // 1000 gives 4001 × 1000 = 4,001,000 bytes, which is far under the limit.
    return (int64_t(width) * 4 + 1) * int64_t(height) <= int64_t(INT_MAX) / 2;
}

// Straight 8-bit value of a premultiplied channel (rounded to nearest).
uint8_t unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0) return 0;
    // Rounds to nearest by adding a/2 before dividing. For example, c = 64 and a = 128 gives
    // (16320 + 64) / 128 = 128. A channel larger than its alpha would exceed 255, so the result is
    // clamped.
    uint32_t v = (uint32_t(c) * 255 + a / 2) / a;
    return uint8_t(v > 255 ? 255 : v);
}

}  // namespace

std::vector<uint8_t> encode_png_rgba(const uint8_t* rgba, int32_t width, int32_t height, size_t stride) {
    if (!rgba || !encodable(width, height)) return {};
    if (stride == 0) stride = size_t(width) * 4;
    // The stride is passed to stb as an int, so a stride that does not fit is refused.
    if (stride < size_t(width) * 4 || stride > size_t(INT_MAX)) return {};
    std::vector<uint8_t> png;
    // stb may call this several times, and each chunk is appended to the vector passed as its
    // context.
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<const uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                             bytes + size);
    };
    // stb reports failure with zero, and any bytes gathered so far are dropped.
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba, int(stride))) return {};
    return png;
}

std::vector<uint8_t> encode_png_bgrx(const uint8_t* pixels, int32_t width, int32_t height, size_t stride) {
    if (!pixels || !encodable(width, height)) return {};
    const size_t row_bytes = size_t(width) * 4;
    if (stride == 0) stride = row_bytes;
    // The copy below is packed at width × 4 bytes per row, so only the input stride needs checking
    // here.
    if (stride < row_bytes) return {};
    std::vector<uint8_t> rgba(row_bytes * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = pixels + size_t(y) * stride;
        uint8_t* dst = rgba.data() + size_t(y) * row_bytes;
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
            // Blue, green and red swap into red, green and blue order. The fourth byte is ignored
            // and alpha is set to 255.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 255;
        }
    }
    return encode_png_rgba(rgba.data(), width, height);
}

std::vector<uint8_t> encode_png(ConstPixmapView pixmap) {
    if (pixmap.empty() || !encodable(pixmap.width, pixmap.height)) return {};
    const size_t row_bytes = size_t(pixmap.width) * 4;
    std::vector<uint8_t> rgba(row_bytes * size_t(pixmap.height));
    for (int32_t y = 0; y < pixmap.height; ++y) {
        const uint32_t* src = pixmap.row(y);
        uint8_t* dst = rgba.data() + size_t(y) * row_bytes;
        for (int32_t x = 0; x < pixmap.width; ++x, dst += 4) {
            uint32_t p = src[x];
            uint8_t a = pixel_a(p);
            // Alpha 0 gives black, because unpremultiply returns 0 for it.
            dst[0] = unpremultiply(pixel_r(p), a);
            dst[1] = unpremultiply(pixel_g(p), a);
            dst[2] = unpremultiply(pixel_b(p), a);
            dst[3] = a;
        }
    }
    return encode_png_rgba(rgba.data(), pixmap.width, pixmap.height);
}

bool write_png(const std::string& path, ConstPixmapView pixmap) {
    std::vector<uint8_t> png = encode_png(pixmap);
    if (png.empty()) return false;
    std::ofstream out(base::path_from_utf8(path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    out.close();
    // close() flushes the stream, so a failed write also shows up in fail().
    return !out.fail();
}

}  // namespace render
