#pragma once
// A started program with a Replay at hand: the calendar's days, the dragged chart area.

#include "app/replay/replay.h"
#include "fixture.h"
#include "ui/calendar.h"

namespace apptest {

inline int64_t day(int y, int m, int d) { return ui::day_from_date(y, m, d); }

// The fixture of the Replay tests.
class ReplayCore : public Core {
public:
    // Clicks a day of the calendar (which must show the day's month).
    void click_day(int64_t day) {
        ASSERT_TRUE(app().flyout);
        auto layout = ui::layout_calendar(app().flyout->param, app().flyout->scale, true);
        for (const auto& item : layout.items) {
            if (item.kind == ui::CalendarItemKind::Day && item.day == day) {
                auto c = item.rect.centre();
                sim.pointer(SurfaceId::Panel, PointerPhase::Move, c.x, c.y);
                sim.pointer(SurfaceId::Panel, PointerPhase::Release, c.x, c.y);
                return;
            }
        }
        FAIL() << "day not in the shown month";
    }
    void click_arrow(ui::CalendarItemKind kind) {
        auto layout = ui::layout_calendar(app().flyout->param, app().flyout->scale, true);
        auto c = layout.items[kind == ui::CalendarItemKind::PreviousMonth ? 0 : 1].rect.centre();
        sim.pointer(SurfaceId::Panel, PointerPhase::Release, c.x, c.y);
    }
    void drag_canvas(base::Point a, base::Point b) {
        sim.pointer(SurfaceId::Canvas, PointerPhase::Press, a.x, a.y);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Move, (a.x + b.x) / 2, (a.y + b.y) / 2);
        sim.pointer(SurfaceId::Canvas, PointerPhase::Release, b.x, b.y);
    }
    // Replay button, a day of March 2026, then a chart area.
    void open_replay(int64_t day, base::RectF area = {200, 150, 1000, 600}) {
        click_button(7);
        while (app().flyout && app().flyout->param > ui::month_of_day(day)) {
            click_arrow(ui::CalendarItemKind::PreviousMonth);
        }
        click_day(day);
        drag_canvas({area.x, area.y}, {area.right(), area.bottom()});
    }
    std::string toast() { return app().toast ? app().toast->text : std::string(); }
};

}  // namespace apptest
