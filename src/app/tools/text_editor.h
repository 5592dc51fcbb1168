#pragma once
// The in-place text editor: what is being typed, where, and how it is drawn with its caret
// and dashed frame. At most one is open; the text tool opens and commits it.

#include <optional>
#include <string>

#include "base/geometry.h"
#include "base/rgba.h"
#include "model/annotation.h"
#include "render/raster/pixmap.h"

namespace render {
class TextRenderer;
}

namespace app {

struct TextEditor {
    std::string text;                        // typed so far; line feeds separate lines
    std::optional<model::Annotation> edited;  // the text annotation re-opened, as it was
    base::Point origin;                      // top-left of the first line
    float px = 16;                           // font size in surface pixels
    base::Rgba colour;
};

// What a typed character asks of the tool beyond changing the text.
enum class TypedAction : uint8_t { None, Commit, Escape };

// Applies one typed code point: Backspace removes the last code point, a line feed breaks
// the line, other control characters are ignored; Enter and Escape are left to the caller.
TypedAction editor_input(TextEditor& editor, char32_t c);

// A last line that has grown past `right` (the monitor's right edge) breaks: at its last
// blank, or before its last character when it has none. True when it broke.
bool wrap_last_line(TextEditor& editor, const render::TextRenderer& text, float right);

// The box the editor's text, caret and frame can paint into.
base::RectF text_editor_bounds(const TextEditor& editor, float s, const render::TextRenderer* text);

// The editor's text (with its shadow), then its caret after the last line and its dashed
// white frame.
void draw_text_editor(render::PixmapView target, const TextEditor& editor, float s,
                      const render::TextRenderer* text);

}  // namespace app
