#pragma once
// "Salvar imagem": the monitor captured, written as a PNG into Pictures\Lousaviva under a
// name from the local time, then put on the clipboard; the toast says how it went.

#include <cstdint>
#include <expected>
#include <string>

#include "app/app.h"

namespace app {

// How many names one second offers before saving gives up.
inline constexpr uint32_t MAX_SCREENSHOTS_PER_SECOND = 1000;

// "Lousaviva_2026-03-05_09-07-03.png" for the first picture of that second (n of 0 or 1),
// "Lousaviva_2026-03-05_09-07-03_2.png" for the second, and so on.
std::string screenshot_file_name(const platform::LocalTime& t, uint32_t n = 1);

// Whether the capture has a size the file and the clipboard can take: width at most
// 0x1FFFFFFF and exactly width × 4 × height bytes.
bool capture_is_valid(const platform::CapturedImage& image);

// Each step in turn; the error text as the toast shows it after "Falha ao salvar: ".
std::expected<void, std::string> save_screenshot(platform::Shell& shell, const base::RectI& monitor);

// The steps after the capture: a picture written as a PNG into Pictures\Lousaviva under a
// new name, then put on the clipboard.
std::expected<void, std::string> save_picture(platform::Shell& shell, const platform::CapturedImage& image);

// Saves the screenshot and shows the outcome beside the Salvar imagem button.
void take_screenshot(App& app, platform::Shell& shell);

}  // namespace app
