/*
 * Pure helpers on template file names and id lists, with no file access.
 */
#include "app/templates/template_files.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace app {

bool is_template_file_name(std::string_view name) {
    constexpr std::string_view EXTENSION = ".json";
    return name.size() > EXTENSION.size() && name.ends_with(EXTENSION);
}

std::string template_file_name(uint64_t id) { return std::to_string(id) + ".json"; }

std::optional<uint64_t> next_free_id(std::span<const uint64_t> taken, uint64_t wanted) {
    // Only ids at or above wanted can block it. For example, taken {5, 6, 6, 8} with wanted 5
    // sorts to 5, 6, 6, 8: 5 moves the candidate to 6, 6 moves it to 7, the second 6 is skipped,
    // and 8 stops the loop, giving 7.
    std::vector<uint64_t> above;
    for (uint64_t id : taken) {
        if (id >= wanted) above.push_back(id);
    }
    std::sort(above.begin(), above.end());
    uint64_t candidate = wanted;
    for (uint64_t id : above) {
        if (id > candidate) break;
        if (id < candidate) continue;  // a repeated id already stepped over
        // Checked before the increment, so the candidate never wraps to 0.
        if (candidate == std::numeric_limits<uint64_t>::max()) return std::nullopt;
        ++candidate;
    }
    return candidate;
}

std::vector<size_t> newest_first_order(std::span<const uint64_t> ids) {
    std::vector<size_t> order(ids.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // The stable sort keeps equal ids in their input order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ids[a] > ids[b]; });
    return order;
}

void sort_newest_first(std::vector<model::Template>& templates) {
    std::stable_sort(templates.begin(), templates.end(),
                     [](const model::Template& a, const model::Template& b) { return a.id > b.id; });
}

}  // namespace app
