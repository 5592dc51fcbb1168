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

std::string screenshot_file_name(const platform::LocalTime& t) {
    char name[64];
    std::snprintf(name, sizeof name, "Lousaviva_%04u-%02u-%02u_%02u-%02u-%02u.png", unsigned(t.year), unsigned(t.month),
                  unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
    return name;
}

bool capture_is_valid(const platform::CapturedImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > 0x1FFFFFFF) return false;
    return image.pixels.size() == size_t(image.width) * 4 * size_t(image.height);
}

std::expected<void, std::string> save_screenshot(platform::Shell& shell, const base::RectI& monitor) {
    auto shot = shell.capture_monitor(monitor);
    if (!shot) return Failure("captura: " + shot.error());

    auto pictures = shell.known_folder(platform::KnownFolder::Pictures);
    if (!pictures) return Failure("pasta Imagens: " + pictures.error());

    const platform::CapturedImage& c = *shot;
    if (!capture_is_valid(c)) return Failure(std::string("imagem inválida"));

    const char sep = shell.path_separator();
    std::string folder = *pictures + sep + SCREENSHOT_FOLDER;
    if (auto made = shell.make_folder(folder); !made) return Failure(made.error());

    std::vector<uint8_t> png = render::encode_png_bgrx(c.pixels.data(), c.width, c.height);
    if (png.empty()) return Failure(std::string("imagem inválida"));
    // The file name is the local time to the second; a second picture in the same second
    // replaces the first.
    std::string path = folder + sep + screenshot_file_name(shell.local_time());
    if (auto written = shell.write_file_replacing(path, png); !written) return Failure(written.error());

    if (auto copied = shell.set_clipboard_image(c); !copied) return Failure("área de transferência: " + copied.error());
    return {};
}

void take_screenshot(App& app, platform::Shell& shell) {
    auto result = save_screenshot(shell, app.monitor);
    if (result) show_status(app, "Salvo em Imagens\\Lousaviva e copiado", ToolbarButton::SaveImage);
    else show_status(app, "Falha ao salvar: " + result.error(), ToolbarButton::SaveImage);
}

}  // namespace app
