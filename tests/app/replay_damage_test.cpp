// The Replay repaints its own part of the canvas: after every step of playback, navigation,
// trading and the bot, the pixels that differ from the frame before lie inside the
// rectangle pushed, and the canvas on screen is byte for byte a whole repaint — with
// drawings over the chart that follow it and drawings elsewhere that do not.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "app/frame.h"
#include "app/replay/replay.h"
#include "app/replay/trading.h"
#include "bot_fixture.h"
#include "damage_check.h"
#include "fixture.h"
#include "ui/calendar.h"

namespace apptest {
namespace {

using app::ReplayCommand;
using app::TicketCommand;
using model::ToolMode;

constexpr base::RectF AREA{120, 60, 400, 260};

// A started program on a small monitor with a Replay of the carried tape on part of it.
class ReplayDamage : public Program {
public:
    ReplayDamage() : Program({{0, 0, 640, 400}, {0, 0, 640, 380}, 1}) {}

    void sync() { app::sync_frame(app(), shell()); }
    void tool(ToolMode mode) {
        app::select_tool(app(), mode);
        sync();
    }
    void command(ReplayCommand c) {
        app::replay_command(app(), c);
        sync();
    }
    void ticket(TicketCommand c) {
        app::ticket_command(app(), c);
        sync();
    }
    void canvas(PointerPhase phase, float x, float y, bool middle = false) {
        sim.pointer(SurfaceId::Canvas, phase, x, y, false, false, middle);
    }
    void drag(base::Point a, base::Point b) {
        canvas(PointerPhase::Press, a.x, a.y);
        canvas(PointerPhase::Move, (a.x + b.x) / 2, (a.y + b.y) / 2);
        canvas(PointerPhase::Release, b.x, b.y);
    }
    // The pointer over the chart-input window, at an overlay point.
    void chart(PointerPhase phase, float x, float y) {
        const base::RectI at = shell().surface_state(SurfaceId::ChartInput).shown_rect;
        sim.pointer(SurfaceId::ChartInput, phase, x - float(at.x), y - float(at.y));
    }
    // The Replay button, a day of the calendar, then the chart's area.
    void open(int64_t day, base::RectF area = AREA) {
        click_button(7);
        ASSERT_TRUE(app().flyout);
        while (app().flyout->param > ui::month_of_day(day)) {
            auto layout = ui::layout_calendar(app().flyout->param, app().flyout->scale, true);
            auto c = layout.items[0].rect.centre();
            sim.pointer(SurfaceId::Panel, PointerPhase::Release, c.x, c.y);
        }
        auto layout = ui::layout_calendar(app().flyout->param, app().flyout->scale, true);
        for (const auto& item : layout.items) {
            if (item.kind == ui::CalendarItemKind::Day && item.day == day) {
                auto c = item.rect.centre();
                sim.pointer(SurfaceId::Panel, PointerPhase::Release, c.x, c.y);
            }
        }
        drag({area.x, area.y}, {area.right(), area.bottom()});
        ASSERT_TRUE(app().replay.open);
    }
    // A stroke and a horizontal line over the chart (they follow it from the next view
    // change on), a stroke reaching out of the chart (painted inside it only), a stroke and
    // a text elsewhere, then back to the Mouse tool.
    void drawings() {
        tool(ToolMode::Draw);
        drag({200, 150}, {300, 200});
        drag({430, 230}, {600, 250});
        canvas(PointerPhase::Press, 20, 300);
        canvas(PointerPhase::Move, 60, 340);
        canvas(PointerPhase::Move, 100, 310);
        canvas(PointerPhase::Release, 100, 310);
        app::select_tool(app(), ToolMode::Trade);
        app().settings.trade_tool = model::TradeTool::HorizontalLine;
        sync();
        drag({260, 180}, {330, 180});
        tool(ToolMode::Text);
        canvas(PointerPhase::Press, 560, 40);
        sim.type("nota");
        sim.char_unit(13);
        tool(ToolMode::Mouse);
    }
    // The y of a price on the open chart.
    float y_of(double price) {
        const app::ReplayState& r = *app().replay.open;
        return app::y_of_price(r, app::plot_rect(r.chart_rect, app().scale), price);
    }
    // The chart's middle, where the pointer places and drags levels.
    base::Point plot_point(float fy) {
        const app::ReplayState& r = *app().replay.open;
        const app::PlotRect plot = app::plot_rect(r.chart_rect, app().scale);
        return {plot.left + plot.width / 2, plot.top + plot.height * fy};
    }
};

struct Step {
    const char* what;
    std::function<void(ReplayDamage&)> act;
    bool chart_only = true;  // nothing but the chart (and what follows it) changed
};

struct Family {
    const char* name;
    std::function<void(ReplayDamage&)> setup;
    std::vector<Step> steps;
};

void tick(ReplayDamage& t) { t.sim.advance_ms(20); }

std::vector<Family> families() {
    std::vector<Family> out;
    // Playback and navigation of the carried tape, drawings over the chart and elsewhere.
    out.push_back(
        {"navigation",
         [](ReplayDamage& t) {
             t.open(ui::day_from_date(2026, 3, 10));
             t.drawings();
         },
         {{"step", [](ReplayDamage& t) { t.command(ReplayCommand::StepForward); }},
          {"step again", [](ReplayDamage& t) { t.command(ReplayCommand::StepForward); }},
          {"step back", [](ReplayDamage& t) { t.command(ReplayCommand::StepBack); }},
          {"play", [](ReplayDamage& t) { t.command(ReplayCommand::PlayPause); }},
          {"tick", tick}, {"tick", tick}, {"tick", tick}, {"tick", tick},
          {"pause", [](ReplayDamage& t) { t.command(ReplayCommand::PlayPause); }},
          {"zoom in", [](ReplayDamage& t) { t.command(ReplayCommand::ZoomIn); }},
          {"zoom out", [](ReplayDamage& t) { t.command(ReplayCommand::ZoomOut); }},
          {"wheel over the chart", [](ReplayDamage& t) { t.sim.wheel(SurfaceId::Canvas, 300, 200, -240); }},
          {"scroll back", [](ReplayDamage& t) { t.command(ReplayCommand::ScrollBack); }},
          {"middle press", [](ReplayDamage& t) { t.canvas(PointerPhase::Press, 300, 180, true); }},
          {"pan", [](ReplayDamage& t) { t.canvas(PointerPhase::Move, 340, 120, true); }},
          {"pan far down", [](ReplayDamage& t) { t.canvas(PointerPhase::Move, 250, 390, true); }},
          {"release", [](ReplayDamage& t) { t.canvas(PointerPhase::Release, 250, 390, true); }},
          {"recenter", [](ReplayDamage& t) { t.command(ReplayCommand::Recenter); }},
          {"15 minutes", [](ReplayDamage& t) {
               app::set_replay_timeframe(t.app(), 2);
               t.sync();
           }},
          {"numbers off", [](ReplayDamage& t) { t.command(ReplayCommand::Numbering); }},
          {"point value", [](ReplayDamage& t) { t.command(ReplayCommand::PointValue); }},
          {"next day", [](ReplayDamage& t) { t.command(ReplayCommand::NextDay); }},
          {"maximize", [](ReplayDamage& t) { t.command(ReplayCommand::MaximizeRestore); }},
          {"step maximized", [](ReplayDamage& t) { t.command(ReplayCommand::StepForward); }},
          {"restore", [](ReplayDamage& t) { t.command(ReplayCommand::MaximizeRestore); }},
          {"change area", [](ReplayDamage& t) { t.command(ReplayCommand::ChangeArea); }, false},
          {"drag the new area", [](ReplayDamage& t) { t.drag({300, 120}, {600, 330}); }, false},
          {"step in the new area", [](ReplayDamage& t) { t.command(ReplayCommand::StepForward); }},
          {"close", [](ReplayDamage& t) { t.command(ReplayCommand::Close); }}}});
    // Trading from the ticket and the chart: fills, levels placed by a click and dragged,
    // the price preview, the P&L header.
    out.push_back(
        {"trading",
         [](ReplayDamage& t) {
             t.open(ui::day_from_date(2026, 4, 1));
             t.drawings();
             for (int i = 0; i < 30; ++i) app::replay_command(t.app(), ReplayCommand::StepForward);
             t.sync();
         },
         {{"buy", [](ReplayDamage& t) { t.ticket(TicketCommand::Buy); }},
          {"more contracts", [](ReplayDamage& t) { t.ticket(TicketCommand::ContractsPlus); }},
          {"buy again", [](ReplayDamage& t) { t.ticket(TicketCommand::Buy); }},
          {"step", [](ReplayDamage& t) { t.command(ReplayCommand::StepForward); }},
          {"arm the stop", [](ReplayDamage& t) { t.ticket(TicketCommand::StopMode); }, false},
          {"preview", [](ReplayDamage& t) {
               const base::Point p = t.plot_point(0.9f);
               t.canvas(PointerPhase::Move, p.x, p.y);
           }},
          {"preview lower", [](ReplayDamage& t) {
               const base::Point p = t.plot_point(0.97f);
               t.canvas(PointerPhase::Move, p.x, p.y);
           }},
          {"place it", [](ReplayDamage& t) {
               const base::Point p = t.plot_point(0.97f);
               t.canvas(PointerPhase::Press, p.x, p.y);
               t.canvas(PointerPhase::Release, p.x, p.y);
           }, false},
          {"grab the stop", [](ReplayDamage& t) {
               const auto stop = t.app().replay.open->book.position().stop;
               ASSERT_TRUE(stop);
               t.chart(PointerPhase::Press, t.plot_point(0.5f).x, t.y_of(*stop));
           }},
          {"drag it", [](ReplayDamage& t) {
               const base::Point p = t.plot_point(0.8f);
               t.chart(PointerPhase::Move, p.x, p.y);
           }},
          {"drag it off the plot", [](ReplayDamage& t) {
               t.chart(PointerPhase::Move, t.plot_point(0.5f).x, 395);
           }},
          {"drop it", [](ReplayDamage& t) {
               const base::Point p = t.plot_point(0.85f);
               t.chart(PointerPhase::Release, p.x, p.y);
           }},
          {"play", [](ReplayDamage& t) { t.command(ReplayCommand::PlayPause); }},
          {"tick", tick}, {"tick", tick}, {"tick", tick},
          {"pause", [](ReplayDamage& t) { t.command(ReplayCommand::PlayPause); }},
          {"flatten", [](ReplayDamage& t) { t.ticket(TicketCommand::Flatten); }},
          {"sell", [](ReplayDamage& t) { t.ticket(TicketCommand::Sell); }},
          {"reverse", [](ReplayDamage& t) { t.ticket(TicketCommand::Reverse); }},
          {"zoom in", [](ReplayDamage& t) { t.command(ReplayCommand::ZoomIn); }},
          {"flatten", [](ReplayDamage& t) { t.ticket(TicketCommand::Flatten); }}}});
    // The bot's boxes, its header and the AI's refusal on a chart built for a signal.
    out.push_back(
        {"bot",
         [](ReplayDamage& t) {
             using namespace bottest;
             t.app().replay.open = replay_of(violinada_day(quiet_bars(30)), 11);
             t.app().replay.open->chart_rect = AREA;
             app::replay_chart_changed(t.app());
             t.sync();
             t.drawings();
         },
         {{"bot on", [](ReplayDamage& t) {
               app::bot_toggle(t.app());
               t.sync();
           }},
          {"the signal bar closes", [](ReplayDamage& t) { t.command(ReplayCommand::StepForward); }},
          {"step", [](ReplayDamage& t) { t.command(ReplayCommand::StepForward); }},
          {"refused by the AI", [](ReplayDamage& t) {
               app::BotTrade refusal = t.app().bot.bot_trades.at(0);
               refusal.note = "IA 31%: sem confirmação";
               t.app().bot.ai_refusals.push_back(refusal);
               ++t.app().bot.bot_revision;
               app::replay_chart_changed(t.app());
               t.sync();
           }},
          {"play", [](ReplayDamage& t) { t.command(ReplayCommand::PlayPause); }},
          {"tick", tick}, {"tick", tick}, {"tick", tick}, {"tick", tick}, {"tick", tick},
          {"pause", [](ReplayDamage& t) { t.command(ReplayCommand::PlayPause); }},
          {"scroll back", [](ReplayDamage& t) { t.command(ReplayCommand::ScrollBack); }},
          {"bot off", [](ReplayDamage& t) {
               app::bot_toggle(t.app());
               t.sync();
           }},
          {"close", [](ReplayDamage& t) { t.command(ReplayCommand::Close); }}}});
    return out;
}

// Runs the family's steps, checking every frame; with `mostly_partial`, a change of the
// chart alone must push a part of the canvas.
void run(const Family& f, ReplayDamage& t, bool mostly_partial = true) {
    f.setup(t);
    render::Pixmap before = full_paint(t.app());
    const auto& surface = t.shell().surface(SurfaceId::Canvas);
    int chart_steps = 0, partial = 0;
    for (const Step& step : f.steps) {
        const int count = surface.push_count;
        step.act(t);
        const std::string where = std::string(f.name) + ", " + step.what;
        const render::Pixmap after = full_paint(t.app());
        ASSERT_EQ(surface.pixels.width(), after.width()) << where;
        const FrameCheck c = check_frame(surface, count, before, after);
        EXPECT_EQ(c.outside, 0) << where << ": changed pixels outside the push";
        EXPECT_EQ(c.wrong, 0) << where << ": pixels on screen differ from a whole repaint";
        if (step.chart_only && c.pushed) {
            ++chart_steps;
            if (surface.dirty) ++partial;
        }
        before = after;
    }
    if (!mostly_partial) return;
    EXPECT_GT(partial * 4, chart_steps * 3) << f.name << ": " << partial << " of " << chart_steps << " pushes partial";
}

TEST(ReplayDamage, EachChartChangeRepaintsItsAreaAndTheDrawingsThatFollowIt) {
    for (const Family& f : families()) {
        ReplayDamage t;
        run(f, t);
    }
}

// Numbered hand-drawn candles are painted above everything: a chart change repaints the
// numbers that lie over its area as well. (Drawings that move with the chart while the
// numbers show repaint the whole canvas: a number can follow any candle of its block.)
TEST(ReplayDamage, NumberedCandlesOverAndBesideTheChartStayExact) {
    Family f = families().front();
    const auto setup = f.setup;
    f.setup = [setup](ReplayDamage& t) {
        setup(t);
        app::select_tool(t.app(), ToolMode::Trade);
        t.app().settings.trade_tool = model::TradeTool::Candle;
        t.sync();
        for (float x : {480.0f, 500.0f, 520.0f, 540.0f}) t.drag({x, 240}, {x, 210});
        t.app().settings.candle_numbering = true;
        t.tool(ToolMode::Mouse);
    };
    ReplayDamage t;
    run(f, t, false);
}

}  // namespace
}  // namespace apptest
