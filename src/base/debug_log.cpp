/*
 * Builds prefixed diagnostic lines and passes them to a replaceable sink. It also turns system
 * error codes into HRESULT values and their hexadecimal text. The sink lives in a function-local
 * static that writes each line to standard error until set_debug_sink replaces it.
 */
#include "base/debug_log.h"

#include <cstdio>
#include <utility>

namespace base {

namespace {
DebugSink& sink() {
    static DebugSink s = [](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    };
    return s;
}
}  // namespace

uint32_t hresult_from_error(uint32_t code) {
    if (code == 0) return 0x535F4F4Bu;
    if (code & 0x80000000u) return code;  // already a failure HRESULT
    // Only the low 16 bits of the code are kept, so code 5 becomes 0x80070005.
    return 0x80070000u | (code & 0xFFFFu);
}

std::string hresult_hex(uint32_t hresult) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hresult));
    return buf;
}

std::string debug_line_text(std::string_view text) {
    if (text.empty()) return {};
    std::string line = "Lousaviva: ";
    line.append(text);
    return line;
}

void debug_line(std::string_view text) {
    auto line = debug_line_text(text);
    // If set_debug_sink installs an empty function, lines are dropped rather than causing a call
    // on an empty std::function.
    if (sink()) sink()(line);
}

void set_debug_sink(DebugSink s) { sink() = std::move(s); }

}  // namespace base
