/*
 * Writes a Template as compact JSON and reads it back. The writer appends straight into one
 * reserved string, and the field order of each record is the same order the reader's key lists
 * use. Each annotation kind is written as an object with a single key taken from KIND_NAMES. The
 * reader first turns the text into a flat token list with read_json_tape, then Decoder walks that
 * list by index from token 0, using each token's next link to step over whole values. Every read_
 * method returns false on the first fault: fail records the message, and field and element prepend
 * the location while the calls unwind.
 */
#include "model/template_json.h"

#include <array>
#include <charconv>
#include <cmath>

#include "base/float_text.h"
#include "base/utf8.h"
#include "model/json_tape.h"

namespace model {

namespace {

// ---- names ----

constexpr std::array<std::string_view, 4> PEN_NAMES{"Pen", "Highlighter", "Dashed", "Vanishing"};
// Every name table is indexed by the numeric value of its enum, both when writing (name_of) and
// when reading (name_index gives back the index, which is cast to the enum), so entries must stay
// in enum order.
constexpr std::array<std::string_view, 12> STAMP_NAMES{"Buy", "Sell", "Check", "Cross", "Star", "Question",
                                                       "Exclamation", "Crosshair", "Entry", "Stop", "Target",
                                                       "Number"};
constexpr std::array<std::string_view, 7> TRADE_NAMES{"Fibonacci", "FibHalf", "HorizontalLine", "VerticalLine",
                                                      "Ray", "RiskReward", "Candle"};
constexpr std::array<std::string_view, 6> SHAPE_NAMES{"Line", "Arrow", "DoubleArrow", "Rect", "Ellipse", "Diamond"};
constexpr std::array<std::string_view, 3> FILL_NAMES{"Outline", "Translucent", "Solid"};
// The variant keys of an annotation kind, in the order of the kind's alternatives.
constexpr std::array<std::string_view, 6> KIND_NAMES{"Stroke", "Shape", "Text", "Stamp", "Trade", "Candle"};

template <typename E, size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, E e) {
    // An enum value past the table gives an empty name, which is then written as "".
    size_t i = size_t(e);
    return i < N ? names[i] : std::string_view{};
}

// ---- writer ----

void put_float(std::string& out, float v) {
    // When shortest_text gives no text, the value is written as null; number_of refuses null, so
    // such a file does not read back.
    if (auto text = base::shortest_text(v)) {
        out += *text;
    } else {
        out += "null";
    }
}

void put_uint(std::string& out, uint64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;  // 24 characters hold any 64-bit value
    out.append(buf, end);
}

void put_escaped_char(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u00";
    out.push_back(HEX[c >> 4]);
    out.push_back(HEX[c & 15]);
}

// A JSON string. Bytes that are not UTF-8 would make the whole file unreadable (and the
// template lost at the next start), so each such byte is written as U+FFFD instead.
void put_string(std::string& out, std::string_view s) {
    out.push_back('"');
    size_t pos = 0;
    while (pos < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
            // Only control characters, the quote and the backslash are escaped; every other ASCII
            // byte is copied as it is.
            if (c < 0x20 || c == '"' || c == '\\') {
                put_escaped_char(out, c);
            } else {
                out.push_back(char(c));
            }
            ++pos;
            continue;
        }
        size_t start = pos;
        // utf8_next decodes one sequence and moves pos past the bytes it consumed, so `bytes` is
        // exactly that sequence.
        char32_t cp = base::utf8_next(s, pos);
        std::string_view bytes = s.substr(start, pos - start);
        // A decoded U+FFFD whose bytes are not its own three-byte encoding marks an invalid
        // sequence; a real U+FFFD in the input is copied unchanged.
        if (cp == base::REPLACEMENT_CHARACTER && bytes != "\xEF\xBF\xBD") {
            base::utf8_append(out, base::REPLACEMENT_CHARACTER);
        } else {
            out += bytes;
        }
    }
    out.push_back('"');
}

