// The one translation unit that compiles stb_truetype's implementation. Its code is not
// ours, so its warnings are silenced here only.
#include "base/foreign_code.h"

LV_FOREIGN_CODE_BEGIN
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
LV_FOREIGN_CODE_END
