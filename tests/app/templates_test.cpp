// Templates driven through the headless program with the real file service in a data
// folder of its own: cutting with the region tool and from a candle block, the files it
// writes, loading them at the next start, choosing and pasting, deleting with two clicks,
// the paste preview, the thumbnails and the Templates button.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/frame.h"
#include "app/paint.h"
#include "app/panels/items.h"
#include "app/panels/panels.h"
#include "app/replay/replay.h"
#include "app/replay/session.h"
#include "app/templates/template_files.h"
#include "app/templates/templates.h"
#include "fixture.h"
#include "model/template_json.h"
#include "ui/calendar.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using app::ToolMode;
using model::Template;
using ui::FlyoutItem;
using ui::FlyoutItemKind;

constexpr uint64_t T0 = 1733000000000;  // the pinned wall clock
const base::Rgba RED{220, 30, 30, 255};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Whether the canvas on screen is the very frame a whole repaint gives now.
bool shows_whole_repaint(Program& p) {
    app::CanvasCache fresh;
    render::Pixmap want(p.app().monitor.width, p.app().monitor.height);
    app::paint_canvas(fresh, app::canvas_paint_inputs(p.app()), want.view());
    const render::Pixmap& shown = p.shell().surface(SurfaceId::Canvas).pixels;
    if (shown.width() != want.width() || shown.height() != want.height()) return false;
    for (int32_t y = 0; y < want.height(); ++y)
        for (int32_t x = 0; x < want.width(); ++x)
            if (shown.at(x, y) != want.at(x, y)) return false;
    return true;
}

model::Shape rect_shape(float x, float y, float w, float h) {
    return {model::ShapeKind(model::ShapeForm::Rect, model::Fill::Solid), {x, y}, {x + w, y + h}};
}

class Templates : public Core {
public:
    Templates() { shell().set_wall_clock_ms(T0); }

    fs::path folder() const { return fs::path(data_home) / "Lousaviva" / "modelos"; }
    app::TemplateState& state() { return app().templates; }
    model::AnnotationDocument& doc() { return app().document; }

    uint64_t add(model::AnnotationKind kind, float width = 2) { return model::add(doc(), std::move(kind), RED, width); }

