#include "model/candle_file.h"

#include "model/money_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace model {

namespace {

constexpr std::string_view KNOWN_HEADERS =
    "Cabeçalhos conhecidos: <DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE> (terminal), "
    "Data;Hora;Abertura;Máxima;Mínima;Fechamento (plataforma brasileira) ou "
    "time,open,high,low,close (site de gráficos)";

// The columns a row is read from, with the names the texts give them.
enum Column : uint8_t { SYMBOL, DATE, TIME, OPEN, HIGH, LOW, CLOSE, COLUMN_COUNT };
constexpr std::array<std::string_view, COLUMN_COUNT> COLUMN_NAMES = {"ativo",  "data",   "hora",      "abertura",
                                                                     "máxima", "mínima", "fechamento"};
constexpr size_t NO_COLUMN = SIZE_MAX;
constexpr double MIN_PRICE = 1e-9;
constexpr double MAX_PRICE = 1e12;
// 9999-12-31 23:59:59 UTC: a label holds four digits of year.
constexpr int64_t LAST_UNIX_SECOND = 253402300799;

// ---- text helpers ----

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Without surrounding blanks and double quotes.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (is_blank(s.front()) || s.front() == '"')) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '"')) s.remove_suffix(1);
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The plain lower-case letter of an accented Latin-1 letter (code point 0xC0..0xFF), or 0.
char unaccented(uint32_t cp) {
    static constexpr std::string_view TABLE =  // 0xC0 .. 0xFF
        "aaaaaaaceeeeiiii" "dnooooo" "x" "ouuuuy" "ts"
        "aaaaaaaceeeeiiii" "dnooooo" "/" "ouuuuyty";
    if (cp < 0xC0 || cp > 0xFF) return 0;
    return TABLE[cp - 0xC0];
}

// How the single bytes above 0x7F of a header are read.
enum class Bytes : uint8_t { Utf8 = 0, Latin1 = 1, MacRoman = 2 };

// The plain lower-case letter of a Mac Roman accented letter, or 0.
char mac_roman_unaccented(unsigned char c) {
    static constexpr std::string_view LOW =  // 0x80 .. 0x9F
        "aacenoua" "aaaaacee" "eeiiiino" "oooouuuu";
    if (c >= 0x80 && c <= 0x9F) return LOW[c - 0x80];
    switch (c) {
        case 0xCB: case 0xCC: case 0xE5: case 0xE7: return 'a';
        case 0xCD: case 0xEE: case 0xEF: case 0xF1: case 0xAF: return 'o';
        case 0xE6: case 0xE8: case 0xE9: return 'e';
        case 0xEA: case 0xEB: case 0xEC: case 0xED: return 'i';
        case 0xF2: case 0xF3: case 0xF4: return 'u';
        default: return 0;
    }
}

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || (len == 2 && c < 0xC2) || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// The header's own bytes say how it was saved: UTF-8 when they are valid UTF-8; Mac Roman
// when they use the bytes 0x80..0x9F, where Mac Roman keeps its accented small letters
// (á is 0x87) and Latin-1 or Windows-1252 have no letter of a Portuguese header; else
// Latin-1 (Windows-1252).
Bytes header_bytes(std::string_view header) {
    if (valid_utf8(header)) return Bytes::Utf8;
    for (char ch : header) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F) return Bytes::MacRoman;
    }
    return Bytes::Latin1;
}

// A header name as it is matched: lower case, accents gone (UTF-8, Latin-1 or Mac Roman
// bytes), dots dropped, runs of blanks as one space.
std::string header_key(std::string_view raw, Bytes bytes = Bytes::Utf8) {
    std::string out;
    const std::string_view s = trimmed(raw);
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char plain = 0;
        if (c < 0x80) {
            plain = lower_ascii(char(c));
        } else if (bytes == Bytes::MacRoman) {
            plain = mac_roman_unaccented(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            const uint32_t cp = uint32_t(c & 0x1F) << 6 | uint32_t(static_cast<unsigned char>(s[i + 1]) & 0x3F);
            plain = unaccented(cp);
            ++i;
        } else {
            plain = unaccented(c);
        }
        if (plain == 0 || plain == '.') continue;
        if (is_blank(plain)) {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
            continue;
        }
        out.push_back(plain);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool one_of(std::string_view key, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), key) != names.end();
}

std::optional<Column> terminal_column(std::string_view key) {
    if (key == "<date>") return DATE;
    if (key == "<time>") return TIME;
    if (key == "<open>") return OPEN;
    if (key == "<high>") return HIGH;
    if (key == "<low>") return LOW;
    if (key == "<close>") return CLOSE;
    return std::nullopt;
}

