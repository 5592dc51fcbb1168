#include "app/templates/templates.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/canvas_damage.h"
#include "app/commands.h"
#include "app/paint.h"
#include "app/panels/panels.h"
#include "app/replay/replay.h"
#include "app/status/status.h"
#include "app/templates/template_files.h"
#include "render/raster/raster.h"

namespace app {

namespace {

void say(App& app, std::string_view text) { show_status(app, text, ToolbarButton::Templates); }

void say_failure(App& app, std::string_view error) { say(app, "Modelos: " + std::string(error)); }

// The templates folder's path, or the text of why there is none.
std::expected<std::string, std::string> templates_folder(platform::Shell& shell) {
    auto data = shell.app_data_dir();
    if (!data) return std::unexpected(std::string(NO_APPDATA_TEXT));
    return *data + shell.path_separator() + std::string(TEMPLATES_FOLDER);
}

std::vector<uint64_t> template_ids(const TemplateState& t) {
    std::vector<uint64_t> ids;
    ids.reserve(t.list.size());
    for (const model::Template& m : t.list) ids.push_back(m.id);
    return ids;
}

// The Templates flyout shows the list: after a change it is laid out again where it is.
void refresh_templates_flyout(App& app) {
    if (app.flyout && app.flyout->kind == FlyoutKind::Templates) {
        app.flyout = layout_flyout(app, FlyoutKind::Templates, 0);
        app.flyout_hovered.reset();
    }
    app.dirty.panel = true;
}

// The rectangle as the region tool draws it: each side at least one pixel.
base::RectF region_box(base::Point a, base::Point b) {
    base::RectF r = base::rect_from_corners(a, b);
    r.width = std::max(r.width, 1.0f);
    r.height = std::max(r.height, 1.0f);
    return r;
}

float region_line_width(const App& app) { return std::max(1.5f * app.scale, 1.0f); }

base::RectF to_float(const base::RectI& r) { return {float(r.x), float(r.y), float(r.width), float(r.height)}; }

// What the paste preview covers with the pointer at p (nothing without a chosen template).
void damage_preview(App& app, std::optional<base::Point> p) {
    const model::Template* t = armed_template(app);
    if (!t || !p) return;
    damage_canvas(app, to_float(paste_preview_rect(t->width, t->height, *p)));
}

bool is_file_missing(platform::Shell& shell, const std::string& folder, const std::string& name) {
    // The shell's removal says only the system's text, so whether the file is still there
    // is asked of the folder. A folder that cannot be listed holds no file to remove.
    auto names = shell.list_dir(folder);
    if (!names) return true;
    return std::find(names->begin(), names->end(), name) == names->end();
}

}  // namespace

void load_templates(App& app, platform::Shell& shell) {
    TemplateState& t = app.templates;
    t.list.clear();
    t.other_files.clear();
    auto folder = templates_folder(shell);
    if (!folder) return;
    auto names = shell.list_dir(*folder);
    if (!names) return;  // no folder yet: no templates
    for (const std::string& name : *names) {
        if (!is_template_file_name(name)) continue;
        // The size cap refuses an oversized file before reading any of it.
        auto text = shell.read_file(*folder + shell.path_separator() + name, MAX_TEMPLATE_FILE_BYTES);
        if (!text) continue;
        auto loaded = model::template_from_json(*text);
        if (!loaded) continue;
        if (name != template_file_name(loaded->id)) t.other_files.emplace_back(loaded->id, name);
        t.list.push_back(std::move(*loaded));
    }
    sort_newest_first(t.list);
}

void cut_template(App& app, const base::RectF& area, std::span<const model::Annotation> candidates) {
    std::vector<model::TemplateItem> items;
    for (const model::Annotation& a : candidates) {
        const base::RectF box = model::bbox(a);
        const float cx = box.x + box.width / 2, cy = box.y + box.height / 2;
        if (!(area.x <= cx && cx < area.x + area.width && area.y <= cy && cy < area.y + area.height)) continue;
        model::AnnotationKind kind = a.kind;
        model::translate(kind, -area.x, -area.y);
        items.push_back({a.color, a.width, std::move(kind)});
    }
    if (items.empty()) {
        say(app, NOTHING_CUT_TEXT);
        return;
    }
    TemplateState& t = app.templates;
    // Two cuts within one millisecond would share a file: the later takes the next free id.
    const std::vector<uint64_t> taken = template_ids(t);
    const auto id = next_free_id(taken, app.wall_ms);
    if (!id) return;  // every id from the clock's up to the largest is taken: nothing can be named
    const size_t n = items.size();
    model::Template made{*id, "Modelo " + std::to_string(t.list.size() + 1), area.width, area.height,
                         std::move(items)};
    t.list.insert(t.list.begin(), std::move(made));
    app.requests.emplace_back(request::SaveTemplate{*id});
    say(app, "Modelo salvo (" + std::to_string(n) + " itens) — veja em Modelos");
    refresh_templates_flyout(app);
}

void save_block_as_template(App& app, uint32_t series) {
    std::vector<model::Annotation> candles;
    base::RectF box;
    for (const model::Annotation& a : app.document.annotations) {
        const auto* c = std::get_if<model::Candle>(&a.kind);
        if (!c || c->series != series) continue;
        const base::RectF b = model::bbox(a);
        box = candles.empty() ? b : base::union_rect(box, b);
        candles.push_back(a);
    }
    if (candles.empty()) return;
    cut_template(app, base::inflate(box, 8 * app.scale), candles);
}

void write_template_file(App& app, platform::Shell& shell, uint64_t id) {
    const auto& list = app.templates.list;
    auto it = std::find_if(list.begin(), list.end(), [&](const model::Template& t) { return t.id == id; });
    if (it == list.end()) return;  // deleted before its file was written
    auto folder = templates_folder(shell);
    if (!folder) return say_failure(app, folder.error());
    if (auto made = shell.make_folder(*folder); !made) return say_failure(app, made.error());
    const std::string text = model::template_to_json(*it);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Written beside the final name and moved over it: a crash or a full disk never leaves a
    // half-written template under "{id}.json".
    if (auto written = shell.write_file_replacing(*folder + shell.path_separator() + template_file_name(id), bytes);
        !written)
        return say_failure(app, written.error());
}

void remove_template_file(App& app, platform::Shell& shell, uint64_t id) {
    // Files loaded under another name go with "{id}.json", or the template would return.
    std::vector<std::string> names{template_file_name(id)};
    auto& others = app.templates.other_files;
    for (const auto& [other_id, name] : others)
        if (other_id == id) names.push_back(name);
    std::erase_if(others, [&](const auto& entry) { return entry.first == id; });
    auto folder = templates_folder(shell);
    if (!folder) return say_failure(app, folder.error());
    for (const std::string& name : names) {
        auto removed = shell.remove_file(*folder + shell.path_separator() + name);
        if (!removed && !is_file_missing(shell, *folder, name)) return say_failure(app, removed.error());
    }
}

void arm_template(App& app, uint64_t id) {
    app.templates.armed = id;
    select_tool(app, ToolMode::TemplatePaste);
    app.dirty.canvas = true;
    app.dirty.toolbar = true;
}

void template_delete_click(App& app, uint64_t id) {
    if (app.templates.pending_delete != id) {
        app.templates.pending_delete = id;
        app.dirty.panel = true;
        return;
    }
    delete_template(app, id);
}

void delete_template(App& app, uint64_t id) {
    TemplateState& t = app.templates;
    t.pending_delete.reset();
    std::erase_if(t.list, [&](const model::Template& m) { return m.id == id; });
    t.thumbnails.erase(id);
    if (app.canvas_cache.paste_preview.id == id) app.canvas_cache.paste_preview = {};
    if (t.armed == id) {
        t.armed.reset();
        select_tool(app, ToolMode::Mouse);
    }
    app.requests.emplace_back(request::DeleteTemplate{id});
    refresh_templates_flyout(app);
}

void paste_template(App& app, float x, float y) {
    const model::Template* t = armed_template(app);
    if (!t) return;  // deleted meanwhile: the tool stays
    auto& doc = app.document;
    // New blocks start above every block of the drawing; the template's own series map to
    // base, base + 1, … in the order they first appear, so candles that shared a block
    // still do.
    uint32_t base_series = 1;
    for (const model::Annotation& a : doc.annotations)
        if (const auto* c = std::get_if<model::Candle>(&a.kind)) base_series = std::max(base_series, c->series + 1);
    std::vector<std::pair<uint32_t, uint32_t>> series_map;
    const float dx = x - t->width / 2, dy = y - t->height / 2;
    std::vector<model::Annotation> added;
    added.reserve(t->items.size());
    for (const model::TemplateItem& item : t->items) {
        model::Annotation a{item.kind, doc.next_id + added.size(), item.color, item.width};
        model::translate(a, dx, dy);
        if (auto* c = std::get_if<model::Candle>(&a.kind)) {
            auto m = std::find_if(series_map.begin(), series_map.end(),
                                  [&](const auto& e) { return e.first == c->series; });
            if (m == series_map.end()) {
                series_map.emplace_back(c->series, base_series + uint32_t(series_map.size()));
                m = series_map.end() - 1;
            }
            c->series = m->second;
        }
        added.push_back(std::move(a));
    }
    if (!added.empty()) {
        doc.next_id += added.size();
        model::add_many(doc, std::move(added));
        app.dirty.canvas = true;
        app.dirty.toolbar = true;
    }
    app.templates.armed.reset();
    select_tool(app, ToolMode::Select);
}

void template_cut_pointer(App& app, const platform::Event& e) {
    Gesture& g = app.tools.gesture;
    const base::Point p = e.client;
    const float line = region_line_width(app);
    switch (e.phase) {
        case platform::PointerPhase::Press:
            g = gesture::Region{p, p};
            damage_canvas(app, region_box(p, p), line);
            app.dirty.toolbar = true;  // the Templates button lights while the region is dragged
            return;
        case platform::PointerPhase::Move:
            if (auto* r = std::get_if<gesture::Region>(&g)) {
                const base::RectF before = region_box(r->press, r->current);
                r->current = p;
                damage_canvas(app, base::union_rect(before, region_box(r->press, p)), line);
            }
            return;
        case platform::PointerPhase::Release: {
            auto* r = std::get_if<gesture::Region>(&g);
            if (!r) return;
            damage_canvas(app, base::union_rect(region_box(r->press, r->current), region_box(r->press, p)), line);
            const base::RectF area = base::rect_from_corners(r->press, p);
            g = gesture::Idle{};
            app.dirty.toolbar = true;
            if (region_for_replay(app)) {
                give_region_to_replay(app, area);
                return;
            }
            if (area.width < 12 * app.scale || area.height < 12 * app.scale) return;
            // The tool stays: the next drag cuts another template.
            cut_template(app, area, app.document.annotations);
            return;
        }
    }
}

void template_paste_pointer(App& app, const platform::Event& e, std::optional<base::Point> previous) {
    // The preview follows the pointer; a press does nothing.
    damage_preview(app, previous);
    damage_preview(app, e.client);
    if (e.phase == platform::PointerPhase::Release && armed_template(app)) paste_template(app, e.client.x, e.client.y);
}

bool region_for_replay(const App& app) { return replay_takes_area(app); }

void give_region_to_replay(App& app, const base::RectF& area) { replay_area_dragged(app, area); }

bool templates_button_active(const App& app) {
    if (app.settings.tool == ToolMode::TemplatePaste) return armed_template(app) != nullptr;
    return app.settings.tool == ToolMode::TemplateCut && std::holds_alternative<gesture::Region>(app.tools.gesture) &&
           !region_for_replay(app);
}

const model::Template* armed_template(const App& app) {
    const auto& t = app.templates;
    if (!t.armed) return nullptr;
    for (const model::Template& m : t.list)
        if (m.id == *t.armed) return &m;
    return nullptr;
}

render::Pixmap template_thumbnail(const model::Template& t, float s, const render::TextRenderer* text) {
    const int32_t tw = std::max(1, int32_t(76 * s)), th = std::max(1, int32_t(52 * s));
    const render::Pixmap full = render_template(t, s, text);
    const float w = float(full.width()), h = float(full.height());
    const float k = std::min({float(tw) / w, float(th) / h, 1.0f});
    render::Pixmap out(tw, th);
    render::draw_pixmap_transformed(out.view(), full.view(),
                                    render::Transform::scale_translate(k, (float(tw) - k * w) / 2,
                                                                       (float(th) - k * h) / 2));
    return out;
}

std::vector<ui::TemplateThumbnail> template_thumbnails(App& app) {
    auto& cache = app.templates.thumbnails;
    std::vector<ui::TemplateThumbnail> out;
    out.reserve(app.templates.list.size());
    for (const model::Template& t : app.templates.list) {
        auto it = cache.find(t.id);
        if (it == cache.end()) it = cache.emplace(t.id, template_thumbnail(t, app.scale, &app.text)).first;
        out.push_back({t.id, it->second.view()});
    }
    return out;
}

}  // namespace app
