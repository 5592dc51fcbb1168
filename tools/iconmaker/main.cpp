// Writes the program icon (resources/Lousaviva.ico) and, with --preview, a PNG of each size
// and of the two hand cursors into a folder for a look by eye.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/cursor_art.h"
#include "render/png/png.h"
#include "tools/iconmaker/icon_art.h"

int main(int argc, char** argv) {
    // Only the output path is required. Anything after it is read only for the preview option.
    if (argc < 2) {
        std::fprintf(stderr, "usage: lv_iconmaker <out.ico> [--preview <folder>]\n");
        return 2;
    }
    // The whole .ico is built in memory before the file is opened.
    std::vector<uint8_t> ico = iconmaker::program_icon_file();
    std::FILE* f = std::fopen(argv[1], "wb");
    // A short write counts as failure. The file is still closed, and the exit code is 1.
    if (!f || std::fwrite(ico.data(), 1, ico.size(), f) != ico.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        if (f) std::fclose(f);
        return 1;
    }
    // Closing can fail too, since buffered bytes are flushed there, so it gets its own check.
    if (std::fclose(f) != 0) return 1;
    // Previews need both --preview and a folder. A failed preview PNG is reported but leaves the
    // exit status at 0.
    if (argc >= 4 && std::strcmp(argv[2], "--preview") == 0) {
        for (int32_t size : iconmaker::ICON_SIZES) {
            std::string path = std::string(argv[3]) + "/icon_" + std::to_string(size) + ".png";
            render::Pixmap icon = iconmaker::draw_icon(size);
            if (!render::write_png(path, icon.view())) std::fprintf(stderr, "cannot write %s\n", path.c_str());
        }
        // The hand cursors too, premultiplied again for the PNG writer.
        for (auto pose : {win32::HandPose::Open, win32::HandPose::Closed}) {
            std::vector<uint32_t> straight = win32::hand_cursor_pixels(pose);
            render::Pixmap cursor(win32::HAND_CURSOR_SIZE, win32::HAND_CURSOR_SIZE);
            for (int32_t y = 0; y < cursor.height(); ++y)
                for (int32_t x = 0; x < cursor.width(); ++x) {
                    // The cursor pixels are read row-major, HAND_CURSOR_SIZE wide.
                    uint32_t p = straight[size_t(y) * size_t(cursor.width()) + size_t(x)];
                    cursor.at(x, y) = render::premultiply(
                        {render::pixel_r(p), render::pixel_g(p), render::pixel_b(p), render::pixel_a(p)});
                }
            std::string path = std::string(argv[3]) + (pose == win32::HandPose::Open ? "/hand_open.png" : "/hand_closed.png");
            if (!render::write_png(path, cursor.view())) std::fprintf(stderr, "cannot write %s\n", path.c_str());
        }
    }
    std::printf("%s: %zu bytes\n", argv[1], ico.size());
    return 0;
}
