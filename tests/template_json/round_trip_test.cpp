// Random templates of every kind, written and read back, come back bit for bit: every
// float (negative zero, subnormals, the largest values) and every string byte.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "base/utf8.h"
#include "model/template_json.h"

namespace model {
namespace {

// The template's fields as bytes, floats by their bits, so that 0.0 and -0.0 differ.
class Bits {
public:
    // Bytes built up by the add calls, in the order they are made. Two templates match only if
    // this whole string matches.
    std::string bytes;

    // Floats go in by their bit pattern, so 0.0 against -0.0, or two different subnormals, can
    // never compare equal.
    void add(float v) { raw(std::bit_cast<uint32_t>(v)); }
    void add(uint64_t v) { raw(v); }
    void add(uint32_t v) { raw(v); }
    // The length goes in before the bytes, so adjacent strings cannot shift bytes into each other:
    // "a" then "b" differs from "ab" then "".
    void add(const std::string& s) {
        add(uint64_t(s.size()));
        bytes += s;
    }
    void add(Point p) {
        add(p.x);
        add(p.y);
    }
    // Fields go in a fixed order, and the item count comes before the items, so a missing or extra
    // item changes the bytes even if the rest matches.
    void add(const Template& t) {
        add(t.id);
        add(t.name);
        add(t.width);
        add(t.height);
        add(uint64_t(t.items.size()));
        for (const TemplateItem& item : t.items) {
            add(item.color.packed());
            add(item.width);
            // The variant index is written before the kind's own fields. Two kinds whose fields
            // happen to give the same bytes still differ.
            add(uint64_t(item.kind.index()));
            std::visit([&](const auto& k) { add_kind(k); }, item.kind);
        }
    }

private:
    template <typename T>
    void raw(T v) {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.append(b, sizeof v);
    }
    void add_kind(const Stroke& k) {
        add(uint32_t(k.pen));
        add(uint64_t(k.points.size()));
        for (Point p : k.points) add(p);
    }
    void add_kind(const Shape& k) {
        // Form and fill are packed into one word, with the fill in the low byte.
        add(uint32_t(k.shape.form) << 8 | uint32_t(k.shape.fill));
        add(k.start);
        add(k.end);
    }
    void add_kind(const Text& k) {
        add(k.origin);
        add(k.text);
        add(k.px);
        add(k.width);
    }
    void add_kind(const Stamp& k) {
        add(uint32_t(k.stamp));
        add(k.center);
        add(k.size);
        add(k.number);
        add(k.half);
    }
    void add_kind(const Trade& k) {
        add(uint32_t(k.tool));
        add(k.start);
        add(k.end);
    }
    void add_kind(const Candle& k) {
        for (float v : {k.x, k.open, k.high, k.low, k.close, k.body}) add(v);
        add(k.series);
    }
};

// Gives a template's bit-exact form, used to compare a template against what the reader returns
// for it.
std::string bits_of(const Template& t) {
    Bits b;
    b.add(t);
    return b.bytes;
}

class Generator {
public:
    // Same seed, same sequence of templates. Every draw advances rng_, so changing the order of
    // calls in make() or item() changes all later output.
    explicit Generator(uint64_t seed) : rng_(seed) {}

    Template make() {
        Template t;
        // One id in four lies within 2 of the uint64 maximum, to reach the top of the range; the
        // rest are any 64-bit value.
        t.id = pick(4) == 0 ? std::numeric_limits<uint64_t>::max() - pick(3) : rng_();
        t.name = text(12);
        t.width = size(MAX_TEMPLATE_EXTENT);
        t.height = size(MAX_TEMPLATE_EXTENT);
        size_t n = pick(9);
        for (size_t i = 0; i < n; ++i) t.items.push_back(item());
        return t;
    }

private:
    std::mt19937_64 rng_;

    uint64_t pick(uint64_t n) { return rng_() % n; }

