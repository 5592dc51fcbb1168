/*
 * Tests for the base helpers: the shortest text for floats and doubles, UTF-8 editing, encoding,
 * decoding and trimming, RGBA packing, error-code formatting and the debug sink, hashing,
 * rectangle containment, and saturating time arithmetic. Most tests walk a table of cases and
 * attach the input to each failure, so one run reports every bad case. The debug sink is
 * process-wide, so its test sets the sink and then clears it again.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/debug_log.h"
#include "base/float_text.h"
#include "base/geometry.h"
#include "base/hash.h"
#include "base/rgba.h"
#include "base/time.h"
#include "base/utf8.h"

namespace {

TEST(FloatText, ShortestFormsThatFilesCarry) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {300.0f, "300.0"},      {0.1f, "0.1"},         {187035.0f, "187035.0"}, {1e-7f, "1e-07"},
        {-2.5f, "-2.5"},        {0.0f, "0.0"},         {1.5f, "1.5"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
    };
    // value_or("?") turns a missing text into a visible mismatch instead of a throw. The float
    // maximum needs eight significant digits, 3.4028235e+38, to read back as the same float.
    for (const auto& c : cases) EXPECT_EQ(base::shortest_text(c.value).value_or("?"), c.text) << c.value;
}

TEST(FloatText, DoublesReadBackExactly) {
    for (double v : {0.1, 187035.0, 1.0 / 3.0, 123456789.125, 1e300, 5e-324}) {
        auto text = base::shortest_text(v);
        ASSERT_TRUE(text);
        double back = 0;
        // Parsing the text back and comparing it with the original proves the short form loses
        // nothing. This includes 1.0 / 3.0 and 5e-324, the smallest subnormal double.
        std::from_chars(text->data(), text->data() + text->size(), back);
        EXPECT_EQ(back, v) << *text;
    }
    EXPECT_EQ(base::shortest_text(187035.0).value(), "187035.0");
}

TEST(FloatText, FloatDiffersFromDoubleForm) {
    // A float 0.1 must not be written with double digits (0.10000000149011612).
    EXPECT_EQ(base::shortest_text(0.1f).value(), "0.1");
    // Widening to double keeps the float's exact binary value, 0.100000001490116119384765625. Its
    // shortest double form therefore needs 17 digits, while the float overload stops at "0.1".
    EXPECT_EQ(base::shortest_text(double(0.1f)).value(), "0.10000000149011612");
}

TEST(FloatText, NonFiniteHasNoNumberSoCallerWritesNull) {
    // An empty optional, rather than text such as "nan" or "inf", marks a non-finite value for
    // both overloads.
    EXPECT_FALSE(base::shortest_text(std::nanf("")));
    EXPECT_FALSE(base::shortest_text(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(base::shortest_text(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(base::shortest_text(std::nan("")));
}

TEST(Utf8, PopBackRemovesWholeMultiByteCharacter) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Média", "Médi"},
        {"Ímã", "Ím"},                      // two-byte ã
        {"a→", "a"},                        // three-byte arrow
        {"x\xF0\x9F\x93\x88", "x"},         // four-byte emoji
        {"é", ""},
        {"", ""},
        {"ab\x80", "ab"},                   // a stray continuation byte goes alone
    };
    for (const auto& c : cases) {
        // The case is copied because utf8_pop_back edits in place, and c.in must stay whole for
        // the failure message.
        std::string s = c.in;
        base::utf8_pop_back(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(Utf8, EncodeDecodeRoundTrip) {
    // The code points sit on each side of every UTF-8 length boundary: 0x7F and 0x80 (one to two
    // bytes), 0x7FF and 0x800 (two to three), 0xFFFF and 0x10000 (three to four), and 0x10FFFF,
    // the last valid code point.
    const char32_t cps[] = {U'A', U'é', U'→', U'\U0001F4C8', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
    std::string s;
    for (char32_t c : cps) base::utf8_append(s, c);
    auto back = base::utf8_decode(s);
    ASSERT_EQ(back.size(), std::size(cps));
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], cps[i]);
}

TEST(Utf8, MalformedInputAlwaysProgresses) {
    // Overlong, truncated, surrogate and stray bytes each decode as U+FFFD.
    for (std::string bad : {"\xC0\x80", "\xE2\x82", "\xED\xA0\x80", "\xFF", "\xF4\x90\x80\x80"}) {
        auto cps = base::utf8_decode(bad);
        // Asserting a non-empty result keeps the loop below from passing with nothing decoded.
        ASSERT_FALSE(cps.empty());
        for (char32_t c : cps) EXPECT_EQ(c, base::REPLACEMENT_CHARACTER);
    }
    EXPECT_EQ(base::combine_surrogates(0xD83D, 0xDCC8), U'\U0001F4C8');
}

TEST(Utf8, TrailingWhiteSpaceOfEveryKindIsTrimmed) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"abc\n", "abc"},
        {"abc \t\r\n\n", "abc"},
        {"\nabc", "\nabc"},                             // leading white space stays
        {"a b", "a b"},
        {"abc\u00A0\u3000\u2028\u205F", "abc"},       // no-break, ideographic, line separator
        {"abc\u200B", "abc\u200B"},                     // zero width space is not white space
        {"caf\u00E9 ", "caf\u00E9"},                    // a multi-byte letter before the space stays whole
        {" \n\t", ""},
        {"", ""},
        {"abc\xC2", "abc\xC2"},                         // a stray byte is not white space
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base::trim_trailing_space(in), out) << in;
}

TEST(Rgba, PackingPutsRedInTheLowByte) {
    base::Rgba ink{255, 45, 166, 255};
    // The packing is alpha << 24 | blue << 16 | green << 8 | red. For {255, 45, 166, 255} that
    // gives FF A6 2D FF.
    EXPECT_EQ(ink.packed(), 0xFFA62DFFu);
    EXPECT_EQ(base::Rgba::from_packed(0xFFEB710E), (base::Rgba{0x0E, 0x71, 0xEB, 0xFF}));
}

TEST(DebugLog, ErrorCodesBecomeHresults) {
    EXPECT_EQ(base::hresult_from_error(5), 0x80070005u);
    // Only the low 16 bits of the code survive: 0x12345 keeps 0x2345 under the 0x8007 prefix. A
    // value that already has the top bit set passes through unchanged.
    EXPECT_EQ(base::hresult_from_error(0x12345), 0x80072345u);
    EXPECT_EQ(base::hresult_from_error(0), 0x535F4F4Bu);
    EXPECT_EQ(base::hresult_from_error(0x80004005u), 0x80004005u);
    EXPECT_EQ(base::hresult_hex(0x80070005u), "0x80070005");
    EXPECT_EQ(base::debug_line_text("Acesso negado."), "Lousaviva: Acesso negado.");
    EXPECT_EQ(base::debug_line_text(""), "");
    std::string seen;
    // The lambda holds a reference to the local seen. Clearing the sink on the last line keeps
    // later logging from writing through that reference after this test ends.
    base::set_debug_sink([&](std::string_view line) { seen = line; });
    base::debug_line("x");
    EXPECT_EQ(seen, "Lousaviva: x");
    base::set_debug_sink({});
}

TEST(Hash, StableAndSensitive) {
    EXPECT_EQ(base::hash_string("abc"), base::hash_string("abc"));
    EXPECT_NE(base::hash_string("abc"), base::hash_string("abd"));
    EXPECT_NE(base::hash_string("abc", 1), base::hash_string("abc", 2));
    // hash_combine depends on argument order, so swapping (1, 2) gives another value.
    EXPECT_NE(base::hash_combine(1, 2), base::hash_combine(2, 1));
}

TEST(Geometry, ContainsIsInclusiveOnLeftAndTop) {
    base::RectI r{10, 20, 5, 5};
    EXPECT_TRUE(r.contains(10, 20));
    // Containment is half-open: with x 10 and width 5, column 15 is already outside, and likewise
    // for rows and for RectF at 1.
    EXPECT_FALSE(r.contains(15, 20));
    EXPECT_FALSE(r.contains(10, 25));
    base::RectF f{0, 0, 1, 1};
    EXPECT_TRUE(f.contains({0, 0}));
    EXPECT_FALSE(f.contains({1, 0.5f}));
}

}  // namespace

// Regression: `advance 9223372036854775807` in a script overflowed the clock arithmetic.
// Sums, differences and conversions stop at the ends of the range instead of wrapping.
TEST(Time, ArithmeticSaturatesAtTheEndsOfTheRange) {
    using base::Duration;
    using base::Instant;
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* what;
        int64_t got, want;
    };
    const Case cases[] = {
        {"ms beyond the range", Duration::from_ms(MAX).ns, MAX},
        {"negative ms beyond the range", Duration::from_ms(MIN / 2).ns, MIN},
        {"ms inside the range", Duration::from_ms(1500).ns, 1'500'000'000},
        {"seconds beyond the range", Duration::from_seconds(1e300).ns, MAX},
        {"negative seconds beyond", Duration::from_seconds(-1e300).ns, MIN},
        {"NaN seconds", Duration::from_seconds(std::numeric_limits<double>::quiet_NaN()).ns, 0},
        {"seconds inside the range", Duration::from_seconds(2.5).ns, 2'500'000'000},
        {"instant plus a long span", (Instant{5} + Duration{MAX}).ns, MAX},
        {"instant minus a long span", (Instant{-5} - Duration{MAX}).ns, MIN},
        {"instant minus a negative span", (Instant{5} - Duration{MIN}).ns, MAX},
        {"difference of far instants", (Instant{MAX} - Instant{-1}).ns, MAX},
        {"difference the other way", (Instant{MIN} - Instant{1}).ns, MIN},
        {"durations added", (Duration{MAX - 1} + Duration{2}).ns, MAX},
        {"ordinary sum", (Instant{10} + Duration{-3}).ns, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}