    void cut_tool() { app::select_tool(app(), ToolMode::TemplateCut); }
    void drag(base::Point from, base::Point to) {
        sim.pointer(SurfaceId::Canvas, PointerPhase::Press, from.x, from.y);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, (from.x + to.x) / 2, (from.y + to.y) / 2);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, to.x, to.y);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Release, to.x, to.y);
    }
    // A cut with the region tool, then a frame so its file is written.
    void cut(base::Point from, base::Point to) {
        cut_tool();
        drag(from, to);
    }
    void run(const FlyoutItem& item) {
        app::run_item(app(), item);
        app::sync_frame(app(), shell());
    }
    void pick(uint64_t id) { run(FlyoutItem::template_item(FlyoutItemKind::TemplateThumb, id)); }
    void cross(uint64_t id) { run(FlyoutItem::template_item(FlyoutItemKind::TemplateDelete, id)); }
    void canvas_click(float x, float y) { sim.click(SurfaceId::Canvas, x, y); }
    std::string toast() { return app().toast ? app().toast->text : std::string(); }
    std::vector<std::string> files() {
        std::vector<std::string> names;
        if (fs::exists(folder()))
            for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// ---- cutting ----

TEST_F(Templates, DragsInEitherDirectionCutTheSameAreaAndLeaveTheDrawings) {
    add(rect_shape(200, 200, 40, 30));
    add(model::Stroke{model::PenKind::Pen, {{300, 260}, {330, 280}}}, 4);
    const auto before = doc().annotations;
    const size_t steps = doc().undo.size();
    cut({150, 150}, {450, 350});
    cut({450, 350}, {150, 150});
    ASSERT_EQ(state().list.size(), 2u);
    const Template& forward = state().list[1];
    const Template& backward = state().list[0];
    EXPECT_EQ(forward.width, 300);
    EXPECT_EQ(forward.height, 200);
    EXPECT_EQ(forward.items, backward.items);
    EXPECT_EQ(forward.width, backward.width);
    EXPECT_EQ(forward.height, backward.height);
    // The copies are relative to the area's top-left; the drawings stay where they were.
    ASSERT_EQ(forward.items.size(), 2u);
    EXPECT_EQ(std::get<model::Shape>(forward.items[0].kind).start, (base::Point{50, 50}));
    EXPECT_EQ(forward.items[0].color, RED);
    EXPECT_EQ(forward.items[1].width, 4);
    EXPECT_EQ(doc().annotations, before);
    EXPECT_EQ(doc().undo.size(), steps);
    EXPECT_EQ(app().settings.tool, ToolMode::TemplateCut);  // the next drag cuts another
    EXPECT_EQ(toast(), "Modelo salvo (2 itens) — veja em Modelos");
}

// A Replay day chosen and then abandoned (Escape, another tool) kept waiting for its chart
// area, and a later "Recortar novo Modelo" drag opened the Replay instead of cutting.
TEST_F(Templates, AnAbandonedReplayDayChoiceTakesOverTheTemplateCut) {
    add(rect_shape(200, 200, 40, 30));
    const FlyoutItem new_template = FlyoutItem::plain(FlyoutItemKind::NewTemplate);
    struct Case {
        const char* name;
        void (*abandon)(Templates&);
    };
    const Case cases[] = {
        {"Escape", [](Templates& t) { t.sim.hotkey(100); }},
        {"another tool", [](Templates& t) { app::select_tool(t.app(), ToolMode::Draw); }},
        {"a new cut at once", [](Templates&) {}},
    };
    size_t cuts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::choose_replay_day(app(), ui::day_from_date(2026, 3, 5));
        ASSERT_TRUE(app::region_for_replay(app()));
        c.abandon(*this);
        run(new_template);
        EXPECT_FALSE(app::region_for_replay(app()));
        drag({150, 150}, {450, 350});
        EXPECT_FALSE(app().replay.open) << "the drag opened the Replay";
        EXPECT_EQ(state().list.size(), ++cuts);
    }
    // The chart waiting for a new area, then Escape: the next cut leaves the chart alone.
    app::choose_replay_day(app(), ui::day_from_date(2026, 3, 5));
    drag({600, 150}, {1400, 700});
    ASSERT_TRUE(app().replay.open);
    const base::RectF chart = app().replay.open->chart_rect;
    app::replay_command(app(), app::ReplayCommand::ChangeArea);
    sim.hotkey(100);
    run(new_template);
    drag({150, 150}, {450, 350});
    EXPECT_EQ(app().replay.open->chart_rect, chart);
    EXPECT_EQ(state().list.size(), ++cuts);
}

// The area holds centres on its left and top edges, not on its right and bottom edges; a
// long line through the area whose centre lies outside stays out.
TEST_F(Templates, AnAnnotationBelongsToTheAreaThatHoldsTheCentreOfItsBox) {
    struct Case {
        const char* what;
        model::AnnotationKind kind;
        bool in;
    };
    const Case cases[] = {
        {"centre on the left edge", rect_shape(90, 190, 20, 20), true},
        {"centre on the top edge", rect_shape(190, 90, 20, 20), true},
        {"centre on the right edge", rect_shape(290, 190, 20, 20), false},
        {"centre on the bottom edge", rect_shape(190, 290, 20, 20), false},
        {"inside", rect_shape(150, 150, 20, 20), true},
        {"a long line through it, centred outside",
         model::Shape{model::ShapeKind(model::ShapeForm::Line), {120, 150}, {900, 150}}, false},
    };
    const base::RectF area{100, 100, 200, 200};
    for (const Case& c : cases) {
        model::Annotation a{c.kind, 1, RED, 2};
        app().templates.list.clear();
        app::cut_template(app(), area, std::span<const model::Annotation>(&a, 1));
        EXPECT_EQ(state().list.size(), c.in ? 1u : 0u) << c.what;
        if (!c.in) {
            EXPECT_EQ(toast(), app::NOTHING_CUT_TEXT) << c.what;
        }
    }
}

