#pragma once
// The templates' state record: the cut-outs read from disk and the one being pasted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace app {

struct TemplateState {
    size_t count = 0;                // templates read from disk
    std::optional<uint64_t> chosen;  // the template pasted by the paste tool
    std::vector<uint64_t> ids;       // saved templates, newest first
    std::optional<uint64_t> pending_delete;  // the template whose × was clicked once
};

}  // namespace app
