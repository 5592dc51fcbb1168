#include "platform/win32/web_address.h"

namespace win32 {

namespace {
bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}
}  // namespace

bool is_web_address(std::string_view url) {
    // Something must follow the scheme, and control characters never belong in an address.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    if (starts_with_ignoring_case(url, "https://")) return url.size() > 8;
    if (starts_with_ignoring_case(url, "http://")) return url.size() > 7;
    return false;
}

}  // namespace win32