TEST_F(Templates, AnAreaUnderTwelveTimesTheScaleCutsNothingAndSaysNothing) {
    add(rect_shape(100, 100, 4, 4));
    cut({95, 95}, {106.9f, 200});
    cut({95, 95}, {200, 106.9f});
    EXPECT_TRUE(state().list.empty());
    EXPECT_EQ(toast(), "");
    cut({95, 95}, {107, 107});
    EXPECT_EQ(state().list.size(), 1u);
    // An area with nothing in it says so and makes nothing.
    cut({500, 500}, {600, 600});
    EXPECT_EQ(state().list.size(), 1u);
    EXPECT_EQ(toast(), app::NOTHING_CUT_TEXT);
}

// Names count the templates in memory, so after deleting the middle one of three the next
// cut is again "Modelo 3"; ids (the time of the cut) tell them apart.
TEST_F(Templates, NamesCountTheListAndIdsNeverRepeatWithinOneMillisecond) {
    add(rect_shape(100, 100, 20, 20));
    for (int i = 0; i < 3; ++i) cut({50, 50}, {200, 200});
    ASSERT_EQ(state().list.size(), 3u);
    // The clock did not move: each cut took the next free id, and each has its file.
    EXPECT_EQ(state().list[0].id, T0 + 2);
    EXPECT_EQ(state().list[1].id, T0 + 1);
    EXPECT_EQ(state().list[2].id, T0);
    EXPECT_EQ(files(), (std::vector<std::string>{"1733000000000.json", "1733000000001.json", "1733000000002.json"}));
    app::delete_template(app(), T0 + 1);
    app::sync_frame(app(), shell());
    cut({50, 50}, {200, 200});
    ASSERT_EQ(state().list.size(), 3u);
    EXPECT_EQ(state().list[0].name, "Modelo 3");
    EXPECT_EQ(state().list[1].name, "Modelo 3");
    EXPECT_EQ(state().list[0].id, T0 + 1);
}

// ---- files ----

// The folder is made by the first cut, and the file holds the template exactly as the
// writer makes it; the next start reads it back.
TEST_F(Templates, TheFirstCutMakesTheFolderAndTheNextStartReadsItBack) {
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_TRUE(state().list.empty());
    add(model::Text{{120, 130}, "Alvo\nsegunda", 24, 80});
    add(model::Candle{300, 200, 180, 260, 240, 16, 4});
    cut({100, 100}, {400, 300});
    ASSERT_EQ(files(), std::vector<std::string>{"1733000000000.json"});
    EXPECT_EQ(read_text(folder() / "1733000000000.json"), model::template_to_json(state().list[0]));

    Program again(full_hd(), data_home);
    ASSERT_EQ(again.app().templates.list.size(), 1u);
    EXPECT_EQ(again.app().templates.list[0], state().list[0]);
}

// What loads at start: ".json" exactly, in lower case; every key there; one file that
// cannot be read or parsed does not stop the rest. Largest id first.
TEST_F(Templates, StartReadsOnlyWholeTemplateFilesNewestFirst) {
    const Template t{5, "Modelo 1", 40, 30, {{RED, 2, rect_shape(1, 1, 10, 10)}}};
    const std::string text = model::template_to_json(t);
    std::string no_height = text;
    no_height.erase(no_height.find("\"height\":30.0,"), 14);
    std::string extra = text;
    extra.insert(1, "\"autor\":\"professor\",");
    std::string seven = text;
    seven.replace(seven.find("\"id\":5"), 6, "\"id\":7");
    const fs::path dir = fs::path(data_home) / "Lousaviva" / "modelos";
    write_text(dir / "5.json", text);
    write_text(dir / "modelo.JSON", seven);
    write_text(dir / ".json", seven);
    write_text(dir / "sem-altura.json", no_height);
    write_text(dir / "extra.json", extra);  // id 5 again, under another name
    write_text(dir / "quebrado.json", text.substr(0, text.size() / 2));
    write_text(dir / "8.json.tmp-x1Y2z3", seven);  // an interrupted write
    write_text(dir / "9.json", std::string(text).replace(text.find("\"id\":5"), 6, "\"id\":9"));

    Program p(full_hd(), data_home);
    const auto& list = p.app().templates.list;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, 9u);
    // Equal ids keep the order of the sorted listing: "5.json" before "extra.json".
    EXPECT_EQ(list[1], t);
    EXPECT_EQ(list[2], t);
    EXPECT_FALSE(p.app().toast);
}

