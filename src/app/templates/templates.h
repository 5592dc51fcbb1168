#pragma once
// Templates in the program: the list read at start, cutting drawings into a new template
// with the region tool or from a candle block, writing and removing their files, choosing
// one and pasting it, deleting with two clicks, and the thumbnails of the Templates flyout.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace app {

// The toasts of the templates (beside the Templates button).
inline constexpr std::string_view NOTHING_CUT_TEXT = "Nenhum desenho dentro da área recortada";
inline constexpr std::string_view NO_APPDATA_TEXT = "APPDATA indisponível";
// The name of the folder under the program's data folder that holds the template files.
inline constexpr std::string_view TEMPLATES_FOLDER = "modelos";

// Reads every template file of the templates folder into app.templates (start-up): a
// missing folder or data folder gives an empty list; a file that cannot be read or parsed
// is skipped without a word. Newest first.
void load_templates(App& app, platform::Shell& shell);

// Makes a template of the candidates whose bounding-box centre lies in the area (left and
// top edges in, right and bottom out), copies moved to the area's origin; the annotations
// themselves stay. Queues its file and says how many items it took, or that none was there.
void cut_template(App& app, const base::RectF& area, std::span<const model::Annotation> candidates);
// "Salvar como Modelo": the candles of a block, in the box around them grown by 8 × s.
void save_block_as_template(App& app, uint32_t series);

// Carries out the queued requests: writes "{id}.json" of a template still in the list
// (to a temporary name first, then moved over it); removes the files of a deleted one.
void write_template_file(App& app, platform::Shell& shell, uint64_t id);
void remove_template_file(App& app, platform::Shell& shell, uint64_t id);

// A click on a thumbnail: that template is placed by the next click on the canvas.
void arm_template(App& app, uint64_t id);
// A click on a ×: the first arms the deletion, a second on the same × deletes.
void template_delete_click(App& app, uint64_t id);
// Removes every template with that id from the list and queues the removal of its files.
void delete_template(App& app, uint64_t id);
// Adds copies of the chosen template centred on (x, y) as one undoable step, candle blocks
// given new series, then selects the Select tool.
void paste_template(App& app, float x, float y);

// Pointer input on the canvas with the region tool (a drag cuts a template) and with the
// paste tool (a release pastes); previous is where the pointer was before this event.
void template_cut_pointer(App& app, const platform::Event& e);
void template_paste_pointer(App& app, const platform::Event& e, std::optional<base::Point> previous);

// Whether the region being dragged is the Replay's chart area rather than a template's:
// the Replay asks for its area (a new Replay, or the area being changed) through the same
// region tool.
bool region_for_replay(const App& app);
// Hands a dragged area to the Replay (only called while region_for_replay).
void give_region_to_replay(App& app, const base::RectF& area);

// Whether the Templates button shows active for the tool: while a template is being
// placed or a region is being dragged out for a new one (the open flyout aside).
bool templates_button_active(const App& app);
// The template chosen for pasting, none when it is gone or none is chosen.
const model::Template* armed_template(const App& app);

// A template's thumbnail: trunc(76 × s) × trunc(52 × s), the template scaled down to fit
// (never enlarged) and centred, transparent around it.
render::Pixmap template_thumbnail(const model::Template& t, float s, const render::TextRenderer* text);
// The thumbnails of every template in the list, made for those that have none yet.
std::vector<ui::TemplateThumbnail> template_thumbnails(App& app);

}  // namespace app
