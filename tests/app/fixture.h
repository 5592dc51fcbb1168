#pragma once
// A started program in the headless shell, with helpers to press toolbar buttons and
// draw on the canvas.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/app.h"
#include "app/commands.h"
#include "platform/headless/simulator.h"
#include "support/test_support.h"

namespace apptest {

using platform::EventKind;
using platform::PointerPhase;
using platform::SurfaceId;

inline platform::MonitorInfo full_hd(float scale = 1) {
    return {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, scale};
}

// A started program with helpers; tables of cases make one per case. Each has a data
// folder of its own (what XDG_DATA_HOME names), so that no test reads or writes the
// templates of another, or of the user running the tests; a program started on the data
// folder of an earlier one finds what that one wrote (a restart).
class Program {
public:
    explicit Program(platform::MonitorInfo m = full_hd(), std::string shared_data_home = {})
        : data_home(shared_data_home.empty() ? fresh_data_home() : shared_data_home),
          owns_data_home(shared_data_home.empty()),
          sim(m, testing_support::font_dir()) {
        sim.shell().set_pictures_folder(testing_support::temp_dir("pictures"));
        // The program's own files (templates, the device token) in a folder of the test's own.
        sim.shell().set_environment("XDG_DATA_HOME", data_home);
        sim.shell().set_environment("LOUSAVIVA_CONTA_URL", std::nullopt);
        sim.start();
    }
    ~Program() {
        std::error_code ignored;
        if (owns_data_home) std::filesystem::remove_all(data_home, ignored);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    static std::string fresh_data_home() {
        static int made = 0;
        return testing_support::temp_dir("data-" + std::to_string(++made));
    }

    app::App& app() { return sim.app(); }
    platform::HeadlessShell& shell() { return sim.shell(); }

    base::Point button(uint8_t id) {
        auto c = sim.button_centre(id);
        EXPECT_TRUE(c.has_value()) << "button " << int(id) << " not on the bar";
        return c.value_or(base::Point{});
    }
    void press_button(uint8_t id) {
        auto c = button(id);
        sim.pointer(SurfaceId::Toolbar, PointerPhase::Press, c.x, c.y);
    }
    void click_button(uint8_t id) {
        auto c = button(id);
        sim.click(SurfaceId::Toolbar, c.x, c.y);
    }
    void hover_button(uint8_t id) {
        auto c = button(id);
        sim.pointer(SurfaceId::Toolbar, PointerPhase::Move, c.x, c.y);
    }
    // A pointer event on the canvas, with Shift or Ctrl held.
    void canvas(PointerPhase phase, float x, float y, bool shift = false, bool ctrl = false) {
        sim.pointer(SurfaceId::Canvas, phase, x, y, shift, ctrl);
    }
    // A press at a, moves through the points, release at the last one.
    void drag(base::Point a, std::initializer_list<base::Point> through, bool shift = false, bool ctrl = false) {
        canvas(PointerPhase::Press, a.x, a.y, shift, ctrl);
        base::Point last = a;
        for (base::Point p : through) {
            canvas(PointerPhase::Move, p.x, p.y, shift, ctrl);
            last = p;
        }
        canvas(PointerPhase::Release, last.x, last.y, shift, ctrl);
    }
    // One freehand stroke through the points, with the Draw tool already chosen.
    void stroke(std::initializer_list<base::Point> points) {
        auto it = points.begin();
        sim.pointer(SurfaceId::Canvas, PointerPhase::Press, it->x, it->y);
        for (++it; it != points.end(); ++it) sim.pointer(SurfaceId::Canvas, PointerPhase::Move, it->x, it->y);
        auto last = *(points.end() - 1);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Release, last.x, last.y);
    }
    uint32_t canvas_pixel(int32_t x, int32_t y) { return shell().surface(SurfaceId::Canvas).pixels.at(x, y); }
    bool timer_running(uint32_t id) { return shell().timers().contains(id); }
    std::string bubble_text() {
        auto c = app::bubble_content(app());
        return c ? c->text : std::string();
    }

    std::string data_home;
    bool owns_data_home = false;
    platform::Simulator sim;
};

// The fixture of most tests: one started program.
class Core : public ::testing::Test, public Program {
public:
    explicit Core(platform::MonitorInfo m = full_hd()) : Program(m) {}
};

}  // namespace apptest