// A file larger than the cap is skipped before it is read: the cap is on its size.
TEST_F(Templates, AnOversizedFileIsSkippedAtStart) {
    const Template t{5, "Modelo 1", 40, 30, {{RED, 2, rect_shape(1, 1, 10, 10)}}};
    write_text(folder() / "5.json", model::template_to_json(t));
    write_text(folder() / "6.json", model::template_to_json(Template{6, "Modelo 2", 40, 30, t.items}));
    fs::resize_file(folder() / "6.json", app::MAX_TEMPLATE_FILE_BYTES + 1);  // sparse
    Program p(full_hd(), data_home);
    ASSERT_EQ(p.app().templates.list.size(), 1u);
    EXPECT_EQ(p.app().templates.list[0].id, 5u);
}

// A write interrupted before its move leaves only the temporary file: it does not load,
// and the next save of the same id goes through.
TEST_F(Templates, AnInterruptedWriteNeitherLoadsNorBlocksTheNextSave) {
    write_text(folder() / "1733000000000.json.tmp", "{\"id\":1733000000000,\"na");
    write_text(folder() / "1733000000000.json.tmp-AbC123", "{\"id\":1733");
    Program p(full_hd(), data_home);
    EXPECT_TRUE(p.app().templates.list.empty());
    p.shell().set_wall_clock_ms(T0);
    model::add(p.app().document, rect_shape(100, 100, 20, 20), RED, 2);
    app::select_tool(p.app(), ToolMode::TemplateCut);
    p.sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 50, 50);
    p.sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 200, 200);
    ASSERT_EQ(p.app().templates.list.size(), 1u);
    EXPECT_EQ(read_text(folder() / "1733000000000.json"), model::template_to_json(p.app().templates.list[0]));
    EXPECT_EQ(p.app().toast->text, "Modelo salvo (1 itens) — veja em Modelos");
}

TEST_F(Templates, AFolderThatCannotBeMadeIsSaidAndTheTemplateStaysForThisRun) {
    write_text(folder(), "um arquivo no lugar da pasta");
    add(rect_shape(100, 100, 20, 20));
    cut({50, 50}, {200, 200});
    EXPECT_EQ(state().list.size(), 1u);
    EXPECT_TRUE(toast().starts_with("Modelos: ")) << toast();
    EXPECT_GT(toast().size(), std::string("Modelos: ").size());
    // Without a data folder at all the text names APPDATA.
    shell().set_environment("XDG_DATA_HOME", std::nullopt);
    shell().set_environment("HOME", std::nullopt);
    cut({50, 50}, {200, 200});
    EXPECT_EQ(toast(), "Modelos: APPDATA indisponível");
}

// ---- deleting ----

