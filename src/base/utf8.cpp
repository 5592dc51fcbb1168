/*
 * Encodes and decodes UTF-8 one code point at a time. utf8_next is the only decoder, and
 * utf8_decode, utf8_pop_back and trim_trailing_space are all built on it. Malformed input never
 * stalls a loop, because each bad lead byte yields U+FFFD and advances one byte.
 */
#include "base/utf8.h"

namespace base {

void utf8_append(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = REPLACEMENT_CHARACTER;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        // Two bytes carry 11 bits; for example, U+00E9 gives 0xC3 0xA9.
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

char32_t utf8_next(std::string_view text, size_t& pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return REPLACEMENT_CHARACTER;
    }
    // A sequence cut off by the end of the text consumes only its lead byte, and each remaining
    // continuation byte then gives its own U+FFFD.
    if (pos + size_t(len) > text.size()) {
        ++pos;
        return REPLACEMENT_CHARACTER;
    }
    for (int i = 1; i < len; ++i) {
        unsigned char b = byte(pos + size_t(i));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return REPLACEMENT_CHARACTER;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, such as 0xC0 0x80 decoding to 0, which is below the two-byte minimum
    // of 0x80. Values past U+10FFFF and UTF-16 surrogates are rejected too.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return REPLACEMENT_CHARACTER;
    }
    pos += size_t(len);
    return c;
}

std::vector<char32_t> utf8_decode(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) out.push_back(utf8_next(text, pos));
    return out;
}

void utf8_pop_back(std::string& text) {
    if (text.empty()) return;
    size_t i = text.size() - 1;
    // Walk back over at most three continuation bytes to the lead byte.
    int steps = 0;
    // Stops at index 0 or after three continuation bytes, which is the longest tail a four-byte
    // sequence has.
    while (i > 0 && steps < 3 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
        --i;
        ++steps;
    }
    size_t check = i;
    char32_t c = utf8_next(text, check);
    // The whole sequence is removed only when it decodes to something other than U+FFFD and ends
    // exactly at the end of the text. A lone 0x80 after ASCII, for example, loses just that byte.
    if (c != REPLACEMENT_CHARACTER && check == text.size()) {
        text.resize(i);
    } else {
        text.pop_back();  // a stray byte: drop it alone
    }
}

bool is_unicode_space(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    switch (c) {
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return false;
    }
}

std::string_view trim_trailing_space(std::string_view text) {
    size_t end = 0;
    size_t pos = 0;
    // Forwards, so that each code point is read from its lead byte.
    while (pos < text.size()) {
        char32_t c = utf8_next(text, pos);
        // end is the byte after the last non-space code point, so "a" followed by U+3000 keeps
        // only "a", and an all-space text gives an empty view.
        if (!is_unicode_space(c)) end = pos;
    }
    return text.substr(0, end);
}

std::filesystem::path path_from_utf8(std::string_view text) {
    // Copying into std::u8string makes the path constructor read the bytes as UTF-8.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace base
