#pragma once
// Templates and the JSON form of annotations: a template is a group of annotations cut out
// of the overlay with the size of the area they came from, kept on disk as one JSON file.
// Pure text in, text out: reading and writing files is the caller's.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "model/annotation.h"

namespace model {

// One annotation of a template; its coordinates are relative to the template's top-left.
struct TemplateItem {
    Rgba color;
    float width = 0;  // stroke width; 0 for Text and Stamp
    AnnotationKind kind;
    friend bool operator==(const TemplateItem&, const TemplateItem&) = default;
};

// A template; id is the cut's time in milliseconds since 1970 UTC and names its file.
struct Template {
    uint64_t id = 0;
    std::string name;
    float width = 0;   // of the area it was cut from
    float height = 0;
    std::vector<TemplateItem> items;  // in the order the annotations had in the document
    friend bool operator==(const Template&, const Template&) = default;
};

// The largest template side and stroke width a file may hold: no monitor is wider or
// taller (the largest made are 7680 pixels wide), and anything larger could only make
// rendering or pasting run out of memory (a rendered template is clamped to 4096 per side
// anyway).
inline constexpr float MAX_TEMPLATE_EXTENT = 16384;
// The largest font size a text in a file may have. Glyphs are cached per size, so a text at
// thousands of pixels with many different characters would fill memory; 1024 is five times
// the largest size the text tool makes at the largest interface scale.
inline constexpr float MAX_TEMPLATE_TEXT_PX = 1024;
// Stamps draw their glyphs at up to 0.62 × size, so their size has the same kind of bound.
inline constexpr float MAX_TEMPLATE_STAMP_SIZE = 1024;

// The template as compact JSON, keys in their fixed order; floats in the shortest text
// that reads back to the same value (NaN and infinities as null, which no reader takes).
std::string template_to_json(const Template& t);

// Reads a template file's text. Keys may come in any order and unknown keys are ignored;
// every record may also be an array of its values in order. Any fault (bad JSON, a key
// missing or given twice, a value of the wrong type or out of range) refuses the whole
// text, with the reason.
std::expected<Template, std::string> template_from_json(std::string_view text);

}  // namespace model