// A template read from a file not named after its id is deleted with that file too, so it
// does not come back at the next start; a file already gone is no error.
TEST_F(Templates, DeletingRemovesTheFileItWasReadFromAndNeverReturns) {
    const Template t{5, "Modelo 1", 40, 30, {{RED, 2, rect_shape(1, 1, 10, 10)}}};
    write_text(folder() / "abc.json", model::template_to_json(t));
    Program p(full_hd(), data_home);
    ASSERT_EQ(p.app().templates.list.size(), 1u);
    app::open_flyout(p.app(), app::FlyoutKind::Templates);
    const auto x = FlyoutItem::template_item(FlyoutItemKind::TemplateDelete, 5);
    app::run_item(p.app(), x);
    EXPECT_EQ(p.app().templates.pending_delete, 5u);
    EXPECT_EQ(ui::title_text(*p.app().flyout, 0, app::flyout_state(p.app()), std::nullopt).text,
              "Clique no × de novo para apagar");
    app::run_item(p.app(), x);
    app::sync_frame(p.app(), p.shell());
    EXPECT_TRUE(p.app().templates.list.empty());
    EXPECT_FALSE(fs::exists(folder() / "abc.json"));
    EXPECT_FALSE(p.app().toast);  // "5.json" never existed: nothing to say
    ASSERT_TRUE(p.app().flyout);  // rebuilt in place, without the thumbnail
    EXPECT_EQ(p.app().flyout->items.size(), 1u);

    Program again(full_hd(), data_home);
    EXPECT_TRUE(again.app().templates.list.empty());
}

// The pending deletion goes with a change of tool, a panel opening and a press on the
// canvas; deleting the chosen template puts the tool back to Mouse; a chosen template
// outlives a change of tool.
TEST_F(Templates, PendingDeletionAndTheChosenTemplateFollowTheirRules) {
    add(rect_shape(100, 100, 20, 20));
    cut({50, 50}, {200, 200});
    const uint64_t id = state().list[0].id;
    pick(id);
    EXPECT_EQ(app().settings.tool, ToolMode::TemplatePaste);
    app::select_tool(app(), ToolMode::Draw);
    EXPECT_EQ(state().armed, id);

    app::open_flyout(app(), app::FlyoutKind::Templates);
    cross(id);
    app::select_tool(app(), ToolMode::Select);
    EXPECT_FALSE(state().pending_delete);
    app::open_flyout(app(), app::FlyoutKind::Templates);
    cross(id);
    app::open_flyout(app(), app::FlyoutKind::Draw);
    EXPECT_FALSE(state().pending_delete);
    app::open_flyout(app(), app::FlyoutKind::Templates);
    cross(id);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 900, 900);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 900, 900);
    EXPECT_FALSE(state().pending_delete);

    pick(id);
    app::open_flyout(app(), app::FlyoutKind::Templates);
    cross(id);
    cross(id);
    EXPECT_FALSE(state().armed);
    EXPECT_EQ(app().settings.tool, ToolMode::Mouse);
    EXPECT_TRUE(files().empty());
}

// ---- pasting ----

TEST_F(Templates, PasteCentresTheAreaOnTheReleaseAsOneStepThenSelects) {
    add(rect_shape(200, 200, 40, 30));                                // centre 220, 215
    add(model::Stamp{model::StampKind::Number, {300, 250}, 30, 7, {15, 15}}, 0);
    cut({150, 150}, {450, 350});                                      // 300 × 200
    const uint64_t id = state().list[0].id;
    pick(id);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 1000, 600);
    EXPECT_EQ(doc().annotations.size(), 2u);  // a press does nothing
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 1000, 600);
    ASSERT_EQ(doc().annotations.size(), 4u);
    const auto& pasted = doc().annotations[2];
    // The area's top-left lands at (1000 - 150, 600 - 100).
    EXPECT_EQ(std::get<model::Shape>(pasted.kind).start, (base::Point{900, 550}));
    EXPECT_EQ(std::get<model::Stamp>(doc().annotations[3].kind).number, 7u);
    EXPECT_EQ(doc().annotations[3].id, pasted.id + 1);
    EXPECT_EQ(doc().next_id, pasted.id + 2);
    ASSERT_TRUE(std::holds_alternative<model::edit::AddedMany>(doc().undo.back()));
    EXPECT_EQ(app().settings.tool, ToolMode::Select);
    EXPECT_FALSE(state().armed);

    // A second paste needs the template chosen again.
    app::select_tool(app(), ToolMode::TemplatePaste);
    canvas_click(500, 500);
    EXPECT_EQ(doc().annotations.size(), 4u);
    pick(id);
    canvas_click(500, 500);
    EXPECT_EQ(doc().annotations.size(), 6u);
    app::undo(app());
    EXPECT_EQ(doc().annotations.size(), 4u);
}

