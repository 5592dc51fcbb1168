#include "model/json_tape.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include <nlohmann/json.hpp>

namespace model {

static_assert(sizeof(JsonToken) == 24, "a crafted file of many small values is held as 24 bytes a value");

namespace {

// The number as the nearest float, rounded once. Rounding the lexer's double to a float
// gives that unless the double landed exactly on a midpoint between two floats (or on the
// edge past the largest float), where the decimal may have been on either side of it; only
// then are the digits read again.
float nearest_float(const std::string& digits, double value) {
    const float f = static_cast<float>(value);
    if (std::isfinite(f)) {
        if (double(f) == value) return f;
        const float inf = std::numeric_limits<float>::infinity();
        const float other = std::nextafter(f, value > double(f) ? inf : -inf);
        if (!std::isfinite(other) || double(f) + double(other) != 2 * value) return f;
    }
    float g = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), g);
    if (ec == std::errc{} && ptr == digits.data() + digits.size()) return g;
    if (ec == std::errc::result_out_of_range) return f;
    // The lexer writes the locale's decimal point into the digits; read them with '.'.
    std::string plain = digits;
    for (char& c : plain) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == 'e' || c == 'E')) c = '.';
    }
    auto [p2, ec2] = std::from_chars(plain.data(), plain.data() + plain.size(), g);
    if (ec2 == std::errc{} && p2 == plain.data() + plain.size()) return g;
    return f;
}

// nlohmann's SAX parser does the lexing; the handler records each value once, in document
// order, and checks every object's keys when the object ends.
class TapeBuilder {
public:
    using json = nlohmann::json;

    std::vector<JsonToken> tape;
    std::string arena;
    std::string error;

    bool null() { return push(JsonType::Null); }
    bool boolean(bool) { return push(JsonType::Bool); }
    bool number_integer(json::number_integer_t v) {
        if (!push(JsonType::Negative)) return false;
        tape.back().f32 = float(v);
        tape.back().value = double(v);
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) {
        if (!push(JsonType::Unsigned)) return false;
        tape.back().f32 = float(v);
        tape.back().whole = v;
        return true;
    }
    bool number_float(json::number_float_t v, const std::string& digits) {
        if (!push(JsonType::Float)) return false;
        tape.back().value = v;
        tape.back().f32 = nearest_float(digits, v);
        return true;
    }
    bool string(std::string& s) { return push_text(JsonType::String, s); }
    bool binary(json::binary_t&) {
        error = "dados binários não são JSON";
        return false;
    }
    bool start_object(size_t) { return open(JsonType::Object); }
    bool key(std::string& k) {
        if (!push_text(JsonType::Key, k)) return false;
        ++tape[open_.back()].count;
        keys_.push_back(uint32_t(tape.size() - 1));
        return true;
    }
    bool end_object() {
        size_t base = key_base_.back();
        key_base_.pop_back();
        if (!unique_keys(std::span<const uint32_t>(keys_).subspan(base))) return false;
        keys_.resize(base);
        return close();
    }
    bool start_array(size_t) { return open(JsonType::Array); }
    bool end_array() { return close(); }
    bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception&) {
        error = "JSON inválido perto do byte " + std::to_string(position);
        return false;
    }

private:
    std::vector<uint32_t> open_;      // containers not yet closed
    std::vector<uint32_t> keys_;      // key tokens of the open objects, innermost last
    std::vector<uint32_t> key_base_;  // where each open object's keys start in keys_
    std::vector<std::string_view> scratch_;

    std::string_view text_of(uint32_t i) const { return std::string_view(arena).substr(tape[i].text, tape[i].count); }

    bool push(JsonType type) {
        // Offsets are 32 bits; no template file comes near that many values.
        if (tape.size() >= std::numeric_limits<uint32_t>::max()) {
            error = "arquivo grande demais";
            return false;
        }
        // A value directly inside an array is one more element (inside an object the key
        // already counted the member).
        if (!open_.empty() && type != JsonType::Key && tape[open_.back()].type == JsonType::Array) ++tape[open_.back()].count;
        JsonToken tok;
        tok.type = type;
        tok.next = uint32_t(tape.size() + 1);
        tok.text = 0;
        tok.whole = 0;
        tape.push_back(tok);
        return true;
    }
    bool push_text(JsonType type, const std::string& s) {
        if (arena.size() + s.size() > std::numeric_limits<uint32_t>::max()) {
            error = "arquivo grande demais";
            return false;
        }
        if (!push(type)) return false;
        tape.back().text = uint32_t(arena.size());
        tape.back().count = uint32_t(s.size());
        arena += s;
        return true;
    }
    bool open(JsonType type) {
        if (!push(type)) return false;
        open_.push_back(uint32_t(tape.size() - 1));
        if (type == JsonType::Object) key_base_.push_back(keys_.size());
        return true;
    }
    bool close() {
        tape[open_.back()].next = uint32_t(tape.size());
        open_.pop_back();
        return true;
    }
    bool unique_keys(std::span<const uint32_t> keys) {
        auto doubled = [&](std::string_view k) {
            error = "chave \"" + std::string(k) + "\" repetida";
            return false;
        };
        if (keys.size() <= 8) {
            for (size_t i = 1; i < keys.size(); ++i) {
                for (size_t j = 0; j < i; ++j) {
                    if (text_of(keys[i]) == text_of(keys[j])) return doubled(text_of(keys[i]));
                }
            }
            return true;
        }
        scratch_.clear();
        for (uint32_t k : keys) scratch_.push_back(text_of(k));
        std::sort(scratch_.begin(), scratch_.end());
        auto same = std::adjacent_find(scratch_.begin(), scratch_.end());
        return same == scratch_.end() || doubled(*same);
    }
};

}  // namespace

std::expected<JsonTape, std::string> read_json_tape(std::string_view json) {
    TapeBuilder builder;
    // A point ({"x":1.5,"y":2.5},) is five values in some 24 bytes.
    builder.tape.reserve(json.size() / 5);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(json.begin(), json.end(), &builder);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("JSON inválido: ") + e.what());
    }
    if (!parsed) return std::unexpected(builder.error.empty() ? std::string("JSON inválido") : builder.error);
    return JsonTape{std::move(builder.tape), std::move(builder.arena)};
}

}  // namespace model
