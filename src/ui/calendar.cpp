/*
 * Supports a day picker: days are counted from 1 January 1970 and months as year × 12 + month − 1,
 * and Gregorian arithmetic with floor division converts between these and civil dates, negative
 * values included. layout_calendar places the arrows, a six-row grid of day cells and, optionally,
 * the source and open-file bands. calendar_hit returns an item index, which calendar_title and
 * paint_calendar then read as the hover. The span of session days must be sorted ascending,
 * because the tests read its front and back and search it by bisection.
 */
#include "ui/calendar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "render/raster/path.h"
#include "render/raster/raster.h"
#include "render/text/text_renderer.h"
#include "ui/draw.h"
#include "ui/icons.h"
#include "ui/panel.h"

namespace ui {

namespace {

constexpr base::Rgba BRIGHT_TEXT = base::Rgba::from_packed(0xFFECE9E8);
constexpr base::Rgba DIM_TEXT = base::Rgba::from_packed(0xFFC2BBB8);
constexpr base::Rgba DISABLED = base::Rgba::from_packed(0xFF6C6562);
constexpr base::Rgba HOVER_FILL = base::Rgba::from_packed(0xFF443D3A);
constexpr base::Rgba ACCENT = base::Rgba::from_packed(0xFFEB710E);
constexpr uint8_t ARROW_ICON = 30;
constexpr const char* TITLE = "Escolha o dia do Replay";

constexpr std::array<const char*, 12> MONTH_NAMES = {"Janeiro", "Fevereiro", "Março",    "Abril",
                                                     "Maio",    "Junho",     "Julho",    "Agosto",
                                                     "Setembro", "Outubro",  "Novembro", "Dezembro"};
constexpr std::array<const char*, 7> WEEKDAY_LETTERS = {"D", "S", "T", "Q", "Q", "S", "S"};

// Division that rounds toward negative infinity: floor_div(-1, 12) is −1 where −1 / 12 is 0, so
// month index −1 is December of year −1, with floor_mod(-1, 12) = 11.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

struct Civil {
    int64_t year;
    int month;
    int day;
};

// Inverse of day_from_date over 400-year eras of 146,097 days.
Civil civil_from_day(int64_t day) {
    // Moves the origin to 1 March of year 0 (day_from_date(0, 3, 1) gives −719468), so each era
    // and each year end with February and its leap day. Months then run from 0 = March to 11 =
    // February, and the last lines map them back to 1..12, counting January and February in the
    // next year.
    int64_t z = day + 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int d = int(doy - (153 * mp + 2) / 5 + 1);
    int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

int rounded(float v) { return int(std::lround(v)); }

}  // namespace

// For example, March 2024 is 2024 × 12 + 2 = 24290.
int64_t month_index(int64_t year, int month) { return year * 12 + (month - 1); }

// Traced for 1 January 1970: year becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 ×
// 146097 + 135080 − 719468 = 0. The month and day are used as given.
int64_t day_from_date(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    int64_t era = floor_div(year, 400);
    int64_t yoe = year - era * 400;
    int64_t mp = month > 2 ? month - 3 : month + 9;
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t month_of_day(int64_t day) {
    Civil c = civil_from_day(day);
    return month_index(c.year, c.month);
}

// The year and month come back from a month index by floor division. The last day and the length
// come from the next month's first day, so February follows leap years without a table.
int64_t first_day_of_month(int64_t m) { return day_from_date(floor_div(m, 12), int(floor_mod(m, 12)) + 1, 1); }
int64_t last_day_of_month(int64_t m) { return first_day_of_month(m + 1) - 1; }
int64_t days_in_month(int64_t m) { return first_day_of_month(m + 1) - first_day_of_month(m); }
// Day 0 was a Thursday, and the + 4 makes 0 mean Sunday, the first column of WEEKDAY_LETTERS.
int weekday_of_day(int64_t day) { return int(floor_mod(day + 4, 7)); }

std::string date_text(int64_t day) {
    Civil c = civil_from_day(day);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04lld", c.day, c.month, static_cast<long long>(c.year));
    return text;
}

std::string month_caption(int64_t m) {
    // For example, 24290 gives index 2 and year 2024, "Março de 2024".
    return std::string(MONTH_NAMES[size_t(floor_mod(m, 12))]) + " de " + std::to_string(floor_div(m, 12));
}

// Each length is rounded to whole pixels, and the grid always reserves six rows, so the height
// does not depend on the month. At scale 1 without sources: width 7 × 30 − 2 + 24 = 232, arrow_top
// 30, grid_top 18 + 28 + 30 + 4 = 80, height 12 + 168 + 80 − 2 = 258.
CalendarLayout layout_calendar(int64_t month, float s, bool sources) {
    const float f = float(rounded(12 * s)), u = float(rounded(4 * s)), g = float(rounded(28 * s));
    const float hw = float(rounded(18 * s)), e = float(rounded(26 * s)), h = float(rounded(2 * s));
    const float source_band = sources ? float(rounded(22 * s)) : 0, link_band = sources ? float(rounded(26 * s)) : 0;
    CalendarLayout out;
    out.month = month;
    out.scale = s;
    out.arrow_top = float(rounded(22 * s)) + f - u + source_band;
    out.width = int32_t(7 * (g + h) - h + 2 * f);
    out.grid_top = hw + g + out.arrow_top + u;
    out.height = int32_t(std::ceil(f + 6 * (e + h) + out.grid_top - h + link_band));
    // The item order is fixed: the two arrows, one cell per day, then Source and OpenFile. Hit and
    // hover indices refer to this order.
    out.items.push_back({CalendarItemKind::PreviousMonth, {f, out.arrow_top, g, g}, 0});
    out.items.push_back({CalendarItemKind::NextMonth, {float(out.width) - f - g, out.arrow_top, g, g}, 0});
    const int64_t first = first_day_of_month(month);
    const int64_t count = days_in_month(month);
    const int lead = weekday_of_day(first);
    // Cell q = lead + i sits in column q % 7 and row q / 7. A 31-day month that starts on a
    // Saturday (lead 6) reaches q = 36, row 5, which is the sixth row.
    for (int64_t i = 0; i < count; ++i) {
        int64_t q = lead + i;
        out.items.push_back({CalendarItemKind::Day,
                             {float(q % 7) * (g + h) + f, float(q / 7) * (e + h) + out.grid_top, g, e},
                             first + i});
    }
    if (sources) {
        // The source band ends u / 2 above the arrows. The open-file band starts u below the sixth
        // grid row, whether or not the month uses that row.
        out.items.push_back({CalendarItemKind::Source,
                             {f, out.arrow_top - source_band - u / 2, float(out.width) - 2 * f, source_band}, 0});
        const float grid_bottom = out.grid_top + 6 * (e + h) - h;
        out.items.push_back({CalendarItemKind::OpenFile, {f, grid_bottom + u, float(out.width) - 2 * f, link_band - u}, 0});
    }
    return out;
}

std::optional<size_t> calendar_hit(const CalendarLayout& layout, base::Point p) {
    for (size_t i = 0; i < layout.items.size(); ++i) {
        if (layout.items[i].rect.contains(p)) return i;
    }
    return std::nullopt;
}

bool previous_month_available(std::span<const int64_t> days, int64_t month) {
    return !days.empty() && days.front() < first_day_of_month(month);
}

bool next_month_available(std::span<const int64_t> days, int64_t month) {
    return !days.empty() && last_day_of_month(month) < days.back();
}

bool item_available(const CalendarItem& item, std::span<const int64_t> days, int64_t month) {
    switch (item.kind) {
        case CalendarItemKind::PreviousMonth: return previous_month_available(days, month);
        case CalendarItemKind::NextMonth: return next_month_available(days, month);
        case CalendarItemKind::Day: return has_session(days, item.day);
        case CalendarItemKind::Source:
        case CalendarItemKind::OpenFile: return true;
    }
    std::unreachable();
}

// Only the two arrow kinds move. The move succeeds while the session range overlaps the target
// month: the earliest session is before the month's end and the latest is on or after its start. A
// month inside that range that has no session of its own is still returned.
std::optional<int64_t> step_month(std::span<const int64_t> days, int64_t month, CalendarItemKind direction) {
    int64_t c = month;
    switch (direction) {
        case CalendarItemKind::PreviousMonth: c = month - 1; break;
        case CalendarItemKind::NextMonth: c = month + 1; break;
        case CalendarItemKind::Day:
        case CalendarItemKind::Source:
        case CalendarItemKind::OpenFile: return std::nullopt;
    }
    if (days.empty() || !(days.front() < first_day_of_month(c + 1)) || !(days.back() >= first_day_of_month(c))) {
        return std::nullopt;
    }
    return c;
}

bool has_session(std::span<const int64_t> days, int64_t day) {
    return std::binary_search(days.begin(), days.end(), day);
}

std::string calendar_title(const CalendarLayout& layout, std::span<const int64_t> days,
                           std::optional<size_t> hovered) {
    // No hover or an index past the items shows the plain title, and so does an arrow that cannot
    // move.
    if (!hovered || *hovered >= layout.items.size()) return TITLE;
    const CalendarItem& item = layout.items[*hovered];
    switch (item.kind) {
        case CalendarItemKind::PreviousMonth:
            return previous_month_available(days, layout.month) ? "Mês anterior" : TITLE;
        case CalendarItemKind::NextMonth:
            return next_month_available(days, layout.month) ? "Próximo mês" : TITLE;
        case CalendarItemKind::Day:
            return has_session(days, item.day) ? "Começar em " + date_text(item.day) : "Sem pregão neste dia";
        case CalendarItemKind::Source: return "Trocar o arquivo de candles";
        case CalendarItemKind::OpenFile: return "Abrir um arquivo de candles do computador";
    }
    std::unreachable();
}

void paint_calendar(render::PixmapView target, const CalendarLayout& layout, std::span<const int64_t> days,
                    std::optional<size_t> hovered, std::optional<int64_t> current_day,
                    const render::TextRenderer& text, std::string_view source_line) {
    const float s = layout.scale;
    // These must round the same way as in layout_calendar, because the title, caption and weekday
    // letters are placed from them and not from items.
    const float f = float(rounded(12 * s)), u = float(rounded(4 * s)), g = float(rounded(28 * s));
    const float h = float(rounded(2 * s));
    paint_panel_background(target, s);

    text.draw_line(target, calendar_title(layout, days, hovered), f, f - u + float(rounded(15 * s)), 12 * s,
                   hovered ? BRIGHT_TEXT : DIM_TEXT);

    const std::string caption = month_caption(layout.month);
    const float caption_px = 14 * s;
    const float caption_w = text.measure_line(caption, caption_px);
    text.draw_line(target, caption, (float(layout.width) - caption_w) / 2,
                   render::centred_baseline(layout.arrow_top + g / 2, caption_px), caption_px, BRIGHT_TEXT);

    for (size_t col = 0; col < WEEKDAY_LETTERS.size(); ++col) {
        // Each letter is centred over its day column, with its baseline 12 units below the top of
        // the weekday header.
        float centre = float(col) * (g + h) + f + g / 2;
        float w = text.measure_line(WEEKDAY_LETTERS[col], 11 * s);
        text.draw_line(target, WEEKDAY_LETTERS[col], centre - w / 2, layout.arrow_top + g + u + 12 * s, 11 * s,
                       DIM_TEXT);
    }

    for (size_t i = 0; i < layout.items.size(); ++i) {
        const CalendarItem& item = layout.items[i];
        const bool available = item_available(item, days, layout.month);
        const bool is_hovered = hovered && *hovered == i;
        switch (item.kind) {
            case CalendarItemKind::PreviousMonth:
            case CalendarItemKind::NextMonth: {
                if (available && is_hovered) {
                    render::Path cell;
                    cell.add_round_rect(item.rect, 7 * s);
                    render::fill_path(target, cell, HOVER_FILL);
                }
                const float inset = 6 * s;
                base::RectF icon_rect{item.rect.x + inset, item.rect.y + inset, item.rect.width - 2 * inset,
                                      item.rect.height - 2 * inset};
                IconSpec icon{.id = IconId(ARROW_ICON),
                              .variant = uint8_t(item.kind == CalendarItemKind::PreviousMonth ? 0 : 1)};
                paint_icon(target, icon, icon_rect, available ? BRIGHT_TEXT : DISABLED);
                break;
            }
            case CalendarItemKind::Day: {
                std::optional<base::Rgba> fill;
                // The current day keeps the accent fill even when it has no session or is hovered;
                // the hover fill needs an available day.
                if (current_day && *current_day == item.day) {
                    fill = ACCENT;
                } else if (is_hovered && available) {
                    fill = HOVER_FILL;
                }
                if (fill) {
                    render::Path cell;
                    cell.add_round_rect(item.rect, 7 * s);
                    render::fill_path(target, cell, *fill);
                }
                // The day of the month comes from the cell's day number; the first cell gives 1.
                const std::string number = std::to_string(item.day - first_day_of_month(layout.month) + 1);
                const float px = 12.5f * s;
                const float w = text.measure_line(number, px);
                text.draw_line(target, number, item.rect.x + (item.rect.width - w) / 2,
                               render::centred_baseline(item.rect.y + item.rect.height / 2, px), px,
                               available ? BRIGHT_TEXT : DISABLED);
                break;
            }
            case CalendarItemKind::Source:
            case CalendarItemKind::OpenFile: {
                if (is_hovered) {
                    render::Path cell;
                    cell.add_round_rect(item.rect, 6 * s);
                    render::fill_path(target, cell, HOVER_FILL);
                }
                const bool source = item.kind == CalendarItemKind::Source;
                // The source line; the link in the accent, underlined.
                const float px = 11.5f * s;
                const std::string label = source ? draw::fit_line(text, source_line, px, item.rect.width - 8 * s)
                                                 : "Abrir arquivo de candles…";
                // The width is capped at the band width minus 8 units, so the centred text starts
                // at least 4 units in and the underline stays within the band.
                const float w = std::min(text.measure_line(label, px), item.rect.width - 8 * s);
                const float x = item.rect.x + (item.rect.width - w) / 2;
                const float baseline = render::centred_baseline(item.rect.y + item.rect.height / 2, px);
                text.draw_line(target, label, x, baseline, px, source ? BRIGHT_TEXT : ACCENT);
                if (!source) {
                    render::Path line;
                    // The underline is 2 units below the baseline and at least one pixel thick.
                    line.add_rect({x, baseline + 2 * s, w, std::max(1.0f, s)});
                    render::fill_path(target, line, ACCENT);
                }
                break;
            }
        }
    }
}

}  // namespace ui