// Series 7 and 9 pasted over drawings whose largest series is 3 become 4 and 5; two
// candles that shared a series still share one.
TEST_F(Templates, PastedCandlesStartBlocksAboveTheLargestSeries) {
    add(model::Candle{100, 500, 480, 520, 510, 16, 3});
    add(model::Candle{120, 500, 480, 520, 510, 16, 1});
    Template t{42, "Modelo 1", 100, 100, {}};
    for (uint32_t series : {7u, 9u, 7u})
        t.items.push_back({RED, 1.5f, model::Candle{50, 40, 30, 60, 50, 16, series}});
    state().list.push_back(t);
    pick(42);
    canvas_click(700, 300);
    ASSERT_EQ(doc().annotations.size(), 5u);
    EXPECT_EQ(std::get<model::Candle>(doc().annotations[2].kind).series, 4u);
    EXPECT_EQ(std::get<model::Candle>(doc().annotations[3].kind).series, 5u);
    EXPECT_EQ(std::get<model::Candle>(doc().annotations[4].kind).series, 4u);
    EXPECT_FLOAT_EQ(std::get<model::Candle>(doc().annotations[2].kind).x, 700);
}

// "Salvar como Modelo": the block's candles in their box grown by 8 × s on every side,
// pasted with that grown box centred on the click.
TEST_F(Templates, ASavedCandleBlockIsSixteenTimesTheScaleLargerAndCentredOnPaste) {
    add(model::Candle{400, 300, 280, 340, 320, 16, 2});
    add(model::Candle{420, 320, 300, 360, 310, 16, 2});
    add(rect_shape(405, 300, 10, 10));  // not a candle of the block: left out
    const base::RectF box = base::union_rect(model::bbox(doc().annotations[0]), model::bbox(doc().annotations[1]));
    app::open_flyout(app(), app::FlyoutKind::CandleBlock, 2);
    run(FlyoutItem::plain(FlyoutItemKind::SaveBlockAsTemplate));
    EXPECT_FALSE(app().flyout);
    ASSERT_EQ(state().list.size(), 1u);
    const Template& t = state().list[0];
    EXPECT_FLOAT_EQ(t.width, box.width + 16);
    EXPECT_FLOAT_EQ(t.height, box.height + 16);
    ASSERT_EQ(t.items.size(), 2u);
    pick(t.id);
    canvas_click(1000, 500);
    const base::RectF pasted =
        base::union_rect(model::bbox(doc().annotations[3]), model::bbox(doc().annotations[4]));
    EXPECT_NEAR(pasted.x + pasted.width / 2, 1000, 1e-3);
    EXPECT_NEAR(pasted.y + pasted.height / 2, 500, 1e-3);
}

// The preview is the template at half opacity centred on the pointer, gone once the
// pointer leaves; a move pushes only where the preview was and is.
TEST_F(Templates, ThePastePreviewFollowsThePointerAtHalfOpacity) {
    add(rect_shape(200, 200, 40, 40));
    cut({180, 180}, {260, 260});  // 80 × 80, the square fills its middle
    app::clear_all(app());
    pick(state().list[0].id);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 800, 500);
    const uint32_t centre = canvas_pixel(800, 500);
    EXPECT_NEAR(int(centre >> 24), 128, 3);  // a solid square at half opacity over alpha 1
    EXPECT_EQ(canvas_pixel(900, 500) >> 24, 1u);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 820, 500);
    const auto& canvas = shell().surface(SurfaceId::Canvas);
    ASSERT_TRUE(canvas.dirty.has_value());
    EXPECT_LE(canvas.dirty->x, 760);
    EXPECT_GE(canvas.dirty->right(), 860);
    EXPECT_LT(canvas.dirty->width * canvas.dirty->height, 150 * 100);
    EXPECT_EQ(canvas_pixel(800, 500) >> 24, uint32_t(centre >> 24));
    EXPECT_EQ(canvas_pixel(845, 500) >> 24, 1u);
    EXPECT_TRUE(shows_whole_repaint(*this));
    sim.leave(SurfaceId::Canvas);
    EXPECT_EQ(canvas_pixel(820, 500) >> 24, 1u);
}

