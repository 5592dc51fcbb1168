#pragma once
// Candle files the teacher brings: the text layouts that trading platforms and
// charting sites export, recognised by their header line (or, for the terminal's
// history-center export, by a first line that is a row) and turned into a tape the
// Replay plays like the carried one (rows in time order, one candle per time, symbol,
// tick size and spacing inferred). Every refusal is a Portuguese text naming the file,
// the line and the column.
//
// Accepted headers (case, accents, surrounding blanks and quotes never matter):
//   terminal export (tab or comma): <DATE> <TIME> <OPEN> <HIGH> <LOW> <CLOSE>, others
//     such as <TICKVOL> <VOL> <SPREAD> ignored; without <TIME> the file is daily;
//   Brazilian platform export (semicolon):
//     symbol  Ativo, Papel, Código, Símbolo, Ticker
//     date    Data, Dia, Data/Hora (a date cell may carry its time after a blank)
//     time    Hora, Horário
//     open    Abertura, Abert, Abe, Preço de abertura
//     high    Máxima, Máximo, Máx, Preço máximo, Preço máxima
//     low     Mínima, Mínimo, Mín, Preço mínimo, Preço mínima
//     close   Fechamento, Fech, Último, Preço de fechamento, Preço de fech
//     anything else (Volume, Quantidade, Negócios …) ignored; without a time the file is daily;
//     the same header between commas (a spreadsheet's re-save) when no price has a decimal comma;
//   charting-site export (comma): time (or date, datetime, timestamp), open, high, low,
//     close, others (volume …) ignored;
//   history-center export (no header): 2024.01.02,00:00,open,high,low,close,volume.
// A row whose open or close lies outside its high and low is refused, and so is a last line
// cut short; of rows with the same time the last in the file's own order of time stands.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "model/tape.h"

namespace model {

// HistoryCenter: the terminal's history-center export, without a header:
// date (yyyy.mm.dd), time, open, high, low, close, volume.
enum class CandleLayout : uint8_t { Terminal = 0, Brazilian = 1, Charting = 2, HistoryCenter = 3 };

// The largest file read, and the row count refused before any row is parsed.
inline constexpr size_t CANDLE_FILE_MAX_BYTES = size_t(64) << 20;
inline constexpr size_t CANDLE_FILE_MAX_ROWS = 2'000'000;
// The exchange's local time is UTC−03:00; times written in another offset move to it.
inline constexpr int64_t EXCHANGE_OFFSET_MINUTES = -180;
// A tape spaced wider than this opens one bar per row, with no other time frame.
inline constexpr int64_t LONGEST_INTRADAY_SPACING = 60;

// A file turned into a tape.
struct CandleFile {
    CandleLayout layout = CandleLayout::Terminal;
    Tape tape;                  // rows in time order, one per time
    size_t duplicates = 0;      // rows dropped because a later row repeated them exactly
    size_t conflicting = 0;     // rows dropped because a later row had the same time and other prices
    double tick_size = 1;       // inferred as for the carried tape (from every row when the first are coarser)
    int price_decimals = 0;     // decimals of the finest price written, at least those of the tick
    int64_t base_timeframe = 1; // minutes between rows, inferred as for the carried tape
};

// Reads a whole file (UTF-8 with or without its mark, Latin-1, Windows-1252, Mac Roman,
// UTF-16 with its mark; LF, CR LF or CR line ends); `name` (a path or a bare name) names it in the texts.
std::expected<CandleFile, std::string> read_candle_file(std::string_view name, std::string_view bytes);

// The last part of a path (after the last / or \).
std::string_view file_name_of_path(std::string_view path);
// The symbol a file name gives: up to the first _, - or ., in upper case.
std::string symbol_from_file_name(std::string_view name);
// Whether a tape of this spacing opens one bar per row (daily files, hours above 60 minutes).
inline bool one_bar_per_row(int64_t base_timeframe) { return base_timeframe > LONGEST_INTRADAY_SPACING; }
// A count with "." between groups of three digits: 1.234.
std::string grouped_count(uint64_t n);

}  // namespace model