std::optional<Column> brazilian_column(std::string_view key) {
    if (one_of(key, {"ativo", "papel", "codigo", "simbolo", "ticker"})) return SYMBOL;
    if (one_of(key, {"data", "dia", "data/hora"})) return DATE;
    if (one_of(key, {"hora", "horario"})) return TIME;
    if (one_of(key, {"abertura", "abert", "abe", "preco de abertura"})) return OPEN;
    if (one_of(key, {"maxima", "maximo", "max", "preco maximo", "preco maxima"})) return HIGH;
    if (one_of(key, {"minima", "minimo", "min", "preco minimo", "preco minima"})) return LOW;
    if (one_of(key, {"fechamento", "fech", "ultimo", "preco de fechamento", "preco de fech"})) return CLOSE;
    return std::nullopt;
}

std::optional<Column> charting_column(std::string_view key) {
    if (one_of(key, {"time", "date", "datetime", "timestamp"})) return DATE;
    if (key == "open") return OPEN;
    if (key == "high") return HIGH;
    if (key == "low") return LOW;
    if (key == "close") return CLOSE;
    return std::nullopt;
}

// The name a missing column has in the file's own layout.
std::string_view header_name(CandleLayout layout, Column c) {
    static constexpr std::array<std::string_view, COLUMN_COUNT> TERMINAL = {"", "<DATE>", "<TIME>", "<OPEN>",
                                                                            "<HIGH>", "<LOW>", "<CLOSE>"};
    static constexpr std::array<std::string_view, COLUMN_COUNT> BRAZILIAN = {
        "Ativo", "Data", "Hora", "Abertura", "Máxima", "Mínima", "Fechamento"};
    static constexpr std::array<std::string_view, COLUMN_COUNT> CHARTING = {"", "time", "", "open",
                                                                            "high", "low", "close"};
    switch (layout) {
        case CandleLayout::HistoryCenter: return COLUMN_NAMES[c];
        case CandleLayout::Terminal: return TERMINAL[c];
        case CandleLayout::Brazilian: return BRAZILIAN[c];
        case CandleLayout::Charting: return CHARTING[c];
    }
    return COLUMN_NAMES[c];
}

// ---- dates and numbers ----