// The dashed rectangle repaints only itself while it is dragged, and it lights the
// Templates button only while it is dragged out (or a template is being placed).
TEST_F(Templates, TheRegionRepaintsItsRectangleAndLightsTheButtonWhileDragged) {
    cut_tool();
    EXPECT_FALSE(app::templates_button_active(app()));
    sim.pointer(SurfaceId::Canvas, PointerPhase::Press, 300, 300);
    EXPECT_TRUE(app::templates_button_active(app()));
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 400, 380);
    const auto& canvas = shell().surface(SurfaceId::Canvas);
    ASSERT_TRUE(canvas.dirty.has_value());
    EXPECT_LE(canvas.dirty->x, 299);
    EXPECT_GE(canvas.dirty->right(), 401);
    EXPECT_LT(canvas.dirty->width * canvas.dirty->height, 120 * 100);
    EXPECT_NEAR(int(canvas_pixel(350, 340) >> 24), 27, 1);  // the white fill at alpha 26 over alpha 1
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 340, 320);  // shrinking leaves nothing behind
    EXPECT_TRUE(shows_whole_repaint(*this));
    sim.pointer(SurfaceId::Canvas, PointerPhase::Move, 400, 380);
    sim.pointer(SurfaceId::Canvas, PointerPhase::Release, 400, 380);
    EXPECT_FALSE(app::templates_button_active(app()));
    EXPECT_EQ(canvas_pixel(350, 340) >> 24, 1u);
}

// ---- thumbnails ----

TEST_F(Templates, ThumbnailsFitTheCellWithoutEverGrowingAndAreKept) {
    const Template small{1, "Modelo 1", 20, 10, {{RED, 0, rect_shape(0, 0, 20, 10)}}};
    const Template large{2, "Modelo 2", 760, 520, {{RED, 0, rect_shape(0, 0, 760, 520)}}};
    auto opaque_box = [](const render::Pixmap& p) {
        int32_t l = p.width(), t = p.height(), r = -1, b = -1;
        for (int32_t y = 0; y < p.height(); ++y)
            for (int32_t x = 0; x < p.width(); ++x)
                if ((p.at(x, y) >> 24) >= 128) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        return base::RectI{l, t, r - l + 1, b - t + 1};
    };
    const render::Pixmap a = app::template_thumbnail(small, 1, nullptr);
    EXPECT_EQ(a.width(), 76);
    EXPECT_EQ(a.height(), 52);
    EXPECT_EQ(opaque_box(a), (base::RectI{28, 21, 20, 10}));  // kept at its size, centred
    const render::Pixmap b = app::template_thumbnail(large, 1, nullptr);
    EXPECT_EQ(opaque_box(b), (base::RectI{0, 0, 76, 52}));  // scaled by 0.1 to fill it
    const render::Pixmap c = app::template_thumbnail(small, 1.5f, nullptr);
    EXPECT_EQ(c.width(), 114);
    EXPECT_EQ(c.height(), 78);

    state().list = {large, small};
    app::open_flyout(app(), app::FlyoutKind::Templates);
    app::sync_frame(app(), shell());
    ASSERT_EQ(state().thumbnails.size(), 2u);
    const uint32_t* kept = state().thumbnails.at(1).view().pixels;
    app().dirty.panel = true;
    app::sync_frame(app(), shell());
    EXPECT_EQ(state().thumbnails.at(1).view().pixels, kept);
    app::delete_template(app(), 1);
    EXPECT_FALSE(state().thumbnails.contains(1));
}

}  // namespace
}  // namespace apptest
