#pragma once
// Which addresses may be handed to the browser.

#include <string_view>

namespace win32 {

// True for an http:// or https:// address (scheme in any case). Addresses come from a
// network service, and the shell's "open" would also start local programs and documents.
bool is_web_address(std::string_view url);

}  // namespace win32
