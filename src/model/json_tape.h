#pragma once
// A JSON text as a flat list of its values in document order, for readers that look members
// up by key and pass over whole subtrees without building a tree of heap nodes. The text is
// refused whole when it is not JSON or when any object in it holds a key twice.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// What a token is. Integers written without a minus sign that fit 64 bits are Unsigned, with
// one (-0 included) and fitting 64 bits Negative, every other number Float.
enum class JsonType : uint8_t { Null, Bool, Negative, Unsigned, Float, String, Key, Object, Array };

// One value (or an object's key, which comes just before its value).
struct JsonToken {
    JsonType type = JsonType::Null;
    uint32_t count = 0;  // members of an object, elements of an array, bytes of a string or key
    uint32_t next = 0;   // the index just past this value (past the last token inside a container)
    union {
        uint32_t text;   // String, Key: offset in the tape's text
        float f32;       // numbers: the value rounded once to 32 bits (infinite when out of range)
    };
    union {
        uint64_t whole;  // Unsigned: the exact value
        double value;    // Negative, Float: the value
    };
};

// The whole text's values; token 0 is the top-level value.
struct JsonTape {
    std::vector<JsonToken> tokens;
    std::string text;  // the bytes of every string and key, unescaped, one after another

    std::string_view text_of(uint32_t i) const {
        return std::string_view(text).substr(tokens[i].text, tokens[i].count);
    }
};

// Reads one JSON value filling the whole text (white space aside); the reason when it is not
// JSON, holds a doubled key, or is too large for 32-bit offsets.
std::expected<JsonTape, std::string> read_json_tape(std::string_view json);

}  // namespace model
