/*
 * Turns a tape's candles into the text of a candle file in one of four layouts. Each layout writes
 * an optional header line, then one row per candle. Date and time are cut from fixed positions of
 * the candle's "dd/mm/yyyy hh:mm" label. Prices are written either as shortest round-trip numbers
 * or as two-decimal numbers with thousands dots and a decimal comma. The volume, tick and spread
 * columns hold constant filler numbers, and only the Brazilian layout reverses the tape's order.
 */
#include "candle_export.h"

#include <charconv>
#include <cstdio>

namespace tapegen {

namespace {

// The shortest text that reads back to the same value.
std::string plain_number(double v) {
    // std::to_chars with no format gives the shortest text that parses back to the same double; 64
    // chars is ample. On an error the field becomes "0" rather than being left empty.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// 187035 → "187.035,00"; 5123.5 → "5.123,50".
std::string brazilian_number(double v) {
    // "%.2f" fixes two decimals. A dot goes before every digit whose count of remaining digits is
    // a multiple of three. Trace for 187035: "187035.00" gives a whole part of 6 digits; at i=3,
    // (6-3)%3==0 adds a dot, giving "187.035", and the decimals follow after a comma.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    std::string text(buffer);
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i != 0 && (whole.size() - i) % 3 == 0) out.push_back('.');
        out.push_back(whole[i]);
    }
    return out + "," + text.substr(dot + 1);
}

}  // namespace

std::string write_candle_file(const model::Tape& tape, model::CandleLayout layout) {
    std::string out;
    // A size hint of about 64 bytes per row plus the header; longer output still grows as needed.
    out.reserve(tape.candles.size() * 64 + 128);
    switch (layout) {
        case model::CandleLayout::Terminal:
            out += "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\n";
            for (const model::TapeCandle& c : tape.candles) {
                // From a label "dd/mm/yyyy hh:mm", the year is at 6..9, the month at 3..4, the day
                // at 0..1 and the time at 11..15. The row starts "yyyy.mm.dd<TAB>hh:mm:00<TAB>".
                const std::string_view label = c.label.view();  // dd/mm/yyyy hh:mm
                out.append(label.substr(6, 4)).push_back('.');
                out.append(label.substr(3, 2)).push_back('.');
                out.append(label.substr(0, 2)).push_back('\t');
                out.append(label.substr(11, 5)).append(":00\t");
                out += plain_number(c.open) + '\t' + plain_number(c.high) + '\t' + plain_number(c.low) + '\t' +
                       plain_number(c.close) + "\t120\t0\t5\n";
            }
            break;
        case model::CandleLayout::Brazilian:
            out += "Ativo;Data;Hora;Abertura;Máxima;Mínima;Fechamento;Volume;Quantidade\n";
            // Reverse iterators write the rows in the reverse of the tape's order.
            for (auto it = tape.candles.rbegin(); it != tape.candles.rend(); ++it) {
                const model::TapeCandle& c = *it;
                const std::string_view label = c.label.view();
                out += tape.symbol + ';';
                // Here the date keeps the label's dd/mm/yyyy order, followed by hh:mm:00.
                out.append(label.substr(0, 10)).push_back(';');
                out.append(label.substr(11, 5)).append(":00;");
                out += brazilian_number(c.open) + ';' + brazilian_number(c.high) + ';' + brazilian_number(c.low) +
                       ';' + brazilian_number(c.close) + ";1.234.567,00;4.321\n";
            }
            break;
        case model::CandleLayout::Charting:
            out += "time,open,high,low,close,Volume\n";
            for (const model::TapeCandle& c : tape.candles) {
                // The time column is in seconds: the candle's minute less
                // model::EXCHANGE_OFFSET_MINUTES, times 60. No label is used.
                const int64_t seconds = (c.minute - model::EXCHANGE_OFFSET_MINUTES) * 60;
                out += std::to_string(seconds) + ',' + plain_number(c.open) + ',' + plain_number(c.high) + ',' +
                       plain_number(c.low) + ',' + plain_number(c.close) + ",321\n";
            }
            break;
        case model::CandleLayout::HistoryCenter:
            // This layout has no header line, and its time is hh:mm without seconds.
            for (const model::TapeCandle& c : tape.candles) {
                const std::string_view label = c.label.view();
                out.append(label.substr(6, 4)).push_back('.');
                out.append(label.substr(3, 2)).push_back('.');
                out.append(label.substr(0, 2)).push_back(',');
                out.append(label.substr(11, 5)).push_back(',');
                out += plain_number(c.open) + ',' + plain_number(c.high) + ',' + plain_number(c.low) + ',' +
                       plain_number(c.close) + ",1234\n";
            }
            break;
    }
    // A layout outside the four cases yields an empty string.
    return out;
}

}  // namespace tapegen
