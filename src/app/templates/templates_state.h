#pragma once
// The templates' state record: the cut-outs read from disk and the one being pasted.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace app {

struct TemplateState {
    size_t count = 0;                // templates read from disk
    std::optional<uint64_t> chosen;  // the template pasted by the paste tool
};

}  // namespace app
