#include "app/tools/text_tool.h"

#include <string>

#include "app/hotkeys.h"
#include "base/utf8.h"

namespace app {

void text_commit(App& app) {
    auto& slot = app.tools.editor;
    if (!slot) return;
    TextEditor e = std::move(*slot);
    slot.reset();
    app.requests.emplace_back(std::in_place_type<request::EndTyping>);
    // The editor goes; a new text is found by the painter, a changed one reported here.
    damage_live_layers(app);
    const std::string t(base::trim_trailing_space(e.text));
    const bool blank = t.empty();  // trimming white space off the end leaves nothing of a blank text
    const float w = app.text.measure_text_width(t, e.px);
    model::Text kind{e.origin, t, e.px, w};
    if (!e.edited) {
        if (!blank) model::add(app.document, std::move(kind), e.colour, 0);
    } else {
        const uint64_t revision = app.document.revision;
        base::RectF changed = painted_bounds(app, *e.edited);
        if (!blank) {
            model::replace_kind(app.document, e.edited->id, std::move(kind));
            model::record_change(app.document, *e.edited);
            if (const model::Annotation* a = model::find(app.document, e.edited->id))
                changed = base::union_rect(changed, painted_bounds(app, *a));
        } else {
            // Put the text back as it was first, so that undoing the removal restores it whole.
            model::replace_kind(app.document, e.edited->id, e.edited->kind);
            const uint64_t id = e.edited->id;
            model::remove_ids(app.document, std::span<const uint64_t>(&id, 1));
        }
        damage_edited(app, changed, revision);
    }
    app.dirty.toolbar = true;  // undo and clear may have become available
}

void text_press(App& app, base::Point p) {
    text_commit(app);
    TextEditor e;
    const auto& list = app.document.annotations;
    const auto hit = model::topmost_hit(app.document, p, 6 * app.scale);
    const model::Text* text = hit ? std::get_if<model::Text>(&list[*hit].kind) : nullptr;
    if (text) {
        const model::Annotation& a = list[*hit];
        e.text = text->text;
        e.origin = text->origin;
        e.px = text->px;
        e.colour = a.color;
        e.edited = a;
        // While it is edited only the editor shows it.
        const uint64_t revision = app.document.revision;
        const base::RectF was = painted_bounds(app, a);
        model::replace_kind(app.document, a.id, model::Text{text->origin, std::string(), text->px, 0});
        damage_edited(app, was, revision);
    } else {
        e.px = model::text_px(app.settings.text_size_index, app.scale);
        e.colour = app.settings.ink;
        e.origin = {p.x, p.y - 0.65f * e.px};
    }
    app.tools.editor = std::move(e);
    app.requests.emplace_back(std::in_place_type<request::BeginTyping>);
    damage_live_layers(app);
}

void text_pointer(App& app, const platform::Event& e) {
    if (e.phase == platform::PointerPhase::Press) text_press(app, e.client);
}

bool editing_text(const App& app) { return app.tools.editor.has_value(); }

void text_char(App& app, char32_t c) {
    if (!app.tools.editor) return;
    switch (editor_input(*app.tools.editor, c)) {
        case TypedAction::None:
            // Typing wraps at the monitor's right edge instead of running off the screen.
            if (c >= 32) wrap_last_line(*app.tools.editor, app.text, float(app.monitor.width) - 8 * app.scale);
            damage_live_layers(app);
            return;
        case TypedAction::Commit: text_commit(app); return;
        // Escape never throws typed text away: it ends typing as the Escape hotkey does.
        case TypedAction::Escape: escape_action(app); return;
    }
}

}  // namespace app
