// The template file as written: compact, keys in their fixed order, names as listed,
// floats in their shortest form, checked byte for byte.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/template_json.h"

namespace model {
namespace {

// One item of every kind, both shape forms, a text that needs escaping and floats that
// print in each form (whole, fraction, exponent, negative zero).
Template every_kind() {
    Template t;
    // The id is above 2^32, so it must come out as a whole 64-bit integer.
    t.id = 1733000000123;
    t.name = "Modelo 2";
    // A whole-number float still keeps its ".0", as in "width":300.0 in the expected text.
    t.width = 300;
    t.height = 120.5f;
    // In the expected text 0.1f prints as 0.1 and 1e-07f as 1e-07, not as a long decimal. -0.0f
    // keeps its sign as -0.0. An Arrow with no fill is written as a bare name, while a Diamond
    // with a fill becomes {"Diamond":"Translucent"}. Colour channels are written as integers, and
    // the Stamp half-size is written as a two-element array.
    t.items = {
        {Rgba{255, 45, 166, 255}, 4, Stroke{PenKind::Highlighter, {{0.1f, 300}, {-2.5f, 1e-07f}}}},
        {Rgba{0, 0, 0, 128}, 2, Shape{ShapeKind(ShapeForm::Arrow), {1, 2}, {3, 4}}},
        {Rgba{1, 2, 3, 4}, 7, Shape{ShapeKind(ShapeForm::Diamond, Fill::Translucent), {-0.0f, 0}, {10, 20}}},
        {Rgba{255, 255, 255, 255}, 0, Text{{5, 6}, "Alvo \"1\"\\\nsó\t\x01", 22, 48.25f}},
        {Rgba{14, 113, 235, 255}, 0, Stamp{StampKind::Number, {40, 50}, 32, 7, {16, 16}}},
        {Rgba{9, 8, 7, 255}, 3, Trade{TradeTool::RiskReward, {100, 200}, {150, 260}}},
        {Rgba{0, 200, 0, 255}, 1.5f, Candle{12, 80, 70, 95, 75, 9, 3}},
    };
    return t;
}

TEST(TemplateWriter, WritesEveryKindByteForByte) {
    // Each key is written in its fixed order with no spaces, and the whole string is compared at
    // once.
    const std::string expected =
        R"({"id":1733000000123,"name":"Modelo 2","width":300.0,"height":120.5,"items":[)"
        R"({"color":{"r":255,"g":45,"b":166,"a":255},"width":4.0,"kind":{"Stroke":{"pen":"Highlighter",)"
        R"("points":[{"x":0.1,"y":300.0},{"x":-2.5,"y":1e-07}]}}},)"
        R"({"color":{"r":0,"g":0,"b":0,"a":128},"width":2.0,"kind":{"Shape":{"shape":"Arrow",)"
        R"("start":{"x":1.0,"y":2.0},"end":{"x":3.0,"y":4.0}}}},)"
        R"({"color":{"r":1,"g":2,"b":3,"a":4},"width":7.0,"kind":{"Shape":{"shape":{"Diamond":"Translucent"},)"
        R"("start":{"x":-0.0,"y":0.0},"end":{"x":10.0,"y":20.0}}}},)"
        R"({"color":{"r":255,"g":255,"b":255,"a":255},"width":0.0,"kind":{"Text":{"origin":{"x":5.0,"y":6.0},)"
        "\"text\":\"Alvo \\\"1\\\"\\\\\\nsó\\t\\u0001\",\"px\":22.0,\"width\":48.25}}},"
        R"({"color":{"r":14,"g":113,"b":235,"a":255},"width":0.0,"kind":{"Stamp":{"stamp":"Number",)"
        R"("center":{"x":40.0,"y":50.0},"size":32.0,"number":7,"half":[16.0,16.0]}}},)"
        R"({"color":{"r":9,"g":8,"b":7,"a":255},"width":3.0,"kind":{"Trade":{"tool":"RiskReward",)"
        R"("start":{"x":100.0,"y":200.0},"end":{"x":150.0,"y":260.0}}}},)"
        R"({"color":{"r":0,"g":200,"b":0,"a":255},"width":1.5,"kind":{"Candle":{"x":12.0,"open":80.0,)"
        R"("high":70.0,"low":95.0,"close":75.0,"body":9.0,"series":3}}}]})";
    // Any difference, even one byte, fails the test.
    EXPECT_EQ(template_to_json(every_kind()), expected);
}

TEST(TemplateWriter, NamesOfEveryPenStampToolShapeAndFill) {
    // Returns only the value after "kind" for a template that holds the single given item.
    auto kind_text = [](AnnotationKind kind) {
        Template t;
        // The colour and width stay at their defaults, so only the kind varies between calls.
        t.items.push_back({Rgba{}, 0, std::move(kind)});
        std::string json = template_to_json(t);
        size_t at = json.find("\"kind\":");
        // The 7 skips the characters of "kind": itself. The 3 drops the braces that close the item
        // and the template and the bracket that closes the items array.
        return json.substr(at + 7, json.size() - at - 7 - 3);  // drop the closing "}]}"
    };
    EXPECT_EQ(kind_text(Stroke{PenKind::Pen, {}}), R"({"Stroke":{"pen":"Pen","points":[]}})");
    EXPECT_EQ(kind_text(Stroke{PenKind::Dashed, {}}), R"({"Stroke":{"pen":"Dashed","points":[]}})");
    EXPECT_EQ(kind_text(Stroke{PenKind::Vanishing, {}}), R"({"Stroke":{"pen":"Vanishing","points":[]}})");

    // Forms without a fill are written as a bare name, and forms with a fill as an object that
    // maps the form to its fill.
    const char* shapes[][2] = {
        {"Line", R"("Line")"}, {"DoubleArrow", R"("DoubleArrow")"},
        {"Rect", R"({"Rect":"Outline"})"}, {"Ellipse", R"({"Ellipse":"Solid"})"},
    };
    const ShapeKind kinds[] = {ShapeKind(ShapeForm::Line), ShapeKind(ShapeForm::DoubleArrow),
                               ShapeKind(ShapeForm::Rect, Fill::Outline), ShapeKind(ShapeForm::Ellipse, Fill::Solid)};
    // The same index picks the kind and its expected text, and shapes[i][0] labels any failure.
    for (size_t i = 0; i < std::size(kinds); ++i) {
        std::string text = kind_text(Shape{kinds[i], {}, {}});
        // The trailing comma in the search makes sure the whole shape value matched, not just its
        // start.
        EXPECT_NE(text.find(std::string("\"shape\":") + shapes[i][1] + ","), std::string::npos) << shapes[i][0];
    }

    // StampKind(i) turns each index into a kind, so this list must follow the enum's order.
    const char* stamps[] = {"Buy", "Sell", "Check", "Cross", "Star", "Question", "Exclamation", "Crosshair",
                            "Entry", "Stop", "Target", "Number"};
    for (size_t i = 0; i < std::size(stamps); ++i) {
        std::string text = kind_text(Stamp{StampKind(i), {}, 1, 0, {}});
        EXPECT_NE(text.find(std::string("\"stamp\":\"") + stamps[i] + "\""), std::string::npos) << stamps[i];
    }
    // This list must also follow the order of the TradeTool enum, since each tool is built from
    // its index.
    const char* tools[] = {"Fibonacci", "FibHalf", "HorizontalLine", "VerticalLine", "Ray", "RiskReward"};
    for (size_t i = 0; i < std::size(tools); ++i) {
        std::string text = kind_text(Trade{TradeTool(i), {}, {}});
        EXPECT_NE(text.find(std::string("\"tool\":\"") + tools[i] + "\""), std::string::npos) << tools[i];
    }
}

TEST(TemplateWriter, NonFiniteFloatsAreWrittenAsNullAndSuchAFileIsRefused) {
    Template t;
    t.width = std::numeric_limits<float>::quiet_NaN();
    t.height = std::numeric_limits<float>::infinity();
    // The item width is minus infinity, so non-finite values are checked on items as well as on
    // the template.
    t.items.push_back({Rgba{}, -std::numeric_limits<float>::infinity(), Candle{}});
    std::string json = template_to_json(t);
    // NaN and infinity both become null, because JSON has no number for either.
    EXPECT_NE(json.find(R"("width":null,"height":null)"), std::string::npos) << json;
    // This match finds the item's own width, which comes right after its colour closes.
    EXPECT_NE(json.find(R"("a":255},"width":null)"), std::string::npos) << json;
    // The reader refuses a file that has null where a float belongs.
    EXPECT_FALSE(template_from_json(json).has_value());
}

TEST(TemplateWriter, LargestIdAndCountersInPlainDecimal) {
    Template t;
    t.id = std::numeric_limits<uint64_t>::max();
    // 4294967295 is the largest 32-bit unsigned value, used here for the stamp number and the
    // candle series.
    t.items.push_back({Rgba{}, 0, Stamp{StampKind::Number, {}, 1, 4294967295u, {}}});
    t.items.push_back({Rgba{}, 0, Candle{0, 0, 0, 0, 0, 0, 4294967295u}});
    std::string json = template_to_json(t);
    // rfind at position 0 works as a starts-with check. The largest id must appear in full
    // decimal, not in exponent form.
    EXPECT_EQ(json.rfind(R"({"id":18446744073709551615,)", 0), 0u) << json;
    EXPECT_NE(json.find(R"("number":4294967295,)"), std::string::npos);
    EXPECT_NE(json.find(R"("series":4294967295})"), std::string::npos);
}

// Text that is not UTF-8 would make the whole file unreadable, so the template would be
// gone at the next start; each stray byte is written as U+FFFD and the file still loads.
TEST(TemplateWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    Template t;
    // 0xFF is never valid UTF-8. 0xE2 0x82 is a three-byte sequence cut short, and the last three
    // bytes are already a U+FFFD, which is kept as it is.
    t.name = "a\xFF" "b\xE2\x82" "c\xEF\xBF\xBD";
    // 0xC0 0xAF is an overlong encoding and 0xED 0xA0 0x80 encodes a surrogate. Each of these
    // bytes is replaced one by one.
    t.items.push_back({Rgba{}, 0, Text{{}, "x\xC0\xAFy\xED\xA0\x80", 16, 10}});
    std::string json = template_to_json(t);
    // The cut-short sequence gives two replacement characters, one for each of its bytes.
    EXPECT_NE(json.find("\"name\":\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\""), std::string::npos)
        << json;
    auto back = template_from_json(json);
    ASSERT_TRUE(back.has_value()) << back.error();
    // Five replacements in all: two for the overlong pair and three for the surrogate bytes.
    EXPECT_EQ(std::get<Text>(back->items[0].kind).text,
              "x\xEF\xBF\xBD\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace model
