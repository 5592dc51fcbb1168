// The templates folder's rules: which names load, the file of an id, the id a new template
// takes when its own is in use, and the order of the loaded list.

#include <gtest/gtest.h>

#include <limits>

#include "app/templates/template_files.h"

namespace app {
namespace {

constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();

TEST(TemplateFiles, OnlyLowerCaseJsonNamesLoad) {
    struct Case {
        const char* name;
        bool loads;
    };
    const Case cases[] = {
        {"1733000000123.json", true},
        {"abc.json", true},  // a name that is not the id still loads
        {"..json", true},
        {"a.b.json", true},
        {"modelo.JSON", false},
        {"modelo.Json", false},
        {".json", false},  // only an extension: no extension at all
        {"json", false},
        {"5.json.tmp", false},         // an interrupted write (Windows)
        {"5.json.tmp-a1B2c3", false},  // an interrupted write (POSIX)
        {"5.jsonl", false},
        {"5.json ", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_template_file_name(c.name), c.loads) << '"' << c.name << '"';
}

TEST(TemplateFiles, FileNameIsTheIdInDecimal) {
    EXPECT_EQ(template_file_name(0), "0.json");
    EXPECT_EQ(template_file_name(1733000000123), "1733000000123.json");
    EXPECT_EQ(template_file_name(MAX), "18446744073709551615.json");
    EXPECT_TRUE(is_template_file_name(template_file_name(5)));
}

TEST(TemplateFiles, NextFreeIdStepsOverTakenIdsAndNeverWraps) {
    struct Case {
        const char* what;
        std::vector<uint64_t> taken;
        uint64_t wanted;
        std::optional<uint64_t> id;
    };
    const Case cases[] = {
        {"free", {4, 6}, 5, 5},
        {"empty list", {}, 7, 7},
        {"taken once", {5}, 5, 6},
        {"a run of taken ids, unsorted and repeated", {7, 5, 6, 6, 9, 5}, 5, 8},
        {"smaller ids do not matter", {1, 2, 3, 5}, 5, 6},
        {"the largest id free", {MAX - 1}, MAX, MAX},
        {"the largest id taken, the one below free", {MAX}, MAX - 1, MAX - 1},
        {"steps up to the largest id", {MAX - 2, MAX - 1}, MAX - 2, MAX},
        {"every id up to the largest taken", {MAX - 1, MAX}, MAX - 1, std::nullopt},
        {"the largest id taken, none above", {MAX}, MAX, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(next_free_id(c.taken, c.wanted), c.id) << c.what;
}

TEST(TemplateFiles, NewestFirstKeepsTheListingOrderOfEqualIds) {
    const std::vector<uint64_t> ids{5, 9, 5, 1, 9, MAX, 0};
    EXPECT_EQ(newest_first_order(ids), (std::vector<size_t>{5, 1, 4, 0, 2, 3, 6}));

    // As the folder listed them: a.json, b.json, c.json (the same id as a.json), d.json.
    const std::pair<const char*, uint64_t> files[] = {{"a", 3}, {"b", 7}, {"c", 3}, {"d", 8}};
    std::vector<model::Template> loaded;
    for (auto [name, id] : files) {
        model::Template t;
        t.id = id;
        t.name = name;
        loaded.push_back(t);
    }
    sort_newest_first(loaded);
    std::vector<std::string> names;
    for (const model::Template& t : loaded) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"d", "b", "a", "c"}));
}

}  // namespace
}  // namespace app
