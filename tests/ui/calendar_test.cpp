// The calendar panel: month arithmetic on the month index (negative years too),
// the fixed six-row layout, arrows bounded by the carried days, hover titles
// and the fills of the current and hovered days.

#include <gtest/gtest.h>

#include <algorithm>

#include "model/tape.h"
#include "render/raster/pixmap.h"
#include "render/text/text_renderer.h"
#include "support/test_support.h"
#include "ui/calendar.h"

namespace {

using ui::CalendarItemKind;

const model::DayList& carried_days() {
    static const model::DayList days = model::list_days(model::load_tape().candles);
    return days;
}

TEST(CalendarMonths, ArithmeticOnTheMonthIndex) {
    struct Case {
        int64_t year;
        int month;
        int64_t first_day;  // days since 1970-01-01
        int64_t length;
        int weekday_of_first;  // 0 = Sunday
    };
    const Case cases[] = {
        {1970, 1, 0, 31, 4},          // the epoch was a Thursday
        {1969, 12, -31, 31, 1},       // floor division below zero
        {2024, 2, 19754, 29, 4},      // leap February
        {2026, 2, 20485, 28, 0},      // plain February
        {2026, 3, 20513, 31, 0},      // the tape's first month
        {2026, 11, 20758, 30, 0},     // the tape's last month
        {2000, 2, 10988, 29, 2},      // a leap century
        {1900, 2, -25536, 28, 4},     // a plain century
    };
    for (const auto& c : cases) {
        int64_t m = ui::month_index(c.year, c.month);
        SCOPED_TRACE(m);
        EXPECT_EQ(ui::first_day_of_month(m), c.first_day);
        EXPECT_EQ(ui::days_in_month(m), c.length);
        EXPECT_EQ(ui::last_day_of_month(m), c.first_day + c.length - 1);
        EXPECT_EQ(ui::weekday_of_day(c.first_day), c.weekday_of_first);
        EXPECT_EQ(ui::month_of_day(c.first_day), m);
        EXPECT_EQ(ui::month_of_day(c.first_day + c.length - 1), m);
    }
    EXPECT_EQ(ui::date_text(ui::day_from_date(2026, 3, 5)), "05/03/2026");
    EXPECT_EQ(ui::month_caption(ui::month_index(2026, 3)), "Março de 2026");
    EXPECT_EQ(ui::month_caption(ui::month_index(2026, 12)), "Dezembro de 2026");
}

TEST(CalendarLayout, SixRowsAtTheSameHeightForEveryMonth) {
    auto layout = ui::layout_calendar(ui::month_index(2026, 3), 1);
    EXPECT_EQ(layout.width, 232);
    EXPECT_EQ(layout.height, 258);
    EXPECT_EQ(layout.grid_top, 80);
    ASSERT_EQ(layout.items.size(), 2u + 31u);
    EXPECT_EQ(layout.items[0].kind, CalendarItemKind::PreviousMonth);
    EXPECT_EQ(layout.items[1].kind, CalendarItemKind::NextMonth);
    EXPECT_EQ(layout.items[1].rect.right(), 232 - 12);
    EXPECT_EQ(layout.items[2].rect, (base::RectF{12, 80, 28, 26}));  // 1 March 2026 is a Sunday

    // August 2026 starts on a Saturday and has 31 days: its 31st sits in the sixth row.
    int64_t august = ui::month_index(2026, 8);
    ASSERT_EQ(ui::weekday_of_day(ui::first_day_of_month(august)), 6);
    auto six = ui::layout_calendar(august, 1);
    EXPECT_EQ(six.height, layout.height);
    const auto& last = six.items.back();
    EXPECT_EQ(last.rect.y, 80 + 5 * 28);
    EXPECT_LE(last.rect.bottom(), float(six.height) - 12);

    // Scaled layouts keep every day inside the panel.
    for (float s : {1.25f, 1.5f, 2.0f}) {
        auto scaled = ui::layout_calendar(august, s);
        EXPECT_LE(scaled.items.back().rect.bottom(), float(scaled.height));
        EXPECT_LE(scaled.items.back().rect.right(), float(scaled.width));
    }
}

TEST(CalendarLayout, HitTestFindsArrowsAndDays) {
    auto layout = ui::layout_calendar(ui::month_index(2026, 3), 1);
    EXPECT_EQ(ui::calendar_hit(layout, {20, 40}), 0u);
    EXPECT_EQ(ui::calendar_hit(layout, {210, 40}), 1u);
    auto fifth = ui::calendar_hit(layout, layout.items[2 + 4].rect.centre());
    ASSERT_TRUE(fifth);
    EXPECT_EQ(layout.items[*fifth].day, ui::day_from_date(2026, 3, 5));
    EXPECT_FALSE(ui::calendar_hit(layout, {5, 5}));
}

TEST(CalendarNavigation, CarriedDaysBoundTheArrows) {
    const auto& days = carried_days();
    ASSERT_EQ(days.size(), 178u);
    int64_t m = ui::month_of_day(days.back());
    EXPECT_EQ(m, ui::month_index(2026, 11));
    EXPECT_FALSE(ui::next_month_available(days, m));
    EXPECT_FALSE(ui::step_month(days, m, CalendarItemKind::NextMonth));  // a click there changes nothing
    EXPECT_TRUE(ui::previous_month_available(days, m));
    int steps = 0;
    while (auto previous = ui::step_month(days, m, CalendarItemKind::PreviousMonth)) {
        m = *previous;
        ++steps;
    }
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(m, ui::month_index(2026, 3));
    EXPECT_FALSE(ui::previous_month_available(days, m));
    EXPECT_TRUE(ui::next_month_available(days, m));
    EXPECT_FALSE(ui::step_month({}, m, CalendarItemKind::NextMonth));
}

TEST(CalendarTitles, HoverTextsOfDaysAndArrows) {
    const auto& days = carried_days();
    auto march = ui::layout_calendar(ui::month_index(2026, 3), 1);
    EXPECT_EQ(ui::calendar_title(march, days, std::nullopt), "Escolha o dia do Replay");
    for (int d = 1; d <= 4; ++d) {
        EXPECT_FALSE(ui::has_session(days, march.items[size_t(1 + d)].day)) << d;
        EXPECT_EQ(ui::calendar_title(march, days, size_t(1 + d)), "Sem pregão neste dia");
    }
    EXPECT_EQ(ui::calendar_title(march, days, 2u + 4u), "Começar em 05/03/2026");
    EXPECT_EQ(ui::calendar_title(march, days, 0u), "Escolha o dia do Replay");  // unavailable arrow
    EXPECT_EQ(ui::calendar_title(march, days, 1u), "Próximo mês");
    auto june = ui::layout_calendar(ui::month_index(2026, 6), 1);
    EXPECT_EQ(ui::calendar_title(june, days, 0u), "Mês anterior");
}

base::Rgba straight(uint32_t p) {
    const uint8_t a = render::pixel_a(p);
    if (a == 0) return {0, 0, 0, 0};
    auto un = [a](uint8_t c) { return uint8_t(std::min(255, (c * 255 + a / 2) / a)); };
    return {un(render::pixel_r(p)), un(render::pixel_g(p)), un(render::pixel_b(p)), a};
}

TEST(CalendarPaint, CurrentDayAccentAndHoverFillOnlyOnSessions) {
    const auto& days = carried_days();
    auto text = render::TextRenderer::load_from_folder(testing_support::font_dir());
    ASSERT_TRUE(text.has_font());
    auto layout = ui::layout_calendar(ui::month_index(2026, 3), 1);
    render::Pixmap pixmap(layout.width, layout.height);
    const size_t fifth = 2 + 4, sixth = 2 + 5, first = 2;
    // A pixel near a cell's top-left corner, clear of the digits and the rounding.
    auto corner = [&](size_t item) {
        const auto& r = layout.items[item].rect;
        return straight(pixmap.at(int32_t(r.x + 4), int32_t(r.y + 4)));
    };

    ui::paint_calendar(pixmap.view(), layout, days, sixth, days[0], text);
    EXPECT_EQ(corner(fifth), base::Rgba::from_packed(0xFFEB710E));  // the open Replay's day
    EXPECT_EQ(corner(sixth), base::Rgba::from_packed(0xFF443D3A));  // hovered, with a session
    base::Rgba idle = corner(sixth + 1);
    EXPECT_NE(idle, base::Rgba::from_packed(0xFF443D3A));

    ui::paint_calendar(pixmap.view(), layout, days, first, std::nullopt, text);
    EXPECT_EQ(corner(first), idle);  // a hovered day without a session stays unfilled
    EXPECT_EQ(corner(fifth), idle);  // no Replay open: no accent
}

}  // namespace
