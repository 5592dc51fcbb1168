// The scripted-input language of lousaviva-sim.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/headless/script.h"
#include "support/test_support.h"

namespace {

struct Run {
    int status;
    std::string out, err;
};

Run run(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out, err;
    platform::ScriptOptions options{testing_support::font_dir(), {}};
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
              "hotkeys=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,100,101 ai=off account=signed_out opened=none");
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
        "advance 2600\n"
        "hotkey 11\n"
        "state\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("toast=\"Gap armado: o próximo candle abre onde você clicar\""), std::string::npos);
    EXPECT_NE(r.out.find("timers=2 "), std::string::npos);
    EXPECT_NE(r.out.find("panel=shortcuts toast=none"), std::string::npos) << r.out;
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
    // No text tool is open, so typing changes nothing visible; the line must still parse,
    // including a character outside the basic plane and a '#'.
    auto r = run("type olá 😀 # não é comentário\nstate\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