// The key is not escaped, so only fixed ASCII key names may be passed here.
void put_key(std::string& out, std::string_view key) {
    out.push_back('"');
    out += key;
    out += "\":";
}

void put_point(std::string& out, Point p) {
    out += "{\"x\":";
    put_float(out, p.x);
    out += ",\"y\":";
    put_float(out, p.y);
    out.push_back('}');
}

void put_rgba(std::string& out, Rgba c) {
    out += "{\"r\":";
    put_uint(out, c.r);
    out += ",\"g\":";
    put_uint(out, c.g);
    out += ",\"b\":";
    put_uint(out, c.b);
    out += ",\"a\":";
    put_uint(out, c.a);
    out.push_back('}');
}

void put_name(std::string& out, std::string_view name) {
    out.push_back('"');
    out += name;
    out.push_back('"');
}

void put_kind(std::string& out, const AnnotationKind& kind) {
    out += "{\"";
    // kind.index() selects the key, so the alternatives of AnnotationKind must follow KIND_NAMES
    // in order.
    out += KIND_NAMES[kind.index()];
    out += "\":{";
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Stroke>) {
                put_key(out, "pen");
                put_name(out, name_of(PEN_NAMES, k.pen));
                out += ",\"points\":[";
                for (size_t i = 0; i < k.points.size(); ++i) {
                    if (i) out.push_back(',');
                    put_point(out, k.points[i]);
                }
                out.push_back(']');
            } else if constexpr (std::is_same_v<K, Shape>) {
                put_key(out, "shape");
                // Forms that take a fill are written as a one-key object such as {"Rect":"Solid"};
                // the others as a bare name such as "Line". read_shape_value accepts exactly these
                // two forms.
                if (ShapeKind::takes_fill(k.shape.form)) {
                    out += "{\"";
                    out += name_of(SHAPE_NAMES, k.shape.form);
                    out += "\":";
                    put_name(out, name_of(FILL_NAMES, k.shape.fill));
                    out.push_back('}');
                } else {
                    put_name(out, name_of(SHAPE_NAMES, k.shape.form));
                }
                out += ",\"start\":";
                put_point(out, k.start);
                out += ",\"end\":";
                put_point(out, k.end);
            } else if constexpr (std::is_same_v<K, Text>) {
                put_key(out, "origin");
                put_point(out, k.origin);
                out += ",\"text\":";
                put_string(out, k.text);
                out += ",\"px\":";
                put_float(out, k.px);
                out += ",\"width\":";
                put_float(out, k.width);
            } else if constexpr (std::is_same_v<K, Stamp>) {
                put_key(out, "stamp");
                put_name(out, name_of(STAMP_NAMES, k.stamp));
                out += ",\"center\":";
                put_point(out, k.center);
                out += ",\"size\":";
                put_float(out, k.size);
                out += ",\"number\":";
                put_uint(out, k.number);
                // half goes out as a two-number array rather than a point object; read_stamp
                // expects exactly that.
                out += ",\"half\":[";
                put_float(out, k.half.x);
                out.push_back(',');
                put_float(out, k.half.y);
                out.push_back(']');
            } else if constexpr (std::is_same_v<K, Trade>) {
                put_key(out, "tool");
                put_name(out, name_of(TRADE_NAMES, k.tool));
                out += ",\"start\":";
                put_point(out, k.start);
                out += ",\"end\":";
                put_point(out, k.end);
            } else {
                static_assert(std::is_same_v<K, Candle>);
                put_key(out, "x");
                put_float(out, k.x);
                out += ",\"open\":";
                put_float(out, k.open);
                out += ",\"high\":";
                put_float(out, k.high);
                out += ",\"low\":";
                put_float(out, k.low);
                out += ",\"close\":";
                put_float(out, k.close);
                out += ",\"body\":";
                put_float(out, k.body);
                out += ",\"series\":";
                put_uint(out, k.series);
            }
        },
        kind);
    out += "}}";
}

