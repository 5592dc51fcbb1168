#pragma once
// A 1920 × 1080 capture of a trading desktop (wallpaper, a candle chart, an order book,
// a chat panel and the taskbar, all with text) in the capture's blue-green-red-x layout.

#include <cstdint>
#include <vector>

std::vector<uint8_t> make_screen_capture(int width, int height);
