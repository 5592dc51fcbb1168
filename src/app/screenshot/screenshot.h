#pragma once
// "Salvar imagem": the monitor captured, written as a PNG into Pictures\Lousaviva under a
// name from the local time, then put on the clipboard; the toast says how it went.

#include <expected>
#include <string>

#include "app/app.h"

namespace app {

// "Lousaviva_2026-03-05_09-07-03.png".
std::string screenshot_file_name(const platform::LocalTime& t);

// Whether the capture has a size the file and the clipboard can take: width at most
// 0x1FFFFFFF and exactly width × 4 × height bytes.
bool capture_is_valid(const platform::CapturedImage& image);

// Each step in turn; the error text as the toast shows it after "Falha ao salvar: ".
std::expected<void, std::string> save_screenshot(platform::Shell& shell, const base::RectI& monitor);

// Saves the screenshot and shows the outcome beside the Salvar imagem button.
void take_screenshot(App& app, platform::Shell& shell);

}  // namespace app