// ---- reader ----
// The text is first read into a flat token list (doubled keys are refused there, in every
// object); the template is then decoded from the tokens.

class Decoder {
public:
    // Only references are kept, so the JsonTape must outlive the Decoder.
    explicit Decoder(const JsonTape& tape) : tape_(tape), t_(tape.tokens) {}

    // path and message are public so that template_from_json can build the error text after
    // read_template returns false.
    std::string path;     // where the fault is, built while unwinding
    std::string message;  // what the fault is

    // i is the token of the template value; template_from_json passes 0, the whole file.
    bool read_template(uint32_t i, Template& out) {
        static constexpr std::array<std::string_view, 5> KEYS{"id", "name", "width", "height", "items"};
        std::array<uint32_t, 5> v;
        if (!record(i, KEYS, v, "Template")) return false;
        if (!field(uint_of(v[0], 64, out.id), "id")) return false;
        if (!field(string_of(v[1], out.name), "name")) return false;
        if (!field(size_of(v[2], MAX_TEMPLATE_EXTENT, out.width), "width")) return false;
        if (!field(size_of(v[3], MAX_TEMPLATE_EXTENT, out.height), "height")) return false;
        if (!expect_array(v[4])) return field(false, "items");
        // Items are added as they decode: an item is far larger in memory than the few bytes
        // a bogus element takes in the text, so sizing the list up front from the element
        // count would let a crafted file claim gigabytes before its first item is refused.
        const uint32_t count = t_[v[4]].count;
        // The first element of an array is the token right after the array; each later one is
        // reached through next.
        uint32_t e = v[4] + 1;
        for (size_t n = 0; n < count; ++n, e = next(e)) {
            // On a failure the partly decoded items stay in out; template_from_json drops out in
            // that case.
            if (!read_item(e, out.items.emplace_back())) return field(element(false, n), "items");
        }
        return true;
    }

private:
    const JsonTape& tape_;
    const std::vector<JsonToken>& t_;

    // The index of the token that follows i and its whole value at the same level, which is how
    // every loop here steps from one element or member to the next.
    uint32_t next(uint32_t i) const { return t_[i].next; }
    std::string_view text_of(uint32_t i) const { return tape_.text_of(i); }

    bool fail(std::string m) {
        message = std::move(m);
        return false;
    }
    // Each level puts its part in front as a fault unwinds, so the path reads from the top
    // ("items[3].kind.Stroke…").
    bool field(bool ok, std::string_view key) {
        if (!ok) path = std::string(".").append(key).append(path);
        return ok;
    }
    bool element(bool ok, size_t n) {
        if (!ok) path = std::string("[").append(std::to_string(n)).append("]").append(path);
        return ok;
    }

    // Names the JSON type of a token for the fault message; the message texts are in Portuguese
    // like the rest of the reader's messages.
    static std::string_view type_name(JsonType type) {
        switch (type) {
            case JsonType::Null: return "null";
            case JsonType::Bool: return "um booleano";
            case JsonType::Negative:
            case JsonType::Unsigned:
            case JsonType::Float: return "um número";
            case JsonType::String:
            case JsonType::Key: return "um texto";
            case JsonType::Object: return "um objeto";
            case JsonType::Array: return "uma lista";
        }
        std::unreachable();
    }
    bool wrong_type(uint32_t i, std::string_view wanted) {
        return fail("esperado " + std::string(wanted) + ", veio " + std::string(type_name(t_[i].type)));
    }
    bool expect_array(uint32_t i) { return t_[i].type == JsonType::Array || wrong_type(i, "uma lista"); }

