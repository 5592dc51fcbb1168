/*
 * Turns the hand pixels into a Windows cursor. The pixels are copied into a top-down colour
 * bitmap, an all-zero monochrome mask is added, and CreateIconIndirect builds the cursor from
 * both. Each bitmap made is deleted on every path, since the cursor keeps its own copies.
 */
#include "platform/win32/cursors.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/win_shell.h"

namespace win32 {

HICON__* make_hand_cursor(HandPose pose) {
    std::vector<uint32_t> pixels = hand_cursor_pixels(pose);
    void* bits = nullptr;
    HBITMAP colour = create_top_down_dib(nullptr, HAND_CURSOR_SIZE, HAND_CURSOR_SIZE, &bits);
    if (!colour || !bits) {
        if (colour) DeleteObject(colour);
        return nullptr;
    }
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
    // With a colour bitmap that has alpha, an all-zero mask lets the alpha decide.
    HBITMAP mask = CreateBitmap(HAND_CURSOR_SIZE, HAND_CURSOR_SIZE, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = FALSE;
    info.xHotspot = HAND_CURSOR_HOTSPOT;
    info.yHotspot = HAND_CURSOR_HOTSPOT;
    info.hbmMask = mask;
    info.hbmColor = colour;
    HICON cursor = mask ? CreateIconIndirect(&info) : nullptr;
    if (mask) DeleteObject(mask);
    DeleteObject(colour);
    return cursor;
}

}  // namespace win32