int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = m > 2 ? m - 3 : m + 9;
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool valid_date(int64_t y, int m, int d) {
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= DAYS[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads exactly `count` digits at s[pos]; advances pos.
std::optional<int64_t> digits(std::string_view s, size_t& pos, size_t count) {
    if (pos + count > s.size()) return std::nullopt;
    int64_t v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (!is_digit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    pos += count;
    return v;
}

// One or two digits.
std::optional<int64_t> short_number(std::string_view s, size_t& pos) {
    if (pos >= s.size() || !is_digit(s[pos])) return std::nullopt;
    int64_t v = s[pos++] - '0';
    if (pos < s.size() && is_digit(s[pos])) v = v * 10 + (s[pos++] - '0');
    return v;
}

bool take(std::string_view s, size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

bool take_any(std::string_view s, size_t& pos, std::string_view set) {
    if (pos < s.size() && set.find(s[pos]) != std::string_view::npos) {
        ++pos;
        return true;
    }
    return false;
}

// "hh:mm" or "hh:mm:ss" (the seconds of a minute's row do not count) at pos, as minutes
// of the day.
std::optional<int64_t> clock_minutes(std::string_view s, size_t& pos) {
    auto h = short_number(s, pos);
    if (!h || !take(s, pos, ':')) return std::nullopt;
    auto m = digits(s, pos, 2);
    if (!m || *h > 23 || *m > 59) return std::nullopt;
    if (take(s, pos, ':')) {
        auto sec = digits(s, pos, 2);
        if (!sec || *sec > 59) return std::nullopt;
        if (take(s, pos, '.'))
            while (pos < s.size() && is_digit(s[pos])) ++pos;
    }
    return *h * 60 + *m;
}

// "2026.03.05" (also with - or /) as a day number.
std::optional<int64_t> year_first_date(std::string_view s, size_t& pos) {
    auto y = digits(s, pos, 4);
    if (!y || !take_any(s, pos, ".-/")) return std::nullopt;
    auto m = short_number(s, pos);
    if (!m || !take_any(s, pos, ".-/")) return std::nullopt;
    auto d = short_number(s, pos);
    if (!d || !valid_date(*y, int(*m), int(*d))) return std::nullopt;
    return days_from_civil(*y, int(*m), int(*d));
}

// "05/03/2026" as a day number.
std::optional<int64_t> day_first_date(std::string_view s, size_t& pos) {
    auto d = short_number(s, pos);
    if (!d || !take(s, pos, '/')) return std::nullopt;
    auto m = short_number(s, pos);
    if (!m || !take(s, pos, '/')) return std::nullopt;
    auto y = digits(s, pos, 4);
    if (!y || !valid_date(*y, int(*m), int(*d))) return std::nullopt;
    return days_from_civil(*y, int(*m), int(*d));
}

void skip_blanks(std::string_view s, size_t& pos) {
    while (pos < s.size() && is_blank(s[pos])) ++pos;
}

constexpr std::array<double, 23> POW10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits with one optional decimal mark and, where `group` is set, marks between groups
// of three digits before it. Exact: the digits make a whole number below 2^53 divided by
// a power of ten, both held exactly, so the quotient is the nearest double. Longer texts
// go through the library's reader.
// `places` receives the decimals written, trailing zeros left out ("5.354,500" has 1).
std::optional<double> parse_decimal(std::string_view s, char decimal, char group, int& places) {
    if (s.empty()) return std::nullopt;
    uint64_t mantissa = 0;
    int significant = 0;
    int fraction = 0;
    bool seen_decimal = false;
    bool any_digit = false;
    size_t since_group = 0;
    bool grouped = false;
    int last_nonzero = 0;
    for (char c : s) {
        if (is_digit(c)) {
            any_digit = true;
            if (mantissa != 0 || c != '0') ++significant;
            if (significant <= 18) mantissa = mantissa * 10 + uint64_t(c - '0');
            if (seen_decimal) {
                ++fraction;
                if (c != '0') last_nonzero = fraction;
            } else {
                ++since_group;
            }
        } else if (c == decimal && !seen_decimal) {
            if (grouped && since_group != 3) return std::nullopt;
            seen_decimal = true;
        } else if (group != 0 && c == group && !seen_decimal) {
            if (since_group == 0 || since_group > 3 || (grouped && since_group != 3)) return std::nullopt;
            grouped = true;
            since_group = 0;
        } else {
            return std::nullopt;
        }
    }
    if (!any_digit || (grouped && !seen_decimal && since_group != 3)) return std::nullopt;
    places = last_nonzero;
    if (significant <= 18 && mantissa < (uint64_t(1) << 53) && fraction < int(POW10.size())) return double(mantissa) / POW10[size_t(fraction)];
    // Too many digits to hold exactly: the library rounds the plain text.
    std::string plain;
    for (char c : s) {
        if (c == group && group != 0) continue;
        plain.push_back(c == decimal ? '.' : c);
    }
    double v = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return v;
}

// A price as the layout writes it: the Brazilian export with a decimal comma and
// thousands dots (a lone dot that cannot be a thousands mark is a decimal point), the
// others with a decimal point; exponents through the library's reader. `places`
// receives the decimals the text needs.
std::optional<double> parse_price(std::string_view s, CandleLayout layout, int& places) {
    std::optional<double> v;
    if (layout == CandleLayout::Brazilian) {
        v = parse_decimal(s, ',', '.', places);
        if (!v && s.find(',') == std::string_view::npos && std::count(s.begin(), s.end(), '.') == 1)
            v = parse_decimal(s, '.', 0, places);
    } else {
        v = parse_decimal(s, '.', 0, places);
        if (!v && s.find_first_of("eE") != std::string_view::npos) {
            double x = 0;
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
            if (ec == std::errc() && end == s.data() + s.size()) {
                v = x;
                places = decimals_of(x);
            }
        }
    }
    // A program that wrote its doubles in full (2348.5950000000003) meant fewer places.
    if (v && places > 6) places = decimals_of(*v);
    // No market quotes below a billionth or above a trillion: such a number is a slip of
    // the export, and the chart could not place it.
    if (!v || !std::isfinite(*v) || !(*v >= MIN_PRICE) || !(*v <= MAX_PRICE)) return std::nullopt;
    return v;
}

int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A charting-site time: Unix seconds (UTC) or ISO-8601. Minutes in exchange time; a time
// with no offset or with −03:00 is taken as written, any other is moved to −03:00.
// `midnight_utc` tells a Unix time at 00:00 UTC (a daily row of such a file).
struct ChartTime {
    int64_t minute = 0;
    bool unix_midnight = false;
};
std::optional<ChartTime> chart_time(std::string_view s) {
    if (s.empty()) return std::nullopt;
    if (std::all_of(s.begin(), s.end(), is_digit)) {
        if (s.size() > 12) return std::nullopt;
        int64_t seconds = 0;
        for (char c : s) seconds = seconds * 10 + (c - '0');
        if (seconds > LAST_UNIX_SECOND) return std::nullopt;
        return ChartTime{floor_div(seconds, 60) + EXCHANGE_OFFSET_MINUTES, seconds % 86400 == 0};
    }
    size_t pos = 0;
    auto y = digits(s, pos, 4);
    if (!y || !take(s, pos, '-')) return std::nullopt;
    auto m = digits(s, pos, 2);
    if (!m || !take(s, pos, '-')) return std::nullopt;
    auto d = digits(s, pos, 2);
    if (!d || !valid_date(*y, int(*m), int(*d))) return std::nullopt;
    int64_t minute = days_from_civil(*y, int(*m), int(*d)) * 1440;
    if (pos == s.size()) return ChartTime{minute, false};
    if (!take_any(s, pos, "T ")) return std::nullopt;
    auto clock = clock_minutes(s, pos);
    if (!clock) return std::nullopt;
    minute += *clock;
    if (pos == s.size()) return ChartTime{minute, false};
    int64_t offset = 0;
    if (take_any(s, pos, "Zz")) {
        offset = 0;
    } else {
        const char sign = pos < s.size() ? s[pos] : 0;
        if (sign != '+' && sign != '-') return std::nullopt;
        ++pos;
        auto oh = digits(s, pos, 2);
        if (!oh) return std::nullopt;
        int64_t om = 0;
        if (pos < s.size()) {
            take(s, pos, ':');
            auto mm = digits(s, pos, 2);
            if (!mm) return std::nullopt;
            om = *mm;
        }
        if (*oh > 23 || om > 59) return std::nullopt;
        offset = (sign == '-' ? -1 : 1) * (*oh * 60 + om);
    }
    if (pos != s.size()) return std::nullopt;
    // Written in `offset`: UTC is minute − offset, and the exchange's clock reads that plus its own.
    return ChartTime{minute - offset + EXCHANGE_OFFSET_MINUTES, false};
}

// ---- rows ----

struct Row {
    int64_t minute = 0;
    uint32_t order = 0;  // position in the file, so that the last of equal times wins
    double open = 0, high = 0, low = 0, close = 0;
};

std::string line_prefix(std::string_view name, size_t line) {
    return std::string(name) + ", linha " + grouped_count(line) + ": ";
}

// The header and where each column sits in it.
struct Header {
    CandleLayout layout = CandleLayout::Terminal;
    char separator = ',';
    std::array<size_t, COLUMN_COUNT> at{};
    size_t fields = 0;
    bool data_from_first_line = false;  // no header: the first line is a row
};

// Splits a line on the separator into `out` (reused); the count of fields.
size_t split(std::string_view line, char separator, std::vector<std::string_view>& out, size_t wanted) {
    size_t n = 0;
    size_t start = 0;
    while (n < wanted) {
        const void* hit = std::memchr(line.data() + start, separator, line.size() - start);
        const size_t end = hit ? size_t(static_cast<const char*>(hit) - line.data()) : line.size();
        if (n == out.size()) out.emplace_back();
        out[n++] = line.substr(start, end - start);
        if (!hit) break;
        start = end + 1;
    }
    return n;
}

// The terminal's history-center export has no header: "2024.01.02,00:00,1.1043,…" —
// a year-first date, the time, then open, high, low and close.
std::optional<char> history_center_separator(std::string_view line) {
    size_t p = 0;
    if (!year_first_date(line, p) || p >= line.size()) return std::nullopt;
    const char separator = line[p];
    if (separator != ',' && separator != '\t' && separator != ';') return std::nullopt;
    ++p;
    if (!clock_minutes(line, p) || p >= line.size() || line[p] != separator) return std::nullopt;
    return separator;
}

std::expected<Header, std::string> read_header(std::string_view name, std::string_view line, size_t line_no) {
    const std::string refusal_tail = std::string(KNOWN_HEADERS);
    Header h;
    h.at.fill(NO_COLUMN);
    std::vector<std::string_view> fields;
    if (auto separator = history_center_separator(line)) {
        h.layout = CandleLayout::HistoryCenter;
        h.separator = *separator;
        h.fields = split(line, h.separator, fields, SIZE_MAX);
        if (h.fields < 6) return std::unexpected(line_prefix(name, line_no) + "falta a coluna " + std::string(COLUMN_NAMES[CLOSE]));
        for (Column c : {DATE, TIME, OPEN, HIGH, LOW, CLOSE}) h.at[c] = size_t(c) - 1;
        h.data_from_first_line = true;
        return h;
    }
    std::string_view first = trimmed(line.substr(0, line.find_first_of(",;\t")));
    if (first.empty() || is_digit(first.front()))
        return std::unexpected(std::string(name) + ": o arquivo não tem cabeçalho na primeira linha. " + refusal_tail);
    if (line.find('<') != std::string_view::npos) {
        h.layout = CandleLayout::Terminal;
        h.separator = line.find('\t') != std::string_view::npos ? '\t'
                      : line.find(',') != std::string_view::npos ? ','
                                                                 : ';';
    } else if (line.find(';') != std::string_view::npos) {
        h.layout = CandleLayout::Brazilian;
        h.separator = ';';
    } else {
        h.layout = CandleLayout::Charting;
        h.separator = line.find('\t') != std::string_view::npos && line.find(',') == std::string_view::npos ? '\t' : ',';
    }
    h.fields = split(line, h.separator, fields, SIZE_MAX);
    const Bytes bytes = header_bytes(line);
    auto match = [&](CandleLayout layout) {
        h.at.fill(NO_COLUMN);
        size_t known = 0;
        for (size_t i = 0; i < h.fields; ++i) {
            const std::string key = header_key(fields[i], bytes);
            std::optional<Column> c;
            switch (layout) {
                case CandleLayout::Terminal: c = terminal_column(key); break;
                case CandleLayout::Brazilian: c = brazilian_column(key); break;
                case CandleLayout::Charting: c = charting_column(key); break;
                case CandleLayout::HistoryCenter: break;
            }
            if (c && h.at[*c] == NO_COLUMN) {
                h.at[*c] = i;
                ++known;
            }
        }
        return known;
    };
    size_t known = match(h.layout);
    // The Brazilian export re-saved by a spreadsheet with commas (or tabs) between its cells.
    if (known == 0 && h.layout == CandleLayout::Charting) {
        known = match(CandleLayout::Brazilian);
        if (known != 0) h.layout = CandleLayout::Brazilian;
        else match(CandleLayout::Charting);
    }
    if (known == 0) return std::unexpected(std::string(name) + ": cabeçalho desconhecido. " + refusal_tail);
    for (Column c : {DATE, OPEN, HIGH, LOW, CLOSE}) {
        if (h.at[c] == NO_COLUMN)
            return std::unexpected(line_prefix(name, line_no) + "falta a coluna " + std::string(header_name(h.layout, c)));
    }
    return h;
}

std::string quoted(std::string_view column, std::string_view text) {
    // A cell is quoted back as written, cut short so that a runaway cell stays readable.
    std::string shown(text.substr(0, 40));
    if (text.size() > 40) shown += "…";
    return std::string(column) + " '" + shown + "'";
}

// The symbol kept from a cell or a file name: printable ASCII without blanks, at most 16.
// A symbol written in mixed case keeps it (US30m is not US30M); one in small letters only
// is a name typed in lower case and reads in capitals.
std::string clean_symbol(std::string_view raw) {
    std::string out;
    for (char c : trimmed(raw)) {
        if (c <= ' ' || c > '~' || c == '"' || c == '\\') continue;
        out.push_back(c);
        if (out.size() == 16) break;
    }
    if (std::none_of(out.begin(), out.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        for (char& c : out) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    return out;
}

}  // namespace

std::string grouped_count(uint64_t n) {
    std::string digits_text = std::to_string(n);
    std::string out;
    const size_t lead = digits_text.size() % 3;
    for (size_t i = 0; i < digits_text.size(); ++i) {
        if (i != 0 && (i - lead) % 3 == 0) out.push_back('.');
        out.push_back(digits_text[i]);
    }
    return out;
}

std::string_view file_name_of_path(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string symbol_from_file_name(std::string_view name) {
    std::string_view base = file_name_of_path(name);
    const size_t comma = base.find(',');
    if (comma != std::string_view::npos) {
        // The charting site's "EXCHANGE_SYMBOL, TIMEFRAME.csv": the symbol is what follows
        // the exchange (CME_MINI_NQ1! → NQ1!, BMFBOVESPA_WIN1! → WIN1!), or the whole
        // name when there is no exchange (WINFUT, 1.csv).
        base = base.substr(0, comma);
        if (const size_t under = base.rfind('_'); under != std::string_view::npos) base = base.substr(under + 1);
    } else {
        base = base.substr(0, base.find_first_of("_-."));
    }
    std::string symbol = clean_symbol(base);
    return symbol.empty() ? "ARQUIVO" : symbol;
}

namespace {

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | cp >> 6));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | cp >> 12));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | cp >> 18));
        out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 after its byte-order mark, as UTF-8; a lone surrogate reads as U+FFFD.
std::string utf8_of_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unit = [&](size_t i) {
        const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? uint32_t(b0) << 8 | b1 : uint32_t(b1) << 8 | b0;
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        append_utf8(out, cp);
    }
    return out;
}