    // The values of a record, in declared order: from an object by key (unknown keys are
    // passed over, doubled ones never get here) or from an array of exactly that many values.
    template <size_t N>
    bool record(uint32_t i, const std::array<std::string_view, N>& keys, std::array<uint32_t, N>& out,
                std::string_view what) {
        const JsonToken& tok = t_[i];
        // The array form is positional: exactly N values, taken in the order of keys.
        if (tok.type == JsonType::Array) {
            if (tok.count != N) {
                return fail("a lista de " + std::string(what) + " precisa de " + std::to_string(N) + " valores, tem " +
                            std::to_string(tok.count));
            }
            uint32_t e = i + 1;
            for (size_t n = 0; n < N; ++n, e = next(e)) out[n] = e;
            return true;
        }
        if (tok.type != JsonType::Object) return wrong_type(i, "um objeto ou uma lista");
        out.fill(0);  // token 0 is the whole file, never a member's value
        // Members are key tokens, each followed directly by its value, so the value of key k is k
        // + 1 and the next key is next(k + 1).
        uint32_t k = i + 1;
        for (uint32_t m = 0; m < tok.count; ++m) {
            std::string_view name = text_of(k);
            for (size_t n = 0; n < N; ++n) {
                if (keys[n] == name) {
                    out[n] = k + 1;
                    break;
                }
            }
            k = next(k + 1);
        }
        // The first missing key in declared order is the one reported.
        for (size_t n = 0; n < N; ++n) {
            if (out[n] == 0) return fail("falta a chave \"" + std::string(keys[n]) + "\"");
        }
        return true;
    }

