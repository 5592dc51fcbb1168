#pragma once
// The calendar panel of the Replay: one month as seven columns (Sunday first),
// arrows to the neighbouring months, days with a session bright and the rest
// dim. Month arithmetic, layout, hit-testing, the hover title and painting;
// it takes the day list as plain data and never sees the application.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "render/raster/pixmap.h"

namespace render {
class TextRenderer;
}

namespace ui {

// A month as one integer: year × 12 + (month − 1).
int64_t month_index(int64_t year, int month);
// Day number (days since 1970-01-01, proleptic Gregorian) of a date.
int64_t day_from_date(int64_t year, int month, int day);
// The month that holds a day number.
int64_t month_of_day(int64_t day);
// First and last day numbers of month m, and its length.
int64_t first_day_of_month(int64_t m);
int64_t last_day_of_month(int64_t m);
int64_t days_in_month(int64_t m);
// 0 = Sunday … 6 = Saturday.
int weekday_of_day(int64_t day);
// "05/03/2026".
std::string date_text(int64_t day);
// "Março de 2026".
std::string month_caption(int64_t m);

// Source: the line above the grid naming where the candles come from (a click cycles
// the sources); OpenFile: the link under the grid that opens a candle file.
enum class CalendarItemKind : uint8_t { PreviousMonth = 0, NextMonth = 1, Day = 2, Source = 3, OpenFile = 4 };

struct CalendarItem {
    CalendarItemKind kind = CalendarItemKind::Day;
    base::RectF rect;  // panel pixels
    int64_t day = 0;   // day number, for days
};

// The calendar of one month at one scale: previous arrow, next arrow, then
// the days of the month in order (the hit-test order).
struct CalendarLayout {
    int64_t month = 0;
    float scale = 1;
    int32_t width = 0;   // 232 at scale 1
    int32_t height = 0;  // 258 at scale 1, room for six week rows in every month
    float arrow_top = 0;
    float grid_top = 0;
    std::vector<CalendarItem> items;
};
// With `sources`, a source line sits between the title and the month row and a link to
// open a candle file under the grid (both after the days in hit-test order).
CalendarLayout layout_calendar(int64_t month, float scale, bool sources = false);

// Index into items of the item under a point, if any.
std::optional<size_t> calendar_hit(const CalendarLayout& layout, base::Point p);

// Arrows are available only while the neighbouring month still overlaps the
// span of the day list.
bool previous_month_available(std::span<const int64_t> days, int64_t month);
bool next_month_available(std::span<const int64_t> days, int64_t month);
bool item_available(const CalendarItem& item, std::span<const int64_t> days, int64_t month);
// The month a step leads to, or nothing when it would leave the data.
std::optional<int64_t> step_month(std::span<const int64_t> days, int64_t month, CalendarItemKind direction);

// Whether a day number is in the sorted day list.
bool has_session(std::span<const int64_t> days, int64_t day);

// The panel's title line for the hovered item (or none).
std::string calendar_title(const CalendarLayout& layout, std::span<const int64_t> days,
                           std::optional<size_t> hovered);

// Draws the whole panel: background, title, month caption, weekday header,
// arrows and days; `current_day` is the open Replay's day, shown with the
// accent.
void paint_calendar(render::PixmapView target, const CalendarLayout& layout, std::span<const int64_t> days,
                    std::optional<size_t> hovered, std::optional<int64_t> current_day,
                    const render::TextRenderer& text, std::string_view source_line = {});

}  // namespace ui
