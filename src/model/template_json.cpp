#include "model/template_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include <nlohmann/json.hpp>

#include "base/float_text.h"
#include "base/utf8.h"

namespace model {

namespace {

// ---- names ----

constexpr std::array<std::string_view, 4> PEN_NAMES{"Pen", "Highlighter", "Dashed", "Vanishing"};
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
    size_t i = size_t(e);
    return i < N ? names[i] : std::string_view{};
}

// ---- writer ----

void put_float(std::string& out, float v) {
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
            if (c < 0x20 || c == '"' || c == '\\') {
                put_escaped_char(out, c);
            } else {
                out.push_back(char(c));
            }
            ++pos;
            continue;
        }
        size_t start = pos;
        char32_t cp = base::utf8_next(s, pos);
        std::string_view bytes = s.substr(start, pos - start);
        if (cp == base::REPLACEMENT_CHARACTER && bytes != "\xEF\xBF\xBD") {
            base::utf8_append(out, base::REPLACEMENT_CHARACTER);
        } else {
            out += bytes;
        }
    }
    out.push_back('"');
}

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

// ---- reader, first pass: the JSON text as a flat list of tokens ----
// nlohmann's SAX parser does the lexing; the handler below records each value once, in
// document order, so the second pass can look members up and skip whole subtrees without
// building a tree of heap nodes. Doubled keys are found here, in every object of the file.

enum class Tok : uint8_t { Null, Bool, Negative, Unsigned, Float, String, Key, Object, Array };

struct Token {
    Tok type = Tok::Null;
    uint32_t count = 0;  // members of an object, elements of an array, bytes of a string or key
    uint32_t next = 0;   // the index just past this value (past the last token inside a container)
    union {
        uint32_t text;   // String, Key: offset in the text arena
        float f32;       // numbers: the value rounded once to 32 bits (infinite when out of range)
    };
    union {
        uint64_t whole;  // Unsigned: the exact value
        double value;    // Negative, Float: the value
    };
};
static_assert(sizeof(Token) == 24, "a crafted file of many small values is held as 24 bytes a value");

// The text of a JSON number as the nearest float: read from its digits, so the value is
// rounded once (through a double it could be rounded twice).
float nearest_float(const std::string& digits, double value) {
    float f = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), f);
    if (ec == std::errc{} && ptr == digits.data() + digits.size()) return f;
    if (ec == std::errc::result_out_of_range) return static_cast<float>(value);  // ±inf or an underflow
    // The lexer writes the locale's decimal point into the digits; read them with '.'.
    std::string plain = digits;
    for (char& c : plain) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == 'e' || c == 'E')) c = '.';
    }
    auto [p2, ec2] = std::from_chars(plain.data(), plain.data() + plain.size(), f);
    if (ec2 == std::errc{} && p2 == plain.data() + plain.size()) return f;
    return static_cast<float>(value);
}

class TapeBuilder {
public:
    using json = nlohmann::json;

    std::vector<Token> tape;
    std::string arena;
    std::string error;