// Whether the bytes hold a carriage return that no line feed follows (a file saved on an
// old Mac, or joined from such files).
bool has_lone_cr(std::string_view bytes) {
    for (size_t pos = 0;;) {
        const void* hit = std::memchr(bytes.data() + pos, '\r', bytes.size() - pos);
        if (!hit) return false;
        pos = size_t(static_cast<const char*>(hit) - bytes.data()) + 1;
        if (pos == bytes.size() || bytes[pos] != '\n') return true;
    }
}

// Every line end (CR LF, CR alone, LF alone) as one LF.
std::string with_lf_line_ends(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

// The tick inferred as for the carried tape, but from every row.
double infer_tick_size_of_all(std::span<const TapeCandle> candles) {
    std::vector<double> values;
    values.reserve(candles.size() * 4);
    for (const TapeCandle& c : candles) values.insert(values.end(), {c.open, c.high, c.low, c.close});
    std::sort(values.begin(), values.end());
    double best = 1e9;
    for (size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        if (d > 1e-9 && d < best) best = d;
    }
    return best;
}

// A price of a refusal, written as the program writes prices, with the decimals the
// file wrote it with.
std::string price_text(double value, int places) { return format_price(value, places); }

// Why a row's prices cannot be a candle: the high below the low, or the open or close
// outside them. Empty when they can.
std::string bad_candle(double open, double high, double low, double close, const std::array<int, 4>& places) {
    if (low <= std::min(open, close) && std::max(open, close) <= high) return {};  // the common case, no text
    const std::string o = price_text(open, places[0]), h = price_text(high, places[1]),
                      l = price_text(low, places[2]), c = price_text(close, places[3]);
    if (high < low) return "máxima " + h + " abaixo da mínima " + l;
    if (close < low) return "fechamento " + c + " abaixo da mínima " + l;
    if (close > high) return "fechamento " + c + " acima da máxima " + h;
    if (open < low) return "abertura " + o + " abaixo da mínima " + l;
    return "abertura " + o + " acima da máxima " + h;
}

}  // namespace

