#pragma once
// The hand cursors as Windows cursor handles.

#include "platform/win32/cursor_art.h"

struct HICON__;

namespace win32 {

// A 32 × 32 colour cursor with its hotspot at the centre; none when the bitmap or the
// cursor cannot be made (the caller then falls back to a system cursor).
HICON__* make_hand_cursor(HandPose pose);

}  // namespace win32
