#pragma once
// The rules of the templates folder that need no files: which names are template files,
// what a template's file is called, which id a new template takes when its own is already
// in use, and the order of the loaded list. The app side applies them to what the shell's
// file service lists and reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/template_json.h"

namespace app {

// Template files larger than this are skipped without being read: no cut-out comes near
// it, and reading one would only tie up memory at start.
inline constexpr size_t MAX_TEMPLATE_FILE_BYTES = size_t(64) << 20;

// Whether a folder entry is loaded as a template: its extension is ".json", in lower case
// exactly ("modelo.JSON" is not), and a name that is only ".json" has no extension at all.
// The temporary file of an interrupted write ("5.json.tmp…") is not one.
bool is_template_file_name(std::string_view name);

// "{id}.json", the id in decimal.
std::string template_file_name(uint64_t id);

// The id a new template takes: wanted when no template has it, otherwise the smallest
// larger id that none has (two cuts in the same millisecond would otherwise share a file).
// None when every id from wanted up to 2^64 - 1 is taken: ids never wrap around.
std::optional<uint64_t> next_free_id(std::span<const uint64_t> taken, uint64_t wanted);

// The positions of ids ordered largest first; equal ids keep their order (the folder
// listing's), so the same folder always loads in the same order.
std::vector<size_t> newest_first_order(std::span<const uint64_t> ids);

// Sorts loaded templates by id, largest (newest) first, keeping the order of equal ids.
void sort_newest_first(std::vector<model::Template>& templates);

}  // namespace app