    bool number_of(uint32_t i, float& out) {
        const JsonToken& tok = t_[i];
        if (tok.type != JsonType::Negative && tok.type != JsonType::Unsigned && tok.type != JsonType::Float) {
            return wrong_type(i, "um número");
        }
        // Any numeric token is read through its f32 form; one that is not finite, for example a
        // value beyond float range, is refused.
        if (!std::isfinite(tok.f32)) return fail("número fora do alcance de 32 bits");
        out = tok.f32;
        return true;
    }
    bool size_of(uint32_t i, float max, float& out) {
        if (!number_of(i, out)) return false;
        // Written as a negated range test so that NaN is refused as well.
        if (!(out >= 0 && out <= max)) {
            char buf[16];
            // The limit is printed as a whole number, so a fractional maximum appears truncated in
            // the message.
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, int(max));
            (void)ec;
            return fail("tamanho fora de 0 a " + std::string(buf, end));
        }
        return true;
    }
    // A whole number from 0 to 2^bits − 1, written in any JSON number form (7, 7.0, 7e0).
    template <typename U>
    bool uint_of(uint32_t i, int bits, U& out) {
        const JsonToken& tok = t_[i];
        // 2^bits is exact in a double for every width used here (8, 32 and 64).
        const double limit = std::ldexp(1.0, bits);  // exactly 2^bits
        switch (tok.type) {
            case JsonType::Unsigned:
                // The check is skipped at 64 bits, where every uint64 fits and the shift would be
                // undefined. Example: 256 with 8 bits is refused, 255 is kept.
                if (bits < 64 && tok.whole >= (uint64_t(1) << bits)) return fail("inteiro fora do intervalo");
                out = U(tok.whole);
                return true;
            case JsonType::Negative:
                // A negative token is accepted only when its value is zero, so -0 reads as 0 and
                // -1 is refused.
                if (tok.value != 0) return fail("inteiro fora do intervalo");
                out = 0;  // -0
                return true;
            case JsonType::Float:
                // 7.0 and 7e0 pass as 7; 7.5 is refused. The range test is written negated so that
                // NaN is refused too.
                if (tok.value != std::trunc(tok.value)) return fail("esperado um inteiro");
                if (!(tok.value >= 0 && tok.value < limit)) return fail("inteiro fora do intervalo");
                out = U(tok.value);
                return true;
            case JsonType::Null:
            case JsonType::Bool:
            case JsonType::String:
            case JsonType::Key:
            case JsonType::Object:
            case JsonType::Array: return wrong_type(i, "um inteiro");
        }
        std::unreachable();
    }
    bool string_of(uint32_t i, std::string& out) {
        if (t_[i].type != JsonType::String) return wrong_type(i, "um texto");
        out.assign(text_of(i));
        return true;
    }
    template <size_t N>
    bool name_index(uint32_t i, const std::array<std::string_view, N>& names, size_t& out) {
        if (t_[i].type != JsonType::String) return wrong_type(i, "um nome");
        std::string_view s = text_of(i);
        // Names match exactly, including case.
        for (size_t n = 0; n < N; ++n) {
            if (names[n] == s) {
                out = n;
                return true;
            }
        }
        return fail("nome desconhecido \"" + std::string(s) + "\"");
    }

    // The one known key of a variant object (unknown keys are passed over); its value's token.
    template <size_t N>
    bool variant_of(uint32_t i, const std::array<std::string_view, N>& names, size_t& which, uint32_t& value) {
        const JsonToken& tok = t_[i];
        if (tok.type != JsonType::Object) return wrong_type(i, "um objeto");
        bool found = false;
        uint32_t k = i + 1;
        for (uint32_t m = 0; m < tok.count; ++m) {
            std::string_view name = text_of(k);
            for (size_t n = 0; n < N; ++n) {
                if (names[n] != name) continue;
                // Two known keys in one object are refused even when they are different variants;
                // unknown keys are never counted.
                if (found) return fail("mais de uma variante: \"" + std::string(names[which]) + "\" e \"" +
                                       std::string(name) + "\"");
                found = true;
                which = n;
                value = k + 1;
            }
            k = next(k + 1);
        }
        return found || fail("nenhuma variante conhecida");
    }

    bool point_of(uint32_t i, Point& out) {
        static constexpr std::array<std::string_view, 2> KEYS{"x", "y"};
        std::array<uint32_t, 2> v;
        return record(i, KEYS, v, "Point") && field(number_of(v[0], out.x), "x") && field(number_of(v[1], out.y), "y");
    }
    bool rgba_of(uint32_t i, Rgba& out) {
        static constexpr std::array<std::string_view, 4> KEYS{"r", "g", "b", "a"};
        std::array<uint32_t, 4> v;
        return record(i, KEYS, v, "Rgba") && field(uint_of(v[0], 8, out.r), "r") && field(uint_of(v[1], 8, out.g), "g") &&
               field(uint_of(v[2], 8, out.b), "b") && field(uint_of(v[3], 8, out.a), "a");
    }

    bool read_item(uint32_t i, TemplateItem& out) {
        static constexpr std::array<std::string_view, 3> KEYS{"color", "width", "kind"};
        std::array<uint32_t, 3> v;
        if (!record(i, KEYS, v, "TemplateItem")) return false;
        if (!field(rgba_of(v[0], out.color), "color")) return false;
        if (!field(size_of(v[1], MAX_TEMPLATE_EXTENT, out.width), "width")) return false;
        size_t which = 0;
        uint32_t inner = 0;
        if (!variant_of(v[2], KIND_NAMES, which, inner)) return field(false, "kind");
        // The variant name goes between "kind" and the inner path, so a fault reads as
        // kind.Stroke.….
        return field(field(read_kind(which, inner, out.kind), KIND_NAMES[which]), "kind");
    }

    bool read_kind(size_t which, uint32_t i, AnnotationKind& out) {
        switch (which) {
            // The cases follow the order of KIND_NAMES, since which is an index into it; emplace
            // replaces whatever alternative out held.
            case 0: return read_stroke(i, out.emplace<Stroke>());
            case 1: return read_shape(i, out.emplace<Shape>());
            case 2: return read_text(i, out.emplace<Text>());
            case 3: return read_stamp(i, out.emplace<Stamp>());
            case 4: return read_trade(i, out.emplace<Trade>());
            case 5: return read_candle(i, out.emplace<Candle>());
        }
        std::unreachable();
    }

    bool read_stroke(uint32_t i, Stroke& out) {
        static constexpr std::array<std::string_view, 2> KEYS{"pen", "points"};
        std::array<uint32_t, 2> v;
        if (!record(i, KEYS, v, "Stroke")) return false;
        size_t pen = 0;
        if (!field(name_index(v[0], PEN_NAMES, pen), "pen")) return false;
        out.pen = PenKind(pen);
        if (!expect_array(v[1])) return field(false, "points");
        // Unlike the items, the point list is sized from the array's element count before any
        // point is read.
        out.points.resize(t_[v[1]].count);
        uint32_t e = v[1] + 1;
        for (size_t n = 0; n < out.points.size(); ++n, e = next(e)) {
            if (!point_of(e, out.points[n])) return field(element(false, n), "points");
        }
        return true;
    }

    bool read_shape_value(uint32_t i, ShapeKind& out) {
        size_t form = 0;
        if (t_[i].type == JsonType::String) {
            if (!name_index(i, SHAPE_NAMES, form)) return false;
            // A form that takes a fill is only valid in the object form, so a bare "Rect" is
            // refused.
            if (ShapeKind::takes_fill(ShapeForm(form))) return fail("\"" + std::string(SHAPE_NAMES[form]) + "\" sem preenchimento");
            out = ShapeKind(ShapeForm(form));
            return true;
        }
        static constexpr std::array<std::string_view, 3> FILLED{"Rect", "Ellipse", "Diamond"};
        uint32_t inner = 0;
        if (!variant_of(i, FILLED, form, inner)) return false;
        size_t fill = 0;
        if (!field(name_index(inner, FILL_NAMES, fill), FILLED[form])) return false;
        // FILLED holds the filled forms in enum order from Rect, so the form index is added to
        // ShapeForm::Rect; for example {"Ellipse":"Solid"} gives Rect + 1 with Fill 2.
        out = ShapeKind(ShapeForm(size_t(ShapeForm::Rect) + form), Fill(fill));
        return true;
    }

    bool read_shape(uint32_t i, Shape& out) {
        static constexpr std::array<std::string_view, 3> KEYS{"shape", "start", "end"};
        std::array<uint32_t, 3> v;
        return record(i, KEYS, v, "Shape") && field(read_shape_value(v[0], out.shape), "shape") &&
               field(point_of(v[1], out.start), "start") && field(point_of(v[2], out.end), "end");
    }

    bool read_text(uint32_t i, Text& out) {
        static constexpr std::array<std::string_view, 4> KEYS{"origin", "text", "px", "width"};
        std::array<uint32_t, 4> v;
        // px is bounded by MAX_TEMPLATE_TEXT_PX, while width may be any finite number, negative
        // included.
        return record(i, KEYS, v, "Text") && field(point_of(v[0], out.origin), "origin") &&
               field(string_of(v[1], out.text), "text") && field(size_of(v[2], MAX_TEMPLATE_TEXT_PX, out.px), "px") &&
               field(number_of(v[3], out.width), "width");
    }

    bool read_stamp(uint32_t i, Stamp& out) {
        static constexpr std::array<std::string_view, 5> KEYS{"stamp", "center", "size", "number", "half"};
        std::array<uint32_t, 5> v;
        if (!record(i, KEYS, v, "Stamp")) return false;
        size_t stamp = 0;
        if (!field(name_index(v[0], STAMP_NAMES, stamp), "stamp")) return false;
        out.stamp = StampKind(stamp);
        if (!field(point_of(v[1], out.center), "center")) return false;
        if (!field(size_of(v[2], MAX_TEMPLATE_STAMP_SIZE, out.size), "size")) return false;
        if (!field(uint_of(v[3], 32, out.number), "number")) return false;
        const JsonToken& half = t_[v[4]];
        if (half.type != JsonType::Array) return field(wrong_type(v[4], "uma lista"), "half");
        if (half.count != 2) return field(fail("precisa de 2 números"), "half");
        // The two values are the first element (v[4] + 1) and the one after it; a fault is placed
        // as half[0] or half[1].
        return field(element(number_of(v[4] + 1, out.half.x), 0), "half") &&
               field(element(number_of(next(v[4] + 1), out.half.y), 1), "half");
    }

    bool read_trade(uint32_t i, Trade& out) {
        static constexpr std::array<std::string_view, 3> KEYS{"tool", "start", "end"};
        std::array<uint32_t, 3> v;
        if (!record(i, KEYS, v, "Trade")) return false;
        size_t tool = 0;
        if (!field(name_index(v[0], TRADE_NAMES, tool), "tool")) return false;
        // Hand-drawn candles are Candle annotations; a trade annotation never holds that tool.
        if (TradeTool(tool) == TradeTool::Candle) return field(fail("\"Candle\" não é uma ferramenta de trade"), "tool");
        out.tool = TradeTool(tool);
        return field(point_of(v[1], out.start), "start") && field(point_of(v[2], out.end), "end");
    }

    bool read_candle(uint32_t i, Candle& out) {
        static constexpr std::array<std::string_view, 7> KEYS{"x", "open", "high", "low", "close", "body", "series"};
        std::array<uint32_t, 7> v;
        // The prices are taken as they come; no order between high, low, open and close is
        // required.
        return record(i, KEYS, v, "Candle") && field(number_of(v[0], out.x), "x") &&
               field(number_of(v[1], out.open), "open") && field(number_of(v[2], out.high), "high") &&
               field(number_of(v[3], out.low), "low") && field(number_of(v[4], out.close), "close") &&
               field(number_of(v[5], out.body), "body") && field(uint_of(v[6], 32, out.series), "series");
    }
};

}  // namespace

