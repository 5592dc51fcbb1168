#pragma once
// UTF-8 encoding and decoding of Unicode scalar values.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace base {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Appends the UTF-8 form of c (surrogates and values above U+10FFFF become U+FFFD).
void utf8_append(std::string& out, char32_t c);

// Decodes the code point starting at text[pos] and advances pos past it; malformed
// bytes decode as U+FFFD one byte at a time, so decoding always makes progress.
char32_t utf8_next(std::string_view text, size_t& pos);

// Every code point of a UTF-8 text.
std::vector<char32_t> utf8_decode(std::string_view text);

// Removes the last code point (all of its bytes); nothing happens on an empty text.
void utf8_pop_back(std::string& text);

// Whether c has the Unicode White_Space property (tabs, line breaks, the spaces of every
// width, the no-break and ideographic spaces).
bool is_unicode_space(char32_t c);

// The text without the white space at its end (line feeds included).
std::string_view trim_trailing_space(std::string_view text);

// A file system path from a UTF-8 text (on Windows a narrow path would be read in the
// local code page instead).
std::filesystem::path path_from_utf8(std::string_view text);

// Combines a UTF-16 high and low surrogate into one code point.
constexpr char32_t combine_surrogates(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}
constexpr bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace base
