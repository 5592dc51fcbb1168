#include "app/screenshot/screenshot.h"

#include <cstdio>
#include <vector>

#include "app/status/status.h"
#include "render/png/png.h"

namespace app {

namespace {

using Failure = std::unexpected<std::string>;

// The sub-folder of Pictures the screenshots go into.
constexpr const char* SCREENSHOT_FOLDER = "Lousaviva";

}  // namespace

std::string screenshot_file_name(const platform::LocalTime& t, uint32_t n) {
    char name[80];
    if (n < 2) {
        std::snprintf(name, sizeof name, "Lousaviva_%04u-%02u-%02u_%02u-%02u-%02u.png", unsigned(t.year),
                      unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
    } else {
        std::snprintf(name, sizeof name, "Lousaviva_%04u-%02u-%02u_%02u-%02u-%02u_%u.png", unsigned(t.year),
                      unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second),
                      unsigned(n));
    }
    return name;
}

bool capture_is_valid(const platform::CapturedImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > 0x1FFFFFFF) return false;
    return image.pixels.size() == size_t(image.width) * 4 * size_t(image.height);
}

std::expected<void, std::string> save_screenshot(platform::Shell& shell, const base::RectI& monitor) {
    auto shot = shell.capture_monitor(monitor);
    if (!shot) return Failure("captura: " + shot.error());
    return save_picture(shell, *shot);
}

std::expected<void, std::string> save_picture(platform::Shell& shell, const platform::CapturedImage& c) {
    auto pictures = shell.known_folder(platform::KnownFolder::Pictures);
    if (!pictures) return Failure("pasta Imagens: " + pictures.error());

    if (!capture_is_valid(c)) return Failure(std::string("imagem inválida"));

    const char sep = shell.path_separator();
    std::string folder = *pictures + sep + SCREENSHOT_FOLDER;
    if (auto made = shell.make_folder(folder); !made) return Failure(made.error());

    std::vector<uint8_t> png = render::encode_png_bgrx(c.pixels.data(), c.width, c.height);
    if (png.empty()) return Failure(std::string("imagem inválida"));
    // The file name is the local time to the second. A picture never replaces another: a
    // second one in the same second (or a file left there by anything else) moves the new
    // picture on to "_2", "_3", …
    const platform::LocalTime when = shell.local_time();
    bool written = false;
    for (uint32_t n = 1; n <= MAX_SCREENSHOTS_PER_SECOND && !written; ++n) {
        auto made = shell.write_file_new(folder + sep + screenshot_file_name(when, n), png);
        if (!made) return Failure(made.error());
        written = *made;
    }
    if (!written) return Failure(std::string("nomes de arquivo esgotados"));

    if (auto copied = shell.set_clipboard_image(c); !copied) return Failure("área de transferência: " + copied.error());
    return {};
}

void take_screenshot(App& app, platform::Shell& shell) {
    auto result = save_screenshot(shell, app.monitor);
    // Capturing and writing take a while: the toast is timed from when it appears.
    app.now = shell.now();
    if (result) show_status(app, "Salvo em Imagens\\Lousaviva e copiado", ToolbarButton::SaveImage);
    else show_status(app, "Falha ao salvar: " + result.error(), ToolbarButton::SaveImage);
}

}  // namespace app