    bool null() { return push(Tok::Null); }
    bool boolean(bool) { return push(Tok::Bool); }
    bool number_integer(json::number_integer_t v) {
        if (!push(Tok::Negative)) return false;
        tape.back().f32 = float(v);
        tape.back().value = double(v);
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) {
        if (!push(Tok::Unsigned)) return false;
        tape.back().f32 = float(v);
        tape.back().whole = v;
        return true;
    }
    bool number_float(json::number_float_t v, const std::string& digits) {
        if (!push(Tok::Float)) return false;
        tape.back().value = v;
        tape.back().f32 = nearest_float(digits, v);
        return true;
    }
    bool string(std::string& s) { return push_text(Tok::String, s); }
    bool binary(json::binary_t&) {
        error = "dados binários não são JSON";
        return false;
    }
    bool start_object(size_t) { return open(Tok::Object); }
    bool key(std::string& k) {
        if (!push_text(Tok::Key, k)) return false;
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
    bool start_array(size_t) { return open(Tok::Array); }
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

    bool push(Tok type) {
        // Offsets are 32 bits; no template file comes near that many values.
        if (tape.size() >= std::numeric_limits<uint32_t>::max()) {
            error = "arquivo grande demais";
            return false;
        }
        // A value directly inside an array is one more element (inside an object the key
        // already counted the member).
        if (!open_.empty() && type != Tok::Key && tape[open_.back()].type == Tok::Array) ++tape[open_.back()].count;
        Token tok;
        tok.type = type;
        tok.next = uint32_t(tape.size() + 1);
        tok.text = 0;
        tok.whole = 0;
        tape.push_back(tok);
        return true;
    }
    bool push_text(Tok type, const std::string& s) {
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
    bool open(Tok type) {
        if (!push(type)) return false;
        open_.push_back(uint32_t(tape.size() - 1));
        if (type == Tok::Object) key_base_.push_back(keys_.size());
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

// ---- reader, second pass: the template out of the tokens ----

class Decoder {
public:
    Decoder(const std::vector<Token>& tape, const std::string& arena) : t_(tape), arena_(arena) {}

    std::string path;     // where the fault is, built while unwinding
    std::string message;  // what the fault is

    bool read_template(uint32_t i, Template& out) {
        static constexpr std::array<std::string_view, 5> KEYS{"id", "name", "width", "height", "items"};
        std::array<uint32_t, 5> v;
        if (!record(i, KEYS, v, "Template")) return false;
        if (!field(uint_of(v[0], 64, out.id), "id")) return false;
        if (!field(string_of(v[1], out.name), "name")) return false;
        if (!field(size_of(v[2], MAX_TEMPLATE_EXTENT, out.width), "width")) return false;
        if (!field(size_of(v[3], MAX_TEMPLATE_EXTENT, out.height), "height")) return false;
        if (!expect_array(v[4])) return field(false, "items");
        out.items.resize(t_[v[4]].count);
        uint32_t e = v[4] + 1;
        for (size_t n = 0; n < out.items.size(); ++n, e = next(e)) {
            if (!read_item(e, out.items[n])) return field(element(false, n), "items");
        }
        return true;
    }

private:
    const std::vector<Token>& t_;
    const std::string& arena_;

    uint32_t next(uint32_t i) const { return t_[i].next; }
    std::string_view text_of(uint32_t i) const { return std::string_view(arena_).substr(t_[i].text, t_[i].count); }

    bool fail(std::string m) {
        message = std::move(m);
        return false;
    }
    bool field(bool ok, std::string_view key) {
        if (!ok) path.insert(0, "." + std::string(key));
        return ok;
    }
    bool element(bool ok, size_t n) {
        if (!ok) path.insert(0, "[" + std::to_string(n) + "]");
        return ok;
    }

    static std::string_view type_name(Tok type) {
        switch (type) {
            case Tok::Null: return "null";
            case Tok::Bool: return "um booleano";
            case Tok::Negative:
            case Tok::Unsigned:
            case Tok::Float: return "um número";
            case Tok::String:
            case Tok::Key: return "um texto";
            case Tok::Object: return "um objeto";
            case Tok::Array: return "uma lista";
        }
        std::unreachable();
    }
    bool wrong_type(uint32_t i, std::string_view wanted) {
        return fail("esperado " + std::string(wanted) + ", veio " + std::string(type_name(t_[i].type)));
    }
    bool expect_array(uint32_t i) { return t_[i].type == Tok::Array || wrong_type(i, "uma lista"); }

    // The values of a record, in declared order: from an object by key (unknown keys are
    // passed over, doubled ones never get here) or from an array of exactly that many values.
    template <size_t N>
    bool record(uint32_t i, const std::array<std::string_view, N>& keys, std::array<uint32_t, N>& out,
                std::string_view what) {
        const Token& tok = t_[i];
        if (tok.type == Tok::Array) {
            if (tok.count != N) {
                return fail("a lista de " + std::string(what) + " precisa de " + std::to_string(N) + " valores, tem " +
                            std::to_string(tok.count));
            }
            uint32_t e = i + 1;
            for (size_t n = 0; n < N; ++n, e = next(e)) out[n] = e;
            return true;
        }
        if (tok.type != Tok::Object) return wrong_type(i, "um objeto ou uma lista");
        out.fill(0);  // token 0 is the whole file, never a member's value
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
        for (size_t n = 0; n < N; ++n) {
            if (out[n] == 0) return fail("falta a chave \"" + std::string(keys[n]) + "\"");
        }
        return true;
    }

    bool number_of(uint32_t i, float& out) {
        const Token& tok = t_[i];
        if (tok.type != Tok::Negative && tok.type != Tok::Unsigned && tok.type != Tok::Float) {
            return wrong_type(i, "um número");
        }
        if (!std::isfinite(tok.f32)) return fail("número fora do alcance de 32 bits");
        out = tok.f32;
        return true;
    }
    bool size_of(uint32_t i, float max, float& out) {
        if (!number_of(i, out)) return false;
        if (!(out >= 0 && out <= max)) {
            char buf[16];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, int(max));
            (void)ec;
            return fail("tamanho fora de 0 a " + std::string(buf, end));
        }
        return true;
    }
    // A whole number from 0 to 2^bits − 1, written in any JSON number form (7, 7.0, 7e0).
    template <typename U>
    bool uint_of(uint32_t i, int bits, U& out) {
        const Token& tok = t_[i];
        const double limit = std::ldexp(1.0, bits);  // exactly 2^bits
        switch (tok.type) {
            case Tok::Unsigned:
                if (bits < 64 && tok.whole >= (uint64_t(1) << bits)) return fail("inteiro fora do intervalo");
                out = U(tok.whole);
                return true;
            case Tok::Negative: return fail("inteiro fora do intervalo");
            case Tok::Float:
                if (tok.value != std::trunc(tok.value)) return fail("esperado um inteiro");
                if (!(tok.value >= 0 && tok.value < limit)) return fail("inteiro fora do intervalo");
                out = U(tok.value);
                return true;
            case Tok::Null:
            case Tok::Bool:
            case Tok::String:
            case Tok::Key:
            case Tok::Object:
            case Tok::Array: return wrong_type(i, "um inteiro");
        }
        std::unreachable();
    }
    bool string_of(uint32_t i, std::string& out) {
        if (t_[i].type != Tok::String) return wrong_type(i, "um texto");
        out.assign(text_of(i));
        return true;
    }
    template <size_t N>
    bool name_index(uint32_t i, const std::array<std::string_view, N>& names, size_t& out) {
        if (t_[i].type != Tok::String) return wrong_type(i, "um nome");
        std::string_view s = text_of(i);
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
        const Token& tok = t_[i];
        if (tok.type != Tok::Object) return wrong_type(i, "um objeto");
        bool found = false;
        uint32_t k = i + 1;
        for (uint32_t m = 0; m < tok.count; ++m) {
            std::string_view name = text_of(k);
            for (size_t n = 0; n < N; ++n) {
                if (names[n] != name) continue;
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
        return field(field(read_kind(which, inner, out.kind), KIND_NAMES[which]), "kind");
    }

    bool read_kind(size_t which, uint32_t i, AnnotationKind& out) {
        switch (which) {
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
        out.points.resize(t_[v[1]].count);
        uint32_t e = v[1] + 1;
        for (size_t n = 0; n < out.points.size(); ++n, e = next(e)) {
            if (!point_of(e, out.points[n])) return field(element(false, n), "points");
        }
        return true;
    }

    bool read_shape_value(uint32_t i, ShapeKind& out) {
        size_t form = 0;
        if (t_[i].type == Tok::String) {
            if (!name_index(i, SHAPE_NAMES, form)) return false;
            if (ShapeKind::takes_fill(ShapeForm(form))) return fail("\"" + std::string(SHAPE_NAMES[form]) + "\" sem preenchimento");
            out = ShapeKind(ShapeForm(form));
            return true;
        }
        static constexpr std::array<std::string_view, 3> FILLED{"Rect", "Ellipse", "Diamond"};
        uint32_t inner = 0;
        if (!variant_of(i, FILLED, form, inner)) return false;
        size_t fill = 0;
        if (!field(name_index(inner, FILL_NAMES, fill), FILLED[form])) return false;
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
        const Token& half = t_[v[4]];
        if (half.type != Tok::Array) return field(wrong_type(v[4], "uma lista"), "half");
        if (half.count != 2) return field(fail("precisa de 2 números"), "half");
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
    out.reserve(64 + t.name.size() + t.items.size() * 160 + points * 24);
    out += "{\"id\":";
    put_uint(out, t.id);
    out += ",\"name\":";
    put_string(out, t.name);
    out += ",\"width\":";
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
    TapeBuilder builder;
    // A point ({"x":1.5,"y":2.5},) is five values in some 24 bytes.
    builder.tape.reserve(text.size() / 5);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("JSON inválido: ") + e.what());
    }
    if (!parsed) return std::unexpected(builder.error.empty() ? std::string("JSON inválido") : builder.error);

    Decoder decoder(builder.tape, builder.arena);
    Template out;
    if (!decoder.read_template(0, out)) {
        if (decoder.path.empty()) return std::unexpected(decoder.message);
        return std::unexpected(decoder.path.substr(1) + ": " + decoder.message);
    }
    return out;
}

}  // namespace model
