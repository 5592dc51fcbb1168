#pragma once
// The templates' state record: the cut-outs kept on disk, the one chosen for pasting, the
// deletion waiting for its second click and the thumbnails of the Templates flyout.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/template_json.h"
#include "render/raster/pixmap.h"

namespace app {

struct TemplateState {
    std::vector<model::Template> list;       // newest first (index 0 is the latest cut)
    std::optional<uint64_t> armed;           // the template the paste tool places
    std::optional<uint64_t> pending_delete;  // the template whose × was clicked once
    // Files read at start whose name is not "{id}.json" (id, file name): deleting the
    // template removes them too, or it would come back at the next start.
    std::vector<std::pair<uint64_t, std::string>> other_files;
    // Thumbnails by template id, made when the flyout first shows them, at that scale.
    std::unordered_map<uint64_t, render::Pixmap> thumbnails;
};

}  // namespace app
