// The one translation unit that compiles stb_image_write's implementation. Its own
// deflate (fixed Huffman codes only) makes screenshots far larger than zlib does, so
// the PNG data stream is compressed by zlib instead.
#include <cstdlib>

#include <zlib.h>

#include "base/foreign_code.h"

namespace render::png_detail {

// zlib level 6 (its default): the best size per time on screen images; level 9 is several
// times slower for a percent or two.
constexpr int ZLIB_LEVEL = 6;

// stb_image_write frees the result with free(), so it is allocated with malloc().
unsigned char* zlib_compress(unsigned char* data, int data_len, int* out_len, int /*stb's level*/) {
    z_stream zs{};
    if (deflateInit2(&zs, ZLIB_LEVEL, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK) return nullptr;
    uLong bound = deflateBound(&zs, uLong(data_len));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out) {
        deflateEnd(&zs);
        return nullptr;
    }
    zs.next_in = data;
    zs.avail_in = uInt(data_len);
    zs.next_out = out;
    zs.avail_out = uInt(bound);
    int rc = deflate(&zs, Z_FINISH);
    *out_len = int(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        std::free(out);
        return nullptr;
    }
    return out;
}

}  // namespace render::png_detail

LV_FOREIGN_CODE_BEGIN
#define STBIW_ZLIB_COMPRESS render::png_detail::zlib_compress
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
LV_FOREIGN_CODE_END