std::expected<CandleFile, std::string> read_candle_file(std::string_view path, std::string_view bytes) {
    const std::string name(file_name_of_path(path));
    if (bytes.size() > CANDLE_FILE_MAX_BYTES) return std::unexpected(name + ": o arquivo passa de 64 MiB");

    // Encodings. UTF-8 with or without its mark, Latin-1, Windows-1252 and Mac Roman are
    // read as they are (only the header has letters); UTF-16 with its mark is turned into
    // UTF-8 first. Anything else is named, so that the teacher knows what to save it as.
    std::string decoded;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    } else if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) || bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        return std::unexpected(name + ": o arquivo está em UTF-32, que não é lido; salve-o em UTF-8");
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        decoded = utf8_of_utf16(bytes.substr(2), bytes[0] == '\xFE');
        bytes = decoded;
    } else if (std::memchr(bytes.data(), '\0', std::min<size_t>(bytes.size(), 4096)) != nullptr) {
        return std::unexpected(name +
                               ": o arquivo parece estar em UTF-16 sem a marca de ordem dos bytes (ou não é texto); "
                               "salve-o em UTF-8");
    }
    // Line ends: a carriage return alone also ends a line.
    std::string relined;
    if (has_lone_cr(bytes)) {
        relined = with_lf_line_ends(bytes);
        bytes = relined;
    }
    // Counted before anything is parsed: every line but the header is a row.
    const size_t line_feeds = size_t(std::count(bytes.begin(), bytes.end(), '\n'));
    const size_t lines = line_feeds + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
    if (lines > CANDLE_FILE_MAX_ROWS) {
        return std::unexpected(name + ": " + grouped_count(lines - 1) + " linhas passam do limite de " +
                               grouped_count(CANDLE_FILE_MAX_ROWS - 1) + " candles");
    }
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return is_blank(c) || c == '\n'; }))
        return std::unexpected(name + ": o arquivo está vazio");

    // Lines one by one; `line_no` counts from 1 as an editor does, blank lines included.
    size_t pos = 0;
    size_t line_no = 0;
    bool line_ended = true;  // the line just taken ended with a line feed
    auto next_line = [&](std::string_view& line) {
        if (pos >= bytes.size()) return false;
        const void* hit = std::memchr(bytes.data() + pos, '\n', bytes.size() - pos);
        const size_t end = hit ? size_t(static_cast<const char*>(hit) - bytes.data()) : bytes.size();
        line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line_ended = hit != nullptr;
        pos = end + 1;
        ++line_no;
        return true;
    };
    std::string_view line;
    // Blank lines before the header are passed over.
    while (next_line(line) && trimmed(line).empty()) {
    }
    auto header = read_header(name, line, line_no);
    if (!header) return std::unexpected(header.error());
    const Header& h = *header;

    CandleFile out;
    out.layout = h.layout;
    std::vector<Row> rows;
    rows.reserve(lines);
    std::string symbol;
    std::vector<std::string_view> fields;
    size_t wanted = 0;
    for (size_t at : h.at)
        if (at != NO_COLUMN) wanted = std::max(wanted, at + 1);
    bool all_unix_midnight = true;
    bool any_unix = false;
    int places_max = 0;
    // A Brazilian header between commas: a decimal comma would split a price in two.
    const bool comma_brazilian = h.layout == CandleLayout::Brazilian && h.separator != ';';

    bool first = h.data_from_first_line;
    while (first || next_line(line)) {
        first = false;
        if (trimmed(line).empty()) continue;
        const size_t n = split(line, h.separator, fields, wanted);
        auto cell = [&](Column c) { return trimmed(fields[h.at[c]]); };
        if (comma_brazilian) {
            const size_t all = size_t(std::count(line.begin(), line.end(), h.separator)) + 1;
            if (all > h.fields) {
                return std::unexpected(line_prefix(name, line_no) + "a linha tem " + std::to_string(all) +
                                       " colunas e o cabeçalho " + std::to_string(h.fields) +
                                       ": o separador é a vírgula, que também é a vírgula decimal dos preços. "
                                       "Salve o arquivo com ponto e vírgula (;) como separador");
            }
        }
        for (Column c : {DATE, TIME, OPEN, HIGH, LOW, CLOSE}) {
            if (h.at[c] != NO_COLUMN && h.at[c] >= n)
                return std::unexpected(line_prefix(name, line_no) + "falta a coluna " +
                                       std::string(header_name(h.layout, c)));
        }
        Row row;
        row.order = uint32_t(rows.size());
        // When.
        const std::string_view date = cell(DATE);
        switch (h.layout) {
            case CandleLayout::Terminal:
            case CandleLayout::HistoryCenter:
            case CandleLayout::Brazilian: {
                size_t p = 0;
                auto day = h.layout == CandleLayout::Brazilian ? day_first_date(date, p) : year_first_date(date, p);
                if (!day) return std::unexpected(line_prefix(name, line_no) + quoted("data", date) + " não é uma data válida");
                row.minute = *day * 1440;
                // A date cell may carry its time after a blank.
                skip_blanks(date, p);
                std::optional<int64_t> clock;
                if (p < date.size()) {
                    clock = clock_minutes(date, p);
                    if (!clock || p != date.size())
                        return std::unexpected(line_prefix(name, line_no) + quoted("data", date) + " não é uma data válida");
                }
                if (h.at[TIME] != NO_COLUMN) {
                    const std::string_view time = cell(TIME);
                    size_t q = 0;
                    clock = clock_minutes(time, q);
                    if (!clock || q != time.size())
                        return std::unexpected(line_prefix(name, line_no) + quoted("hora", time) + " não é um horário válido");
                }
                if (clock) row.minute += *clock;
                break;
            }
            case CandleLayout::Charting: {
                auto t = chart_time(date);
                if (!t) return std::unexpected(line_prefix(name, line_no) + quoted("time", date) + " não é um horário");
                const bool unix = std::all_of(date.begin(), date.end(), is_digit);
                any_unix = any_unix || unix;
                all_unix_midnight = all_unix_midnight && unix && t->unix_midnight;
                row.minute = t->minute;
                break;
            }
        }
        // Prices.
        double* targets[] = {&row.open, &row.high, &row.low, &row.close};
        const Column price_columns[] = {OPEN, HIGH, LOW, CLOSE};
        std::array<int, 4> places{};
        for (size_t k = 0; k < 4; ++k) {
            const std::string_view text = cell(price_columns[k]);
            auto v = parse_price(text, h.layout, places[k]);
            if (!v)
                return std::unexpected(line_prefix(name, line_no) + quoted(COLUMN_NAMES[price_columns[k]], text) +
                                       " não é um preço");
            *targets[k] = *v;
        }
        // A candle's high is at or above its open, close and low, its low at or below
        // them; a row that breaks this was damaged, and is refused rather than drawn as
        // a wick across the chart. A flat candle (all four equal) is a candle.
        if (std::string why = bad_candle(row.open, row.high, row.low, row.close, places); !why.empty())
            return std::unexpected(line_prefix(name, line_no) + why);
        // A last line without its line feed that is short of the header's columns was cut
        // (a copy that stopped in the middle): its last cell cannot be trusted.
        if (!line_ended && pos >= bytes.size() && !h.data_from_first_line) {
            const size_t all = size_t(std::count(line.begin(), line.end(), h.separator)) + 1;
            if (all < h.fields) {
                return std::unexpected(line_prefix(name, line_no) + "a última linha está cortada (" + std::to_string(all) +
                                       " de " + std::to_string(h.fields) + " colunas)");
            }
        }
        places_max = std::max({places_max, places[0], places[1], places[2], places[3]});
        if (symbol.empty() && h.at[SYMBOL] != NO_COLUMN && h.at[SYMBOL] < n) symbol = clean_symbol(cell(SYMBOL));
        rows.push_back(row);
    }
    if (rows.empty()) return std::unexpected(name + ": o arquivo não tem candles depois do cabeçalho");

    // A file of Unix times all at midnight UTC holds one row a day: its dates stand as written.
    if (h.layout == CandleLayout::Charting && any_unix && all_unix_midnight) {
        for (Row& r : rows) r.minute = (r.minute - EXCHANGE_OFFSET_MINUTES) / 1440 * 1440;
    }

    // Time order. Of rows with the same time the last in the file's own order of time
    // wins: the lower one in a file written oldest first, the upper one in a file
    // written newest first.
    size_t steps_back = 0, steps_on = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        steps_back += rows[i].minute < rows[i - 1].minute;
        steps_on += rows[i].minute > rows[i - 1].minute;
    }
    const bool newest_first = steps_back > steps_on;
    if (newest_first) {
        std::reverse(rows.begin(), rows.end());
        for (size_t i = 0; i < rows.size(); ++i) rows[i].order = uint32_t(i);
    }
    if (!std::is_sorted(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.minute < b.minute; })) {
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a.minute < b.minute || (a.minute == b.minute && a.order < b.order); });
    }
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i + 1 < rows.size() && rows[i + 1].minute == rows[i].minute) {  // a later row has this time
            const Row& a = rows[i];
            const Row& b = rows[i + 1];
            if (a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close) ++out.duplicates;
            else ++out.conflicting;
            continue;
        }
        rows[kept++] = rows[i];
    }
    rows.resize(kept);

    out.tape.symbol = symbol.empty() ? symbol_from_file_name(name) : symbol;
    out.tape.candles.resize(rows.size());
    int64_t label_day = INT64_MIN;
    CandleLabel day_label;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        TapeCandle& c = out.tape.candles[i];
        c.has_time = true;
        c.minute = r.minute;
        const int64_t day = day_number(r.minute);
        if (day != label_day) {
            day_label = label_of_minute(day * 1440);
            label_day = day;
        }
        c.label = day_label;
        const int64_t mod = r.minute - day * 1440;
        c.label.chars[11] = char('0' + mod / 600);
        c.label.chars[12] = char('0' + mod / 60 % 10);
        c.label.chars[14] = char('0' + mod % 60 / 10);
        c.label.chars[15] = char('0' + mod % 10);
        c.open = r.open;
        c.high = r.high;
        c.low = r.low;
        c.close = r.close;
    }
    out.tick_size = infer_tick_size(out.tape.candles);
    // The first rows may all sit on a coarser grid than the file's finest price (whole
    // points for months, then half points): the grid is then looked for in every row.
    if (decimals_of(out.tick_size) < places_max) out.tick_size = infer_tick_size_of_all(out.tape.candles);
    out.price_decimals = std::max(places_max, decimals_of(out.tick_size));
    // Prices that never differ give no grid: the last decimal written is the grid, so that
    // the tick path does not round every price to a multiple of a billion (zero).
    if (out.tick_size >= 1e9) out.tick_size = std::pow(10.0, -out.price_decimals);
    out.tape.tick_size = out.tick_size;
    out.tape.price_decimals = out.price_decimals;
    out.base_timeframe = infer_base_timeframe(out.tape.candles);
    return out;
}

}  // namespace model