std::string template_to_json(const Template& t) {
    std::string out;
    size_t points = 0;
    for (const TemplateItem& item : t.items) {
        if (const auto* s = std::get_if<Stroke>(&item.kind)) points += s->points.size();
    }
    // The reserve is an estimate from the name length, item count and stroke points; the string
    // still grows if the guess is short.
    out.reserve(64 + t.name.size() + t.items.size() * 160 + points * 24);
    out += "{\"id\":";
    put_uint(out, t.id);
    out += ",\"name\":";
    put_string(out, t.name);
    out += ",\"width\":";
    // Width and height go out as floats in the same order as read_template's keys, and size_of
    // reads them back within 0 to MAX_TEMPLATE_EXTENT.
    put_float(out, t.width);
    out += ",\"height\":";
    put_float(out, t.height);
    out += ",\"items\":[";
    for (size_t i = 0; i < t.items.size(); ++i) {
        const TemplateItem& item = t.items[i];
        if (i) out.push_back(',');
        out += "{\"color\":";
        put_rgba(out, item.color);
        out += ",\"width\":";
        put_float(out, item.width);
        out += ",\"kind\":";
        put_kind(out, item.kind);
        out.push_back('}');
    }
    out += "]}";
    return out;
}

std::expected<Template, std::string> template_from_json(std::string_view text) {
    auto tape = read_json_tape(text);
    // A syntax fault from the tokenizer, a doubled key among them, is returned with its own text
    // and no path.
    if (!tape) return std::unexpected(std::move(tape.error()));
    Decoder decoder(*tape);
    Template out;
    if (!decoder.read_template(0, out)) {
        // An empty path means the fault lies in the top-level value itself, such as a missing key;
        // otherwise the leading dot is dropped, giving for example "items[3].kind.Stroke.pen: …".
        if (decoder.path.empty()) return std::unexpected(decoder.message);
        return std::unexpected(decoder.path.substr(1) + ": " + decoder.message);
    }
    return out;
}

}  // namespace model
