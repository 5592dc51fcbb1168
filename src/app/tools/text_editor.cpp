#include "app/tools/text_editor.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/utf8.h"
#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"

namespace app {

namespace {

// The lines' count, the last line's width and the widest line's.
struct EditorLines {
    int count = 1;
    float last = 0;
    float widest = 0;
};

EditorLines measure_lines(const TextEditor& e, const render::TextRenderer* text) {
    EditorLines out;
    std::string_view rest = e.text;
    out.count = int(std::count(rest.begin(), rest.end(), '\n')) + 1;
    if (!text) return out;
    for (;;) {
        size_t nl = rest.find('\n');
        float w = text->measure_line(rest.substr(0, nl), e.px);
        out.widest = std::max(out.widest, w);
        if (nl == std::string_view::npos) {
            out.last = w;
            break;
        }
        rest.remove_prefix(nl + 1);
    }
    return out;
}

// The frame's rectangle: 4 × s to each side, 2 × s above and below, at least three font
// sizes wide so an empty editor still shows where typing goes.
base::RectF frame_rect(const TextEditor& e, const EditorLines& lines, float s) {
    const float left = e.origin.x - 4 * s, top = e.origin.y - 2 * s;
    const float right = e.origin.x + 4 * s + std::max(lines.widest, 3 * e.px);
    const float bottom = e.origin.y + float(lines.count) * 1.3f * e.px + 2 * s;
    return {left, top, right - left, bottom - top};
}

}  // namespace

TypedAction editor_input(TextEditor& editor, char32_t c) {
    switch (c) {
        case 8: base::utf8_pop_back(editor.text); return TypedAction::None;
        case 10: editor.text.push_back('\n'); return TypedAction::None;
        case 13: return TypedAction::Commit;
        case 27: return TypedAction::Escape;
        default: break;
    }
    if (c < 32 || (c >= 127 && c <= 159)) return TypedAction::None;
    base::utf8_append(editor.text, c);
    return TypedAction::None;
}

bool wrap_last_line(TextEditor& editor, const render::TextRenderer& text, float right) {
    const size_t start = editor.text.rfind('\n') == std::string::npos ? 0 : editor.text.rfind('\n') + 1;
    const std::string_view line = std::string_view(editor.text).substr(start);
    if (editor.origin.x + text.measure_line(line, editor.px) <= right) return false;
    const size_t blank = line.rfind(' ');
    if (blank != std::string_view::npos && blank > 0) {
        editor.text[start + blank] = '\n';
        return true;
    }
    // One long word: the character that went past the edge starts the next line.
    size_t last = editor.text.size() - 1;
    while (last > start && (uint8_t(editor.text[last]) & 0xC0) == 0x80) --last;
    if (last == start) return false;  // a single character wider than the room left
    editor.text.insert(last, 1, '\n');
    return true;
}

base::RectF text_editor_bounds(const TextEditor& editor, float s, const render::TextRenderer* text) {
    const EditorLines lines = measure_lines(editor, text);
    base::RectF r = frame_rect(editor, lines, s);
    // The shadow reaches px / 16 past the glyphs, the caret half its width past its ends;
    // glyphs may overhang their advance a little.
    return base::inflate(r, std::max(editor.px / 8, 2 * s) + 2);
}

void draw_text_editor(render::PixmapView target, const TextEditor& editor, float s,
                      const render::TextRenderer* text) {
    if (text) text->draw_text(target, editor.origin, editor.text, editor.px, editor.colour);
    const EditorLines lines = measure_lines(editor, text);
    const float n = float(lines.count);

    render::Path caret;
    const float x = editor.origin.x + lines.last + 2 * s;
    caret.move_to(x, editor.origin.y + (n - 1) * 1.3f * editor.px + 0.1f * editor.px);
    caret.line_to(x, editor.origin.y + n * 1.3f * editor.px);
    render::Stroke caret_stroke;
    caret_stroke.width = std::max(1.5f * s, editor.px / 14);
    caret_stroke.cap = render::LineCap::Round;
    render::stroke_path(target, caret, caret_stroke, editor.colour);

    render::Path frame;
    frame.add_rect(frame_rect(editor, lines, s));
    render::Stroke dashed;
    dashed.width = std::max(s, 1.0f);
    dashed.cap = render::LineCap::Butt;
    dashed.dashes = {4 * s, 3 * s};
    render::stroke_path(target, frame, dashed, base::Rgba{255, 255, 255, 179});
}

}  // namespace app
