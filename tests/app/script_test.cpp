// The scripted-input language of lousaviva-sim.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/headless/script.h"
#include "platform/headless/simulator.h"
#include "render/png/png.h"
#include "render/raster/raster.h"
#include "support/test_support.h"

namespace {

struct Run {
    int status;
    std::string out, err;
};

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Run run(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out, err;
    platform::ScriptOptions options{.fonts_folder = testing_support::font_dir(), .http_client = {}, .observe = {}};
    int status = platform::run_script(in, out, err, options);
    return {status, out.str(), err.str()};
}

TEST(Script, DrawsAStrokeAndReportsTheState) {
    auto r = run(
        "# draw one stroke, then undo it\n"
        "hotkey 1\n"
        "press canvas 100 100\n"
        "move canvas 150 120   # a comment after an event\n"
        "release canvas 200 180\n"
        "state\n"
        "hotkey 3\n"
        "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first,
              "tool=Draw annotations=1 undo=1 redo=0 panel=none toast=none toolbar=16,185,44,710 timers=none "
              "hotkeys=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,100,101 ink=#FF2DA6FF board=none "
              "panel_size=0x0 title=\"\" hovered=\"\" replay=none templates=0 observing=0 observed=0 ai=off "
              "account=signed_out "
              "opened=none");
    EXPECT_NE(second.find("annotations=0 undo=0 redo=1"), std::string::npos) << second;
}

TEST(Script, MonitorScalesTheToolbarAndMustComeFirst) {
    auto r = run("monitor 1280 720 144\nstate\nmonitor 800 600 96\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("toolbar=24,"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("line 3: monitor must come before the first event"), std::string::npos) << r.err;
}

TEST(Script, TimersToastsAndPanelsShowInTheState) {
    auto r = run(
        "hotkey 12\n"
        "state\n"
        "advance 3100\n"
        "hotkey 11\n"
        "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("toast=\"Gap armado: o próximo candle abre onde você clicar\""), std::string::npos);
    EXPECT_NE(r.out.find("timers=2 "), std::string::npos);
    EXPECT_NE(r.out.find("panel=shortcuts toast=none"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("panel_size=790x544 title=\"Atalhos\""), std::string::npos) << r.out;
}

TEST(Script, FlyoutTitleHoverAndColours) {
    auto r = run(
        "press toolbar 22 121\n"   // Desenhar
        "release toolbar 22 121\n"
        "move panel 114 204\n"     // shapes: second row, third column
        "state\n"
        "press toolbar 22 451\n"   // Fundo
        "release toolbar 22 451\n"
        "press panel 114 46\n"     // the black board
        "release panel 114 46\n"
        "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("panel_size=186x270 title=\"Desenhar\" hovered=\"Elipse translúcida\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("ink=#FF2DA6FF board=#000000 panel_size=0x0 title=\"\""), std::string::npos) << r.out;
}

TEST(Script, SnapshotsWriteShownSurfacesAndSayWhenHidden) {
    auto dir = testing_support::temp_dir("sim_snapshots");
    auto toolbar = dir + "/toolbar.png";
    auto panel = dir + "/panel.png";
    auto r = run("snapshot toolbar " + toolbar + "\nsnapshot panel " + panel + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(toolbar));
    EXPECT_FALSE(std::filesystem::exists(panel));
    EXPECT_NE(r.out.find("panel is hidden: nothing written"), std::string::npos) << r.out;

    // The file holds the toolbar as the core last presented it, byte for byte the PNG of
    // those pixels: not another surface, not a blank buffer.
    platform::Simulator sim({{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0f}, testing_support::font_dir());
    sim.start();
    const auto& pixels = sim.shell().surface(platform::SurfaceId::Toolbar).pixels;
    ASSERT_EQ(pixels.width(), 44);
    ASSERT_EQ(pixels.height(), 710);
    EXPECT_EQ(read_bytes(toolbar), render::encode_png(pixels.view()));
}

// A picture is the screen as seen: the backdrop, then the canvas, the toolbar and an open
// flyout where each was shown, cut to the asked rectangle; a bad area is refused.
TEST(Script, PictureStacksTheShownSurfacesAndCutsTheArea) {
    auto dir = testing_support::temp_dir("sim_picture");
    auto file = dir + "/bar.png";
    const std::string steps = "press toolbar 22 91\nrelease toolbar 22 91\n";  // the Text flyout
    auto r = run(steps + "picture " + file + " 6 300 300 200\npicture " + dir + "/none.png 0 0 0 10\n" +
                 "picture " + dir + "/dark.png 6 300 300 200 1E222D\npicture " + dir + "/bad.png 0 0 9 9 12345G\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 4: bad picture area"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 6: bad backdrop colour"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/bad.png"));

    platform::Simulator sim({{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0f}, testing_support::font_dir());
    sim.start();
    sim.click(platform::SurfaceId::Toolbar, 22, 91);
    EXPECT_FALSE(sim.shell().surface(platform::SurfaceId::Bubble).state.shown);
    for (auto [path, backdrop] : {std::pair{file, base::Rgba{217, 220, 225, 255}},
                                  std::pair{dir + "/dark.png", base::Rgba{0x1E, 0x22, 0x2D, 255}}}) {
        render::Pixmap expected(300, 200);
        expected.fill(render::premultiply(backdrop));
        for (auto id : {platform::SurfaceId::Canvas, platform::SurfaceId::Toolbar, platform::SurfaceId::Panel}) {
            const auto& surface = sim.shell().surface(id);
            ASSERT_TRUE(surface.state.shown);
            render::draw_pixmap(expected.view(), surface.pixels.view(), surface.state.shown_rect.x - 6,
                                surface.state.shown_rect.y - 300);
        }
        EXPECT_EQ(read_bytes(path), render::encode_png(expected.view())) << path;
    }
}

// Regression: a snapshot that could not be written was a note on standard output with no
// line number, and the script still succeeded.
TEST(Script, SnapshotThatCannotBeWrittenIsAnError) {
    auto dir = testing_support::temp_dir("sim_snapshots_fail");
    auto r = run("snapshot toolbar " + dir + "/no/such/folder/toolbar.png\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 1: cannot write "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("cannot write"), std::string::npos) << r.out;
}

// Regression: nan and inf coordinates, hotkeys that do not exist, hexadecimal or huge
// numbers and a clock step that overflowed all ran (or half ran). Each is refused with its
// line number and leaves the program as it was.
TEST(Script, NumbersOutsideTheirRangeAreRefusedAndChangeNothing) {
    const char* bad[] = {
        "press canvas nan 10",     "move canvas 10 inf",          "release canvas -inf 5",
        "press canvas 1e300 5",    "press canvas 100001 5",       "wheel canvas 1 1 99999999",
        "hotkey 999",              "hotkey -5",                   "hotkey 0",
        "hotkey 0x3",              "advance 9223372036854775807", "advance 0x10",
        "advance -1",              "advance 86400001",            "char 0x10000",
        "monitor 100000 100 96",   "monitor 800 600 10000",       "monitor 800 600 0",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        // Draw tool, a refused line, then the state: only the tool change shows, no stroke,
        // no undo step and no timer left behind by a half-run event.
        bool monitor = std::string_view(line).starts_with("monitor");
        auto r = run(std::string(line) + "\nhotkey 1\nstate\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("line 1: "), std::string::npos) << r.err;
        if (!monitor) {
            EXPECT_NE(r.out.find("tool=Draw annotations=0 undo=0 redo=0 panel=none toast=none"), std::string::npos)
                << r.out;
        }
    }
    // The largest accepted values still run.
    auto ok = run("monitor 8192 4320 960\nadvance 86400000\nhotkey 101\nchar 0xFFFF\nwheel canvas 1 1 -12000\n"
                  "move canvas -100000 100000\nstate\n");
    EXPECT_EQ(ok.status, 0) << ok.err;
}

// A press, moves and a release with nan in the middle: the stroke is refused as a whole
// and the next one still draws.
TEST(Script, ARefusedMoveDoesNotCommitAnInvisibleStroke) {
    auto r = run("hotkey 1\npress canvas 100 100\nmove canvas nan nan\nrelease canvas 200 200\nstate\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 3: bad coordinates"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("annotations=1 undo=1"), std::string::npos) << r.out;
}

TEST(Script, BadLinesAreReportedWithTheirNumbersAndTheRestStillRuns) {
    auto r = run(
        "fly canvas 1 2\n"
        "press nowhere 1 2\n"
        "press canvas x 2\n"
        "press canvas 1 2 alt\n"
        "char 70000\n"
        "wait soon\n"
        "\n"
        "hotkey 1\n"
        "state\n");
    EXPECT_EQ(r.status, 1);
    for (const char* expect : {"line 1: unknown command fly", "line 2: unknown surface nowhere",
                               "line 3: bad coordinates", "line 4: unknown modifier alt", "line 5: char UNIT",
                               "line 6: wait MS"})
        EXPECT_NE(r.err.find(expect), std::string::npos) << expect << "\n" << r.err;
    EXPECT_NE(r.out.find("tool=Draw"), std::string::npos);
}

TEST(Script, TypeSendsEveryUnitOfTheRestOfTheLine) {
    // Every UTF-16 unit of the rest of the line reaches the canvas as one character, in
    // order: accents, a surrogate pair for the emoji, the '#' and what follows it.
    std::istringstream in("type olá 😀 # não\n");
    std::ostringstream out, err;
    std::u16string typed;
    platform::ScriptOptions options{.fonts_folder = testing_support::font_dir(),
                                    .http_client = {},
                                    .observe = [&](const platform::Event& e) {
                                        if (e.kind != platform::EventKind::Char) return;
                                        EXPECT_EQ(e.surface, platform::SurfaceId::Canvas);
                                        typed += e.unit;
                                    }};
    EXPECT_EQ(platform::run_script(in, out, err, options), 0) << err.str();
    EXPECT_EQ(typed, u"olá 😀 # não");
}

}  // namespace

namespace {

// A script of tools/sim/examples with its pictures written to `pictures` instead of /tmp.
std::string example(const std::string& name, const std::string& pictures) {
    std::ifstream in(std::filesystem::path(testing_support::source_dir()) / "tools/sim/examples" / name);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t at = 0; (at = text.find("/tmp/", at)) != std::string::npos;) {
        text.replace(at, 5, pictures + "/");
        at += pictures.size() + 1;
    }
    return text;
}

// The Replay of 10/11/2026 opened through the calendar, two orders and a target.
TEST(Script, OrdersAndThePositionInTheState) {
    auto r = run(
        "order buy\n"
        "press toolbar 22 241\n"
        "release toolbar 22 241\n"
        "move panel 86 121\n"
        "release panel 86 121\n"
        "press canvas 400 200\n"
        "release canvas 1400 800\n"
        "state\n"
        "order flatten\n"
        "order buy\n"
        "order buy\n"
        "order target 999995\n"
        "order stop 5\n"
        "state\n"
        "order sell\n"
        "order sell\n"
        "state\n"
        "order stop\n"
        "order hold\n");
    EXPECT_EQ(r.status, 1);
    // The bad lines are the last two; every other one ran.
    EXPECT_EQ(r.err.find("line 18: "), 0u) << r.err;
    EXPECT_NE(r.err.find("line 19: "), std::string::npos) << r.err;
    std::istringstream lines(r.out);
    std::string opened, held, closed;
    std::getline(lines, opened);
    std::getline(lines, held);
    std::getline(lines, closed);
    EXPECT_NE(opened.find(" position=flat realized=0 trades=0 fills=0"), std::string::npos) << opened;
    // Two contracts at one price average to it; the levels are plain decimals with a dot.
    EXPECT_NE(held.find(" position=long 2@"), std::string::npos) << held;
    EXPECT_NE(held.find(" stop=5 target=999995 realized=0 trades=0 fills=2"), std::string::npos) << held;
    EXPECT_NE(closed.find(" position=flat realized=0 trades=2 fills=4"), std::string::npos) << closed;
}

}  // namespace

// The two template examples, as lousaviva-sim runs them one after the other on one data
// folder: the first run cuts and writes the file, the second reads it at start, shows the
// thumbnail and pastes it.
TEST(Script, ATemplateCutInOneRunIsPastedInTheNext) {
    const std::string data = testing_support::temp_dir("script-data");
    const std::string pictures = testing_support::temp_dir("script-pictures");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto cut = run(example("templates_cut.txt", pictures));
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.out.find("tool=TemplateCut annotations=2"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("toast=\"Modelo salvo (2 itens) — veja em Modelos\""), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("templates=1"), std::string::npos) << cut.out;
    auto files = std::filesystem::directory_iterator(std::filesystem::path(data) / "Lousaviva" / "modelos");
    EXPECT_EQ(std::distance(files, std::filesystem::directory_iterator()), 1);

    auto paste = run(example("templates_paste.txt", pictures));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(paste.status, 0) << paste.err;
    std::istringstream lines(paste.out);
    std::vector<std::string> states;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("tool=")) states.push_back(line);
    ASSERT_EQ(states.size(), 3u) << paste.out;
    EXPECT_NE(states[0].find("annotations=0"), std::string::npos) << states[0];
    EXPECT_NE(states[0].find("templates=1"), std::string::npos) << states[0];
    EXPECT_NE(states[1].find("hovered=\"Colar este Modelo\""), std::string::npos) << states[1];
    EXPECT_NE(states[2].find("tool=Select annotations=2 undo=1"), std::string::npos) << states[2];
}

// open-candles reads a file as the open-file dialog would hand it over: a charting-site
// export of the mini-dollar in half points, named as the site names it, opens as WDO1! at
// R$ 10 a point, and the buy's message keeps the half point.
TEST(Script, OpenCandlesReadsAChartingSiteFileInHalfPoints) {
    const std::string data = testing_support::temp_dir("script-candles");
    const std::string path = data + "/BMFBOVESPA_WDO1!, 1.csv";
    {
        std::ofstream file(path, std::ios::binary);
        file << "time,open,high,low,close,Volume";
        for (int m = 0; m < 90; ++m) {
            char row[96];
            std::snprintf(row, sizeof row, "\n2026-03-05T%02d:%02d:00-03:00,5842.5,5843,5842,5842.5,10", 9 + m / 60, m % 60);
            file << row;
        }
    }
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto r = run("open-candles " + path + "\npress canvas 400 200\nrelease canvas 1400 800\norder buy\nstate\n");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" toast=\"Compra 1 @ 5.842,5\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" symbol=WDO1! base=1 decimals=1 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" point_value=10,00 "), std::string::npos) << r.out;
}