    // Any finite float: whole values, short decimals, and arbitrary bit patterns (which
    // cover subnormals, negative zero and values near the largest).
    float any() {
        switch (pick(5)) {
            // Whole values from -2000 to 2000.
            case 0: return float(int(pick(4001)) - 2000);
            // Two-decimal values from -1000.00 to 1000.00.
            case 1: return float(int(pick(200001)) - 100000) / 100.0f;
            case 2: return pick(2) ? 0.0f : -0.0f;
            default: {
                float f;
                // Random bits are redrawn until they are finite, so infinities and NaNs are never
                // produced.
                do f = std::bit_cast<float>(uint32_t(rng_())); while (!std::isfinite(f));
                return f;
            }
        }
    }
    // A size from 0 to max: whole, fractional, or any bits in range.
    float size(float max) {
        float f;
        // The absolute value is redrawn until it is at most max. With max 16384, whole values up
        // to 2000 always pass, while random bit patterns above 16384 are rejected.
        do f = std::fabs(any()); while (!(f <= max));
        // One size in eight is exactly max, so the inclusive bound itself is covered.
        if (pick(8) == 0) return max;
        return f;
    }
    Point point() { return {any(), any()}; }
    // UTF-8 text with ASCII (quotes, backslashes, controls), two-, three- and four-byte
    // characters; never a surrogate.
    std::string text(size_t max_len) {
        std::string s;
        size_t n = pick(max_len + 1);
        for (size_t i = 0; i < n; ++i) {
            char32_t c = 0;
            switch (pick(5)) {
                case 0: c = char32_t(pick(0x80)); break;
                // The literal holds five characters before its terminator, so pick(5) selects
                // quote, backslash, newline, tab or slash.
                case 1: c = U"\"\\\n\t/"[pick(5)]; break;
                case 2: c = char32_t(0x80 + pick(0x800 - 0x80)); break;
                case 3: c = char32_t(0x800 + pick(0x10000 - 0x800)); break;
                default: c = char32_t(0x10000 + pick(0x110000 - 0x10000)); break;
            }
            // Only the three-byte range overlaps the surrogates (U+D800 to U+DFFF); any drawn
            // there is replaced by é, so the text stays valid UTF-8.
            if (c >= 0xD800 && c <= 0xDFFF) c = U'é';
            base::utf8_append(s, c);
        }
        return s;
    }

    TemplateItem item() {
        TemplateItem it;
        // The colour comes from 32 random bits, so any combination of byte values can appear.
        it.color = Rgba::from_packed(uint32_t(rng_()));
        it.width = size(MAX_TEMPLATE_EXTENT);
        switch (pick(6)) {
            case 0: {
                Stroke k{PenKind(pick(4)), {}};
                size_t n = pick(30);
                for (size_t i = 0; i < n; ++i) k.points.push_back(point());
                it.kind = std::move(k);
                break;
            }
            case 1: {
                ShapeForm form = ShapeForm(pick(6));
                it.kind = Shape{ShapeKind(form, Fill(pick(3))), point(), point()};
                break;
            }
            case 2:
                // Text and stamp items get width 0, as in the reader test's hand-written template.
                it.width = 0;
                it.kind = Text{point(), text(40), size(MAX_TEMPLATE_TEXT_PX), any()};
                break;
            case 3:
                it.width = 0;
                it.kind = Stamp{StampKind(pick(12)), point(), size(MAX_TEMPLATE_STAMP_SIZE), uint32_t(rng_()), point()};
                break;
            case 4: it.kind = Trade{TradeTool(pick(6)), point(), point()}; break;
            default:
                it.kind = Candle{any(), any(), any(), any(), any(), any(), uint32_t(rng_())};
                break;
        }
        return it;
    }
};

TEST(TemplateRoundTrip, RandomTemplatesOfEveryKindComeBackBitForBit) {
    // A fixed seed makes any failure reproduce on the next run.
    Generator gen(20261213);
    // Counts items by variant index, one slot for each of the six kinds.
    size_t kinds_seen[6] = {};
    for (int n = 0; n < 2000; ++n) {
        const Template t = gen.make();
        for (const TemplateItem& item : t.items) ++kinds_seen[item.kind.index()];
        const std::string json = template_to_json(t);
        auto back = template_from_json(json);
        ASSERT_TRUE(back.has_value()) << back.error() << "\n" << json;
        // Compares bits rather than using ==, so losing a negative zero or a single low bit of a
        // float fails here.
        ASSERT_EQ(bits_of(*back), bits_of(t)) << json;
        // Written again, the text is the same: the writer's output is a fixed point.
        ASSERT_EQ(template_to_json(*back), json);
    }
    // Each of the six kinds must have appeared at least once, so no branch of item() goes
    // untested.
    for (size_t seen : kinds_seen) EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace model
