// The reader's rules: keys in any order, unknown keys ignored, every listed key required,
// doubled keys refused, integers whole and in range, records also as arrays, and any fault
// refusing the whole file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "model/template_json.h"
#include "support/test_support.h"

namespace model {
namespace {

// A template with one item of every kind, written by hand in object form.
const std::string VALID =
    R"({"id":5,"name":"Modelo 1","width":200.0,"height":100.0,"items":[)"
    R"({"color":{"r":1,"g":2,"b":3,"a":4},"width":4.0,"kind":{"Stroke":{"pen":"Pen","points":[{"x":1.0,"y":2.0},{"x":3.0,"y":4.0}]}}},)"
    R"({"color":{"r":1,"g":2,"b":3,"a":4},"width":2.0,"kind":{"Shape":{"shape":{"Rect":"Solid"},"start":{"x":0.0,"y":0.0},"end":{"x":9.0,"y":9.0}}}},)"
    R"({"color":{"r":1,"g":2,"b":3,"a":4},"width":0.0,"kind":{"Text":{"origin":{"x":5.0,"y":6.0},"text":"oi","px":22.0,"width":18.0}}},)"
    R"({"color":{"r":1,"g":2,"b":3,"a":4},"width":0.0,"kind":{"Stamp":{"stamp":"Number","center":{"x":7.0,"y":8.0},"size":32.0,"number":3,"half":[16.0,16.0]}}},)"
    R"({"color":{"r":1,"g":2,"b":3,"a":4},"width":2.0,"kind":{"Trade":{"tool":"Ray","start":{"x":1.0,"y":1.0},"end":{"x":2.0,"y":2.0}}}},)"
    R"({"color":{"r":1,"g":2,"b":3,"a":4},"width":1.0,"kind":{"Candle":{"x":10.0,"open":50.0,"high":40.0,"low":60.0,"close":45.0,"body":8.0,"series":2}}}]})";

// Builds by hand the same template that VALID encodes, so a parse can be checked with one
// operator== instead of field by field. The items keep VALID's order, and later tests rely on it:
// items[0] is the stroke, [2] the text, [3] the stamp and [5] the candle.
Template valid_template() {
    Template t;
    t.id = 5;
    t.name = "Modelo 1";
    t.width = 200;
    t.height = 100;
    // One colour shared by every item, matching each "color" object in VALID.
    const Rgba c{1, 2, 3, 4};
    // Each item is colour, width, kind; text and stamp get width 0 as in VALID. The candle's
    // arguments follow VALID's key order x, open, high, low, close, body, series, so high 40 and
    // low 60 stay exactly as written there.
    t.items = {
        {c, 4, Stroke{PenKind::Pen, {{1, 2}, {3, 4}}}},
        {c, 2, Shape{ShapeKind(ShapeForm::Rect, Fill::Solid), {0, 0}, {9, 9}}},
        {c, 0, Text{{5, 6}, "oi", 22, 18}},
        {c, 0, Stamp{StampKind::Number, {7, 8}, 32, 3, {16, 16}}},
        {c, 2, Trade{TradeTool::Ray, {1, 1}, {2, 2}}},
        {c, 1, Candle{10, 50, 40, 60, 45, 8, 2}},
    };
    return t;
}

// VALID with the first occurrence of `from` replaced by `to`.
std::string with(std::string_view from, std::string_view to, std::string text = VALID) {
    // Only the first match is replaced. For example, "width":200.0 appears at the template level
    // before any item width, so edits aimed at it leave the items untouched.
    size_t at = text.find(from);
    // A pattern that is not found fails the test here and names the pattern. Otherwise the text
    // would come back unchanged, and a refusal case would silently turn into a check of the valid
    // file.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Checks both directions against one expected value: the hand-written object form, and the
// writer's output fed back to the reader.
TEST(TemplateReader, ReadsEveryKind) {
    auto t = template_from_json(VALID);
    // ASSERT stops the test before *t dereferences an empty result, and the reader's reason is
    // printed on failure.
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(*t, valid_template());
    // The writer's own output of the same template reads back the same.
    EXPECT_EQ(template_from_json(template_to_json(valid_template())), valid_template());
}

// Pairs a label, printed when the case fails, with the text handed to the reader.
struct Case {
    const char* what;
    std::string text;
};

TEST(TemplateReader, AcceptsEveryPermittedForm) {
    const Case cases[] = {
        {"keys in another order", R"({"items":[],"height":100.0,"width":200.0,"name":"Modelo 1","id":5})"},
        {"unknown keys, also holding objects, arrays and doubled keys' lookalikes",
         with(R"("id":5,)", R"("versao":{"a":[1,{"b":null}],"id":"x"},"id":5,"extra":true,)")},
        {"whole numbers written as floats and exponents", with(R"("r":1,"g":2)", R"("r":1.0,"g":0.2e1)")},
        {"integers where floats are listed", with(R"("width":200.0)", R"("width":200)")},
        {"white space between tokens", with(R"("id":5,)", " \n\t\"id\" :\r\n 5 , ")},
        {"the template as an array", R"([5,"Modelo 1",200.0,100.0,[]])"},
        {"an item, its colour and its points as arrays",
         with(R"({"color":{"r":1,"g":2,"b":3,"a":4},"width":4.0,"kind":{"Stroke":{"pen":"Pen","points":[{"x":1.0,"y":2.0},{"x":3.0,"y":4.0}]}}})",
              R"([[1,2,3,4],4.0,{"Stroke":["Pen",[[1.0,2.0],{"y":4,"x":3}]]}])")},
        {"a shape's inner record and points as arrays",
         with(R"({"shape":{"Rect":"Solid"},"start":{"x":0.0,"y":0.0},"end":{"x":9.0,"y":9.0}})",
              R"([{"Rect":"Solid"},[0,0],[9,9]])")},
        {"a text's inner record as an array", with(R"({"origin":{"x":5.0,"y":6.0},"text":"oi","px":22.0,"width":18.0})",
                                                   R"([[5,6],"oi",22,18])")},
        {"a stamp's inner record as an array",
         with(R"({"stamp":"Number","center":{"x":7.0,"y":8.0},"size":32.0,"number":3,"half":[16.0,16.0]})",
              R"(["Number",[7,8],32,3,[16,16]])")},
        {"a trade's inner record as an array",
         with(R"({"tool":"Ray","start":{"x":1.0,"y":1.0},"end":{"x":2.0,"y":2.0}})", R"(["Ray",[1,1],[2,2]])")},
        {"a candle as an array",
         with(R"({"x":10.0,"open":50.0,"high":40.0,"low":60.0,"close":45.0,"body":8.0,"series":2})",
              R"([10,50,40,60,45,8,2])")},
    };
    // Every case must load. The label and the reader's reason are printed together so the failing
    // form can be told apart.
    for (const Case& c : cases) {
        auto t = template_from_json(c.text);
        ASSERT_TRUE(t.has_value()) << c.what << ": " << t.error();
        // The reordered-keys case and the template-as-array case carry an empty items list, so
        // they cannot equal valid_template(). For those two only loading is checked; every other
        // case must yield exactly the hand-built template.
        if (!t->items.empty()) {
            EXPECT_EQ(*t, valid_template()) << c.what;
        }
    }
}

// Each case is VALID with one small edit (or a text built from scratch), so a refusal can only
// come from that edit.
TEST(TemplateReader, RefusesTheWholeFileForAnyFault) {
    const Case cases[] = {
        // Doubled keys, wherever they are.
        {"doubled top-level key", with(R"("id":5,)", R"("id":5,"id":5,)")},
        {"doubled key in a point", with(R"({"x":1.0,"y":2.0})", R"({"x":1.0,"y":2.0,"x":1.0})")},
        {"doubled unknown key", with(R"("id":5,)", R"("z":1,"z":1,"id":5,)")},
        {"doubled key in an ignored object", with(R"("id":5,)", R"("z":{"q":1,"q":2},"id":5,)")},
        {"doubled variant", with(R"({"Trade":)", R"({"Trade":0,"Trade":)")},
        // Integers out of range or not whole.
        {"id past 2^64 - 1", with(R"("id":5)", R"("id":18446744073709551616)")},
        {"id past 2^64 as a float", with(R"("id":5)", R"("id":1.8446744073709552e19)")},
        {"negative id", with(R"("id":5)", R"("id":-1)")},
        {"colour byte 256", with(R"("r":1)", R"("r":256)")},
        {"negative colour byte", with(R"("a":4)", R"("a":-0.5)")},
        {"number past 2^32 - 1", with(R"("number":3)", R"("number":4294967296)")},
        {"series past 2^32 - 1 as a float", with(R"("series":2)", R"("series":4.294967296e9)")},
        {"1.5 as an id", with(R"("id":5)", R"("id":1.5)")},
        {"1.5 as a colour byte", with(R"("g":2)", R"("g":1.5)")},
        {"1.5 as a stamp number", with(R"("number":3)", R"("number":1.5)")},
        {"1.5 as a series", with(R"("series":2)", R"("series":1.5)")},
        // Values of the wrong type.
        {"null for a number", with(R"("width":200.0)", R"("width":null)")},
        {"null for a coordinate", with(R"("x":1.0)", R"("x":null)")},
        {"null for an integer", with(R"("series":2)", R"("series":null)")},
        {"a number as a string", with(R"("height":100.0)", R"("height":"100")")},
        {"a boolean for a number", with(R"("px":22.0)", R"("px":true)")},
        {"a number for the name", with(R"("name":"Modelo 1")", R"("name":1)")},
        {"items not an array", with(R"("items":[)", R"("items":{"a":)")},
        {"points not an array", with(R"("points":[)", R"("points":{"a":)")},
        {"a point as a number", with(R"({"x":3.0,"y":4.0})", "7")},
        // Keys missing.
        {"no height", with(R"("height":100.0,)", "")},
        {"no items", with(R"(,"items":[)", R"(,"itens":[)")},
        {"no alpha", with(R"(,"a":4)", "")},
        {"no y in a point", with(R"(,"y":2.0)", "")},
        {"no series", with(R"(,"series":2)", "")},
        {"no half", with(R"(,"half":[16.0,16.0])", "")},
        // Arrays of the wrong length.
        {"a point of three values", with(R"({"x":1.0,"y":2.0})", "[1,2,3]")},
        {"a point of one value", with(R"({"x":1.0,"y":2.0})", "[1]")},
        {"the template array one short", R"([5,"Modelo 1",200.0,100.0])"},
        {"half of three numbers", with(R"("half":[16.0,16.0])", R"("half":[16.0,16.0,1])")},
        {"half as an object", with(R"("half":[16.0,16.0])", R"("half":{"x":16.0,"y":16.0})")},
        // Names and variants.
        {"unknown pen", with(R"("pen":"Pen")", R"("pen":"Brush")")},
        {"pen name in lower case", with(R"("pen":"Pen")", R"("pen":"pen")")},
        {"unknown stamp", with(R"("stamp":"Number")", R"("stamp":"Numero")")},
        {"unknown fill", with(R"({"Rect":"Solid"})", R"({"Rect":"Hatched"})")},
        {"filled shape without its fill", with(R"({"Rect":"Solid"})", R"("Rect")")},
        {"line with a fill", with(R"({"Rect":"Solid"})", R"({"Line":"Solid"})")},
        {"two shape variants", with(R"({"Rect":"Solid"})", R"({"Rect":"Solid","Ellipse":"Solid"})")},
        {"two kind variants", with(R"({"Trade":)", R"({"Candle":[1,1,1,1,1,1,1],"Trade":)")},
        {"no known kind", with(R"({"Trade":)", R"({"Comercio":)")},
        {"a kind as an array", with(R"({"Trade":{"tool":"Ray","start":{"x":1.0,"y":1.0},"end":{"x":2.0,"y":2.0}}})",
                                    R"(["Trade",["Ray",[1,1],[2,2]]])")},
        {"the candle tool in a trade", with(R"("tool":"Ray")", R"("tool":"Candle")")},
        // Numbers that no 32-bit float holds, and sizes past what a monitor shows.
        {"coordinate 1e39", with(R"("x":1.0)", R"("x":1e39)")},
        {"negative coordinate -1e39", with(R"("y":2.0)", R"("y":-1e39)")},
        {"template wider than any monitor", with(R"("width":200.0)", R"("width":16385)")},
        {"negative template height", with(R"("height":100.0)", R"("height":-1)")},
        {"stroke width past any monitor", with(R"("width":4.0)", R"("width":1e6)")},
        {"text px past the bound", with(R"("px":22.0)", R"("px":1025)")},
        {"stamp size past the bound", with(R"("size":32.0)", R"("size":1e30)")},
        // Not JSON, or not one object.
        {"empty text", ""},
        {"truncated", VALID.substr(0, VALID.size() - 1)},
        {"text after the object", VALID + "x"},
        {"two objects", VALID + VALID},
        {"a string", R"("Modelo")"},
        {"null", "null"},
        {"trailing comma", with(R"(16.0,16.0])", R"(16.0,16.0,])")},
        {"a comment", "/* modelo */" + VALID},
        {"NaN literal", with(R"("x":1.0)", R"("x":NaN)")},
        {"bytes that are not UTF-8 in a string", with(R"("oi")", "\"o\xFFi\"")},
        {"a lone surrogate escape", with(R"("oi")", R"("\ud800")")},
    };
    // EXPECT rather than ASSERT lets every case run, so one test run reports all accepted faults
    // at once.
    for (const Case& c : cases) {
        auto t = template_from_json(c.text);
        EXPECT_FALSE(t.has_value()) << c.what;
        if (!t) {
            // A refusal must also carry a reason; an empty error string fails the case.
            EXPECT_FALSE(t.error().empty()) << c.what;
        }
    }
}

TEST(TemplateReader, IntegerBoundsAreInclusive) {
    // 2^64 - 1 written out in full is the top of the id's range and must load, which shows the
    // bound is inclusive.
    auto id = template_from_json(with(R"("id":5)", R"("id":18446744073709551615)"));
    ASSERT_TRUE(id.has_value()) << id.error();
    EXPECT_EQ(id->id, std::numeric_limits<uint64_t>::max());

    // 1.8446744073709550e19 is the largest double below 2^64: whole and in range.
    auto id_float = template_from_json(with(R"("id":5)", R"("id":1.844674407370955e19)"));
    // The float form must also be whole and at most 2^64 - 1. This double is 18446744073709549568,
    // which is 2^64 - 2048.
    ASSERT_TRUE(id_float.has_value()) << id_float.error();
    EXPECT_EQ(id_float->id, 18446744073709549568u);

    // The inner with() first turns "number" into 4.294967295e9. The outer with() then edits that
    // result for "series", so both counters sit at 2^32 - 1 in one file, one as an exponent and
    // one as an integer.
    auto counters = template_from_json(
        with(R"("series":2)", R"("series":4294967295)", with(R"("number":3)", R"("number":4.294967295e9)")));
    ASSERT_TRUE(counters.has_value()) << counters.error();
    // items[3] is the stamp and items[5] the candle, following valid_template()'s order.
    EXPECT_EQ(std::get<Stamp>(counters->items[3].kind).number, 4294967295u);
    EXPECT_EQ(std::get<Candle>(counters->items[5].kind).series, 4294967295u);

    // -0 and -0.0 count as whole and in range for a colour byte and read as 0. 255.0 reads as 255,
    // the top of the byte range.
    auto colour = template_from_json(with(R"("r":1,"g":2,"b":3,"a":4)", R"("r":255,"g":-0,"b":-0.0,"a":255.0)"));
    ASSERT_TRUE(colour.has_value()) << colour.error();
    EXPECT_EQ(colour->items[0].color, (Rgba{255, 0, 0, 255}));
}

TEST(TemplateReader, FloatsAreRoundedOnceTo32Bits) {
    // The largest float reads back; a value too small for a float becomes zero; digits past
    // a float's precision round to the nearest float, not through a double first.
    auto t = template_from_json(with(R"("x":1.0,"y":2.0)", R"("x":3.4028235e38,"y":1e-50)"));
    ASSERT_TRUE(t.has_value()) << t.error();
    // items[0] is the stroke, and its first point holds the x and y that were replaced.
    const Point p = std::get<Stroke>(t->items[0].kind).points[0];
    EXPECT_EQ(p.x, std::numeric_limits<float>::max());
    EXPECT_EQ(p.y, 0.0f);

    // 1.00000005960464477539062500000000001 lies just above the midpoint between 1 and the
    // next float: read directly it rounds up; through a double it would land on the
    // midpoint and round to even (down to 1).
    auto near_tie = template_from_json(with(R"("x":1.0)", R"("x":1.00000005960464477539062500000000001)"));
    // If the decimal were read through a double first, it would land on the midpoint and round
    // down to 1.0f, and this check would fail.
    ASSERT_TRUE(near_tie.has_value()) << near_tie.error();
    EXPECT_EQ(std::get<Stroke>(near_tie->items[0].kind).points[0].x, std::nextafter(1.0f, 2.0f));

    // The same at the top: 2^128 - 2^103 is the midpoint past the largest float, where
    // rounding overflows. One less reads as the largest float; the midpoint itself is refused.
    auto below_edge = template_from_json(with(R"("x":1.0)", R"("x":340282356779733661637539395458142568447)"));
    // A value one below the overflow midpoint still rounds down to the largest float instead of
    // being refused as too large.
    ASSERT_TRUE(below_edge.has_value()) << below_edge.error();
    EXPECT_EQ(std::get<Stroke>(below_edge->items[0].kind).points[0].x, std::numeric_limits<float>::max());
    // The refusal is checked with a minus sign, so the same edge applies to negative values.
    EXPECT_FALSE(template_from_json(with(R"("x":1.0)", R"("x":-340282356779733661637539395458142568448)")));
}

TEST(TemplateReader, SizesUpToTheBoundsLoad) {
    // 16384 is the extent bound (see the EXPECT below). The refusal cases use 16385, so this shows
    // the bound itself is accepted.
    std::string text = with(R"("width":200.0)", R"("width":16384)");
    // Each with() call edits the text returned by the one before it, so all three bounds end up in
    // one file.
    text = with(R"("px":22.0)", R"("px":1024)", text);
    text = with(R"("size":32.0)", R"("size":1024.0)", text);
    auto t = template_from_json(text);
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(t->width, MAX_TEMPLATE_EXTENT);
    EXPECT_EQ(std::get<Text>(t->items[2].kind).px, MAX_TEMPLATE_TEXT_PX);
    EXPECT_EQ(std::get<Stamp>(t->items[3].kind).size, MAX_TEMPLATE_STAMP_SIZE);
}

TEST(TemplateReader, TheReasonSaysWhereAndWhat) {
    // The y of the stroke's second point becomes null.
    auto t = template_from_json(with(R"({"x":3.0,"y":4.0})", R"({"x":3.0,"y":null})"));
    ASSERT_FALSE(t.has_value());
    // The reason is the path built from keys and array indexes down to the bad value, then what
    // was expected and what came instead.
    EXPECT_EQ(t.error(), "items[0].kind.Stroke.points[1].y: esperado um número, veio null");

    auto missing = template_from_json(with(R"("height":100.0,)", ""));
    ASSERT_FALSE(missing.has_value());
    // For a key missing at the top level, the message is only the key, with no path in front of
    // it.
    EXPECT_EQ(missing.error(), "falta a chave \"height\"");

    // The second id differs (6), so the refusal comes from the doubling itself, not from a clash
    // of values.
    auto doubled = template_from_json(with(R"("id":5,)", R"("id":5,"id":6,)"));
    ASSERT_FALSE(doubled.has_value());
    EXPECT_EQ(doubled.error(), "chave \"id\" repetida");
}

// An object with many keys, one of them doubled far apart, is still refused.
TEST(TemplateReader, FindsADoubledKeyAmongMany) {
    // Builds 500 distinct keys, "k0":0 through "k499":499, each followed by a comma, to put in
    // front of "id".
    std::string keys;
    for (int i = 0; i < 500; ++i) keys += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // Control case: the same 500 keys with no doubling load, so the refusal on the next line comes
    // only from the repeated k3.
    EXPECT_TRUE(template_from_json(with(R"("id":5,)", keys + R"("id":5,)")).has_value());
    // The second k3 comes after all 500 keys, far from the first.
    EXPECT_FALSE(template_from_json(with(R"("id":5,)", keys + R"("k3":0,"id":5,)")).has_value());
}

// Deep nesting inside an ignored key neither overflows the stack nor is taken as data.
TEST(TemplateReader, DeepNestingInAnUnknownKeyIsIgnored) {
    // 200000 levels of nesting; a reader that recursed once per level could run out of stack here.
    const size_t depth = 200000;
    std::string deep = std::string(depth, '[') + std::string(depth, ']');
    // The nested arrays are the value of the unknown key "deep", placed just before "id".
    auto t = template_from_json(with(R"("id":5,)", R"("deep":)" + deep + R"(,"id":5,)"));
    ASSERT_TRUE(t.has_value()) << t.error();
    // Full equality shows nothing from the ignored nesting leaked into the template.
    EXPECT_EQ(*t, valid_template());
}

// The fuzzer starts from these files; a seed that does not load would only teach it errors.
// Seeds named items-… are item lists, which the fuzzer also reads inside a template.
TEST(TemplateReader, EveryFuzzSeedLoads) {
    namespace fs = std::filesystem;
    // The seed directory is found from the source tree, not the working directory, so the test
    // does not depend on where it is run from.
    const fs::path seeds = fs::path(testing_support::source_dir()) / "tests/fuzz/template_reader";
    size_t count = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(seeds)) {
        // Binary mode keeps the seed's bytes exactly as stored, with no line-ending translation.
        std::ifstream in(e.path(), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // An items- seed holds only the contents of an items array. It is wrapped in a minimal
        // template so the same reader call can load it.
        if (e.path().filename().string().starts_with("items-")) {
            text = R"({"id":1,"name":"M","width":10,"height":10,"items":[)" + text + "]}";
        }
        auto t = template_from_json(text);
        // t.error() is read only when there is no value, and the path says which seed failed.
        EXPECT_TRUE(t.has_value()) << e.path() << ": " << (t ? "" : t.error());
        ++count;
    }
    // At least one seed must exist; an empty directory would otherwise let the loop pass with
    // nothing checked.
    EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace model
