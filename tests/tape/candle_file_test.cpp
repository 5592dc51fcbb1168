/*
 * Tests model::read_candle_file, which turns the text of a candle export into a tape, a detected
 * layout, a tick size, a base timeframe, price decimals and counts of repeated rows, or into a
 * Portuguese error naming the file and often the line. The round trip writes the tape from
 * model::load_tape in each layout through tapegen and expects it back candle for candle. The
 * variant table pins what each real-world form of a layout must yield, and the refusal table pins
 * exact error texts. Later tests cover decimals, cut files, encodings and repeated times, with
 * times compared as minute numbers built by at().
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "candle_export.h"
#include "model/candle_file.h"
#include "model/money_format.h"
#include "model/tape.h"
#include "tapegen.h"

namespace {

using model::CandleLayout;

// Minute number is days_from_civil's day count times 1440 plus the minute of the day; 09:01, for
// example, adds 541 to the day's first minute.
int64_t at(int y, int mo, int d, int h, int mi) { return tapegen::days_from_civil(y, mo, d) * 1440 + h * 60 + mi; }

// ---------------------------------------------------------------------------
// Round trip: the carried tape written in each layout reads back as itself.

TEST(CandleFileRoundTrip, EachLayoutGivesBackTheCarriedTape) {
    // The carried tape is the reference: its days, tick and base timeframe are inferred once so
    // that every read-back layout can be compared with them.
    const model::Tape tape = model::load_tape();
    const model::DayList days = model::list_days(tape.candles);
    const double tick = model::infer_tick_size(tape.candles);
    const int64_t base = model::infer_base_timeframe(tape.candles);
    for (CandleLayout layout : {CandleLayout::Terminal, CandleLayout::Brazilian, CandleLayout::Charting}) {
        SCOPED_TRACE(int(layout));
        const std::string text = tapegen::write_candle_file(tape, layout);
        // The file name supplies the symbol, expected as WINFUT below.
        auto file = model::read_candle_file("winfut_1m.csv", text);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->layout, layout);
        // A written tape has no repeated minutes, so reading it back must drop nothing.
        EXPECT_EQ(file->duplicates, 0u);
        EXPECT_EQ(file->tape.symbol, "WINFUT");
        ASSERT_EQ(file->tape.candles.size(), tape.candles.size());
        for (size_t i = 0; i < tape.candles.size(); ++i) {
            const model::TapeCandle& a = tape.candles[i];
            const model::TapeCandle& b = file->tape.candles[i];
            // One assertion over all fields stops at the first differing candle instead of
            // reporting every later one as well.
            ASSERT_TRUE(b.has_time && a.minute == b.minute && a.label == b.label && a.open == b.open &&
                        a.high == b.high && a.low == b.low && a.close == b.close)
                << "candle " << i << " " << b.label.str();
        }
        EXPECT_EQ(model::list_days(file->tape.candles), days);
        EXPECT_EQ(file->tick_size, tick);
        EXPECT_EQ(file->base_timeframe, base);
    }
}

// ---------------------------------------------------------------------------
// Variants each layout meets in the wild.

struct Variant {
    const char* what;
    const char* name;
    std::string text;
    CandleLayout layout;
    std::string symbol;
    size_t count;
    // The first_ fields describe the earliest candle after reading, which for a newest-first file
    // is its last row.
    int64_t first_minute;
    double first_open, first_high, first_low, first_close;
    // base is the number of minutes between candles, 1440 for daily data; tick is the price grid.
    int64_t base;
    double tick;
    // Compared against duplicates plus conflicting, so a case need not say which count a repeat
    // falls in; most cases leave it at 0.
    size_t duplicates = 0;
};

TEST(CandleFileVariants, ReadAsTheTeacherMeantThem) {
    // The expected first minute is the earliest row even where the file lists the newest first. In
    // the offsets case 12:00Z, 09:01-03:00 and 13:02+01:00 become 09:00, 09:01 and 09:02 exchange
    // time, three hours behind UTC. The Unix cases add 180 minutes to the exchange minute before
    // turning it into seconds, so reading them back must take those three hours off again. In the
    // repeat case the later 09:00 row, closing at 200, replaces the first one at 100.
    const std::vector<Variant> variants = {
        {"decimal commas, thousands dots, newest first, accents and case in the header",
         "export.csv",
         "ativo;DATA;hora;ABERTURA;MÁXIMA;Mínima;FECHAMENTO;Volume;Quantidade\n"
         "WDOJ26;05/03/2026;09:01:00;5.123,50;5.125,00;5.120,00;5.124,50;1.000,00;12\n"
         "WDOJ26;05/03/2026;09:00:00;5.120,00;5.124,00;5.119,50;5.123,50;2.000,00;7\n",
         CandleLayout::Brazilian, "WDOJ26", 2, at(2026, 3, 5, 9, 0), 5120, 5124, 5119.5, 5123.5, 1, 0.5},
        {"other Portuguese names, Latin-1 accents, no Ativo column",
         "petr4_diario.csv",
         "Dia;Hor\xE1rio;Pre\xE7o de abertura;M\xE1x.;M\xEDn.;\xDAltimo;Neg\xF3\x63ios\n"
         "06/03/2026;10:00;38,10;38,40;38,00;38,35;100\n"
         "06/03/2026;10:15;38,35;38,50;38,30;38,45;120\n",
         CandleLayout::Brazilian, "PETR4", 2, at(2026, 3, 6, 10, 0), 38.1, 38.4, 38, 38.35, 15, 0.05},
        {"a date cell that carries its time",
         "ind.csv",
         "Ativo;Data;Abertura;Maximo;Minimo;Fechamento\n"
         "INDFUT;05/03/2026 09:00;187035;187065;186890;186950\n"
         "INDFUT;05/03/2026 09:01;186950;186950;186830;186890\n",
         CandleLayout::Brazilian, "INDFUT", 2, at(2026, 3, 5, 9, 0), 187035, 187065, 186890, 186950, 1, 30},
        {"ISO times with offsets: Z, -03:00 and +01:00 all land on exchange time",
         "win-iso.csv",
         "Time,Open,High,Low,Close,Volume,Extra\n"
         "2026-03-05T12:00:00Z,100,110,95,105,1,x\n"
         "2026-03-05T09:01:00-03:00,105,106,104,105,1,x\n"
         "2026-03-05T13:02:00+01:00,105,107,103,106,1,x\n",
         CandleLayout::Charting, "WIN", 3, at(2026, 3, 5, 9, 0), 100, 110, 95, 105, 1, 1},
        {"ISO time without an offset is taken as written",
         "dol.csv",
         "time,open,high,low,close\n2026-03-05 09:00,5000.5,5001,5000,5000.5\n2026-03-05 09:05,5000.5,5002,5000,5001\n",
         CandleLayout::Charting, "DOL", 2, at(2026, 3, 5, 9, 0), 5000.5, 5001, 5000, 5000.5, 5, 0.5},
        {"Unix seconds move from UTC to exchange time",
         "wdo_fut.csv",
         "time,open,high,low,close\n" + std::to_string((at(2026, 3, 5, 9, 0) + 180) * 60) +
             ",5120,5124,5119.5,5123.5\n" + std::to_string((at(2026, 3, 5, 9, 1) + 180) * 60) +
             ",5123.5,5124,5123,5124\n",
         CandleLayout::Charting, "WDO", 2, at(2026, 3, 5, 9, 0), 5120, 5124, 5119.5, 5123.5, 1, 0.5},
        {"Unix seconds all at midnight UTC are dates",
         "btc.csv",
         "time,open,high,low,close\n" + std::to_string(tapegen::days_from_civil(2026, 3, 5) * 86400) +
             ",100,120,90,110\n" + std::to_string(tapegen::days_from_civil(2026, 3, 6) * 86400) + ",110,130,100,120\n",
         CandleLayout::Charting, "BTC", 2, at(2026, 3, 5, 0, 0), 100, 120, 90, 110, 1440, 10},
        {"a daily file has no <TIME>",
         "win_daily.csv",
         "<DATE>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<TICKVOL>\n2026.03.05,187000,188000,186000,187500,1\n"
         "2026.03.06,187500,189000,187000,188500,1\n2026.03.09,188500,188600,185000,185500,1\n",
         CandleLayout::Terminal, "WIN", 3, at(2026, 3, 5, 0, 0), 187000, 188000, 186000, 187500, 1440, 100},
        {"a 5-minute file",
         "win5.csv",
         "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>\n2026.03.05,09:00,100,110,95,105\n2026.03.05,09:05,105,110,100,"
         "110\n2026.03.05,09:10,110,115,105,110\n",
         CandleLayout::Terminal, "WIN5", 3, at(2026, 3, 5, 9, 0), 100, 110, 95, 105, 5, 5},
        {"a tab file with a byte-order mark and CRLF line ends",
         "WDO$N_M1.txt",
         "\xEF\xBB\xBF<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\r\n"
         "2026.03.05\t09:00:00\t5120.5\t5124\t5119.5\t5123.5\t10\t0\t1\r\n"
         "2026.03.05\t09:01:00\t5123.5\t5124\t5123\t5124\t10\t0\t1\r\n",
         CandleLayout::Terminal, "WDO$N", 2, at(2026, 3, 5, 9, 0), 5120.5, 5124, 5119.5, 5123.5, 1, 0.5},
        {"trailing empty lines",
         "win.csv",
         "time,open,high,low,close\n2026-03-05T09:00,100,105,95,100\n\n\n",
         CandleLayout::Charting, "WIN", 1, at(2026, 3, 5, 9, 0), 100, 105, 95, 100, 1, 5},
        {"a repeated time keeps the last row and counts the dropped one",
         "win.csv",
         "time,open,high,low,close\n2026-03-05T09:00,100,105,95,100\n2026-03-05T09:01,1,1,1,1\n"
         "2026-03-05T09:00,200,205,195,200\n",
         CandleLayout::Charting, "WIN", 2, at(2026, 3, 5, 9, 0), 200, 205, 195, 200, 1, 5, 1},
        {"a flat candle (open = high = low = close) is a candle",
         "win.csv",
         "time,open,high,low,close\n2026-03-05T09:00,100,100,100,100\n2026-03-05T09:01,100,105,100,105\n",
         CandleLayout::Charting, "WIN", 2, at(2026, 3, 5, 9, 0), 100, 100, 100, 100, 1, 5},
        {"Brazilian values without a decimal comma: a dot between thousands, or a lone decimal point",
         "win.csv",
         "Data;Hora;Abertura;Máxima;Mínima;Fechamento\n05/03/2026;09:00;187.035;187.065;186.890;186.950\n",
         CandleLayout::Brazilian, "WIN", 1, at(2026, 3, 5, 9, 0), 187035, 187065, 186890, 186950, 1, 30},
        {"a lone dot with two decimals is a decimal point",
         "petr4.csv",
         "Data;Hora;Abertura;Máxima;Mínima;Fechamento\n05/03/2026;10:00;38.10;38.40;38.00;38.35\n",
         CandleLayout::Brazilian, "PETR4", 1, at(2026, 3, 5, 10, 0), 38.1, 38.4, 38, 38.35, 1, 0.05},
        {"the Brazilian export re-saved with commas, prices without decimal commas",
         "WINJ20_1min.csv",
         "Ativo,Data,Hora,Abertura,Máximo,Mínimo,Fechamento,Volume,Quantidade\n"
         "WINJ20,31/03/2020,17:54:00,72080,72120,71950,71950,10717936558,7445\n"
         "WINJ20,31/03/2020,17:53:00,72020,72110,71935,72080,5834255485,4050\n",
         CandleLayout::Brazilian, "WINJ20", 2, at(2020, 3, 31, 17, 53), 72020, 72110, 71935, 72080, 1, 10},
        {"the terminal's history-center export, without a header",
         "EURUSD1.csv",
         "2024.01.02,00:00,1.1043,1.1050,1.1030,1.1045,1234\n2024.01.02,00:01,1.1045,1.1046,1.1040,1.1041,87\n",
         CandleLayout::HistoryCenter, "EURUSD1", 2, at(2024, 1, 2, 0, 0), 1.1043, 1.1050, 1.1030, 1.1045, 1, 0.0001},
        {"a Mac Roman header (á is 0x87) with CR-only line ends and the time in the date cell",
         "WINFUTV_F_0_1min.csv",
         "Data;Abertura;M\x87xima;M\x92nima;Fechamento;Estudo\r\n16/09/2025 17:37;145480;145495;145475;145490;1\r"
         "16/09/2025 17:36;145480;145505;145475;145485;145501,75\r",
         CandleLayout::Brazilian, "WINFUTV", 2, at(2025, 9, 16, 17, 36), 145480, 145505, 145475, 145485, 1, 5},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        // Each name sits behind a Windows folder, so the symbol must be taken from after the last
        // backslash.
        auto file = model::read_candle_file(std::string("C:\\Users\\prof\\Downloads\\") + v.name, v.text);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->layout, v.layout);
        EXPECT_EQ(file->tape.symbol, v.symbol);
        ASSERT_EQ(file->tape.candles.size(), v.count);
        const model::TapeCandle& c = file->tape.candles.front();
        EXPECT_EQ(c.minute, v.first_minute) << c.label.str();
        // The label must be the one label_of_minute gives, so labels follow the minute and not the
        // raw cell text.
        EXPECT_EQ(c.label, model::label_of_minute(v.first_minute));
        EXPECT_EQ(c.open, v.first_open);
        EXPECT_EQ(c.high, v.first_high);
        EXPECT_EQ(c.low, v.first_low);
        EXPECT_EQ(c.close, v.first_close);
        EXPECT_EQ(file->base_timeframe, v.base);
        // Near, not equal, since grids such as 0.05 and 0.0001 have no exact binary form.
        EXPECT_NEAR(file->tick_size, v.tick, 1e-9);
        EXPECT_EQ(file->duplicates + file->conflicting, v.duplicates);
        // Strictly increasing minutes show that the candles are sorted and that no minute is left
        // twice.
        for (size_t i = 1; i < file->tape.candles.size(); ++i)
            EXPECT_LT(file->tape.candles[i - 1].minute, file->tape.candles[i].minute);
    }
}

// With a comma in the name, the symbol is the text after the last underscore before the comma, so
// the exchange and the timeframe fall away. Otherwise it is the text before the first underscore
// or hyphen. Lowercase is raised to capitals while a mixed-case name such as US30m is kept, and an
// empty part gives ARQUIVO. Folders before a slash or backslash and the extension are dropped.
TEST(CandleFileVariants, SymbolFromTheFileName) {
    // The charting site names its files "EXCHANGE_SYMBOL, TIMEFRAME.csv": the symbol is not
    // the exchange, and not "WINFUT,1".
    EXPECT_EQ(model::symbol_from_file_name("C:\\Users\\p\\CME_MINI_NQ1!, 1.csv"), "NQ1!");
    EXPECT_EQ(model::symbol_from_file_name("OANDA_XAUUSD, 5.csv"), "XAUUSD");
    EXPECT_EQ(model::symbol_from_file_name("BMFBOVESPA_WIN1!, 1.csv"), "WIN1!");
    EXPECT_EQ(model::symbol_from_file_name("BMFBOVESPA_WDO1!, 1D.csv"), "WDO1!");
    EXPECT_EQ(model::symbol_from_file_name("WINFUT, 1.csv"), "WINFUT");
    // A name in mixed case keeps it.
    EXPECT_EQ(model::symbol_from_file_name("US30m_Daily_202401010000_202509080000.csv"), "US30m");
    EXPECT_EQ(model::symbol_from_file_name("WIN$N_M1.txt"), "WIN$N");
    EXPECT_EQ(model::symbol_from_file_name("/home/p/candles_win.csv"), "CANDLES");
    EXPECT_EQ(model::symbol_from_file_name("C:\\dados\\wdofut-2026.txt"), "WDOFUT");
    EXPECT_EQ(model::symbol_from_file_name("petr4.csv"), "PETR4");
    EXPECT_EQ(model::symbol_from_file_name("_x.csv"), "ARQUIVO");
    // Counts are grouped with a dot every three digits, the form the row-limit refusal uses.
    EXPECT_EQ(model::grouped_count(1234), "1.234");
    EXPECT_EQ(model::grouped_count(2000000), "2.000.000");
    EXPECT_EQ(model::grouped_count(999), "999");
}

// ---------------------------------------------------------------------------
// Refusals, each with its exact text.

std::string known() {
    // The accepted header forms, which each header refusal lists after its own sentence.
    return "Cabeçalhos conhecidos: <DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE> (terminal), "
           "Data;Hora;Abertura;Máxima;Mínima;Fechamento (plataforma brasileira) ou "
           "time,open,high,low,close (site de gráficos)";
}

std::string many_rows_then(size_t good_rows, const std::string& last) {
    std::string text = "Data;Hora;Abertura;Máxima;Mínima;Fechamento\n";
    for (size_t i = 0; i < good_rows; ++i) text += "05/03/2026;09:00;1,00;2,00;1,00;2,00\n";
    return text + last;
}

TEST(CandleFileRefusals, SayWhatIsWrongAndWhere) {
    struct Refusal {
        const char* what;
        std::string name;
        std::string text;
        std::string message;
    };
    // The UTF-16 and UTF-32 texts pass an explicit length so that their zero bytes stay in the
    // string; without it the literal would end at its first zero byte. In the last case the
    // 2,000,000 blank lines after the header are counted against the limit even though blank lines
    // are otherwise passed over.
    const std::vector<Refusal> refusals = {
        {"no header", "x.csv", "05/03/2026;09:00;1;2;1;2\n",
         "x.csv: o arquivo não tem cabeçalho na primeira linha. " + known()},
        {"an unknown layout", "x.csv", "Preis;Zeit\n1;2\n", "x.csv: cabeçalho desconhecido. " + known()},
        {"a missing column", "x.csv", "Data;Hora;Abertura;Máxima;Mínima\n05/03/2026;09:00;1;2;1\n",
         "x.csv, linha 1: falta a coluna Fechamento"},
        {"a row short of a column", "x.csv", "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>\n2026.03.05,09:00,1,2,1\n",
         "x.csv, linha 2: falta a coluna <CLOSE>"},
        {"close above high", "x.csv", "time,open,high,low,close\n2026-03-05T09:00,100,105,95,106\n",
         "x.csv, linha 2: fechamento 106 acima da máxima 105"},
        {"open below low", "x.csv", "time,open,high,low,close\n2026-03-05T09:00,94.5,105,95,100\n",
         "x.csv, linha 2: abertura 94,5 abaixo da mínima 95"},
        {"open above high", "x.csv", "time,open,high,low,close\n2026-03-05T09:00,105.25,105,95,100\n",
         "x.csv, linha 2: abertura 105,25 acima da máxima 105"},
        {"high below low", "x.csv", "time,open,high,low,close\n2026-03-05T09:00,100,105,95,100\n2026-03-05T09:01,100,100,105,100\n",
         "x.csv, linha 3: máxima 100 abaixo da mínima 105"},
        {"abc as a price", "candles_win.csv", many_rows_then(1232, "05/03/2026;09:00;1,00;2,00;1,00;abc\n"),
         "candles_win.csv, linha 1.234: fechamento 'abc' não é um preço"},
        {"a zero price", "x.csv", "time,open,high,low,close\n2026-03-05T09:00,0,105,95,100\n",
         "x.csv, linha 2: abertura '0' não é um preço"},
        {"a negative price", "x.csv", "time,open,high,low,close\n2026-03-05T09:00,100,105,-95,100\n",
         "x.csv, linha 2: mínima '-95' não é um preço"},
        {"not a finite price", "x.csv", "time,open,high,low,close\n2026-03-05T09:00,100,inf,95,100\n",
         "x.csv, linha 2: máxima 'inf' não é um preço"},
        {"thousands dots out of place", "x.csv", "Data;Hora;Abertura;Máxima;Mínima;Fechamento\n05/03/2026;09:00;1.23,0;2;1;2\n",
         "x.csv, linha 2: abertura '1.23,0' não é um preço"},
        {"31/02/2026", "x.csv", "Data;Hora;Abertura;Máxima;Mínima;Fechamento\n31/02/2026;09:00;1;2;1;2\n",
         "x.csv, linha 2: data '31/02/2026' não é uma data válida"},
        {"an hour past 23", "x.csv", "Data;Hora;Abertura;Máxima;Mínima;Fechamento\n05/03/2026;24:00;1;2;1;2\n",
         "x.csv, linha 2: hora '24:00' não é um horário válido"},
        {"a time that is neither ISO nor Unix", "x.csv", "time,open,high,low,close\nontem,1,2,1,2\n",
         "x.csv, linha 2: time 'ontem' não é um horário"},
        {"an empty file", "x.csv", "", "x.csv: o arquivo está vazio"},
        {"the Brazilian header between commas, prices with decimal commas", "x.csv",
         "Ativo,Data,Hora,Abertura,Máxima,Mínima,Fechamento\nWDO,05/03/2026,09:00,5120,5,5124,5119,5,5123\n",
         "x.csv, linha 2: a linha tem 9 colunas e o cabeçalho 7: o separador é a vírgula, que também é a vírgula "
         "decimal dos preços. Salve o arquivo com ponto e vírgula (;) como separador"},
        {"UTF-16 without its byte-order mark names the encoding", "x.csv",
         std::string("t\0i\0m\0e\0,\0o\0p\0e\0n\0\n\0", 20),
         "x.csv: o arquivo parece estar em UTF-16 sem a marca de ordem dos bytes (ou não é texto); salve-o em UTF-8"},
        {"UTF-32 names the encoding", "x.csv", std::string("\xFF\xFE\0\0t\0\0\0", 8),
         "x.csv: o arquivo está em UTF-32, que não é lido; salve-o em UTF-8"},
        {"blank lines only", "x.csv", "\r\n  \n", "x.csv: o arquivo está vazio"},
        {"a header without rows", "x.csv", "time,open,high,low,close\n",
         "x.csv: o arquivo não tem candles depois do cabeçalho"},
        {"a file over the size cap", "grande.csv", std::string(model::CANDLE_FILE_MAX_BYTES + 1, ' '),
         "grande.csv: o arquivo passa de 64 MiB"},
        {"2,000,000 rows", "x.csv", "time,open,high,low,close\n" + std::string(2'000'000, '\n'),
         "x.csv: 2.000.000 linhas passam do limite de 1.999.999 candles"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        auto file = model::read_candle_file(r.name, r.text);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), r.message);
    }
}

// One candle row plus 1,999,998 line feeds makes 1,999,999 lines after the header, exactly the
// limit, so the file is read and only the one candle is kept.
TEST(CandleFileRefusals, OneRowBelowTheLimitIsCountedNotRefusedForItsSize) {
    // 1,999,999 rows pass the count; the blank rows are then passed over like any blank line.
    auto file = model::read_candle_file("x.csv", "time,open,high,low,close\n2026-03-05T09:00,1,2,1,2\n" +
                                                      std::string(1'999'998, '\n'));
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->tape.candles.size(), 1u);
}

// ---------------------------------------------------------------------------
// Faults met in files that traders exported with their own platforms.

std::string terminal_rows(const std::vector<std::string>& prices) {
    // Builds a tab-separated terminal file on one day starting at 09:00, one row per entry and a
    // minute apart; each entry must hold its four prices separated by tabs.
    std::string text = "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\n";
    int minute = 9 * 60;
    for (const std::string& p : prices) {
        char when[32];
        // Writes the date, the zero-padded hour and minute and the tabs around them; the 17
        // characters fit the 32-byte buffer with room to spare.
        std::snprintf(when, sizeof when, "2026.03.05\t%02d:%02d\t", minute / 60, minute % 60);
        text += when + p + "\n";
        ++minute;
    }
    return text;
}

// Each case expects the number of decimals the prices need, copied onto the tape together with the
// tick, and the price as format_price shows it with that many decimals. Trailing zeros written by
// the export do not count, so 5.842,500 needs one, and a full double such as 2348.5950000000003
// counts as three.
TEST(CandleFileDecimals, PricesLostTheirDecimalsOnScreen) {
    struct Case {
        const char* what;
        std::string text;
        int decimals;
        double price;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"mini-dollar half points, Brazilian export with three written decimals",
         "Ativo;Data;Hora;Abertura;Máximo;Mínimo;Fechamento\n"
         "WDOV25;05/03/2026;09:01:00;5.842,500;5.843,000;5.842,000;5.842,500\n"
         "WDOV25;05/03/2026;09:00:00;5.842,000;5.842,500;5.841,500;5.842,500\n",
         1, 5842.5, "5.842,5"},
        {"gold with three decimals", terminal_rows({"2871.125\t2871.5\t2871.12\t2871.2", "2871.2\t2871.3\t2871.1\t2871.25"}),
         3, 2871.125, "2.871,125"},
        {"a daily index with one decimal",
         "<DATE>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\n2024.01.02\t38600.5\t38700.0\t38500.0\t38678.2\n"
         "2024.01.03\t38678.2\t38690\t38600\t38650\n",
         1, 38678.2, "38.678,2"},
        {"doubles written in full by the exporting program",
         terminal_rows({"2348.205\t2348.5950000000003\t2347.74\t2348.155"}), 3, 2348.5950000000003, "2.348,595"},
        {"a whole-point index keeps none", terminal_rows({"187035\t187065\t186890\t186950"}), 0, 187035, "187.035"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = model::read_candle_file("x.csv", c.text);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->price_decimals, c.decimals);
        EXPECT_EQ(file->tape.price_decimals, c.decimals);
        EXPECT_EQ(file->tape.tick_size, file->tick_size);
        EXPECT_EQ(model::format_price(c.price, file->price_decimals), c.shown);
    }
}

TEST(CandleFileDecimals, HalfPointsAfterMonthsOfWholePointsSetTheGrid) {
    // The first 500 rows alone would give a grid of 1 point, and the tick path would round
    // every half point of the later rows away.
    std::vector<std::string> rows;
    // 510 whole-point rows are followed by 10 with half points, and those late rows must still set
    // the grid to 0.5.
    for (int i = 0; i < 520; ++i) rows.push_back(i < 510 ? "5120\t5122\t5119\t5121" : "5120.5\t5122\t5119\t5121.5");
    auto file = model::read_candle_file("WDOFUT.csv", terminal_rows(rows));
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->tick_size, 0.5);
    EXPECT_EQ(file->price_decimals, 1);
}

TEST(CandleFileDecimals, AFileWhosePricesNeverDifferStillHasAGrid) {
    // No difference between prices gave a grid of a billion, and the tick path rounded every
    // price to zero.
    auto file = model::read_candle_file("WDOFUT.csv", terminal_rows({"5842.5\t5842.5\t5842.5\t5842.5", "5842.5\t5842.5\t5842.5\t5842.5"}));
    ASSERT_TRUE(file) << file.error();
    // Every price is 5842.5, so there is no difference to measure; the grid is expected at 0.1,
    // and the tick path must still start and end at 5842.5.
    EXPECT_NEAR(file->tick_size, 0.1, 1e-12);
    const auto ticks = model::build_tick_path(file->tape.candles, file->tick_size);
    EXPECT_NEAR(ticks.front(), 5842.5, 1e-9);
    EXPECT_NEAR(ticks.back(), 5842.5, 1e-9);
}

TEST(CandleFileDamage, ACutLastLineIsRefusedNotDrawnAsAWick) {
    const std::string head = "Ativo;Data;Hora;Abertura;Máximo;Mínimo;Fechamento;Volume;Quantidade\n"
                             "WINFUT;19/08/2025;09:03:00;145.600;145.635;145.590;145.618;1.632,00;58\n";
    // Cut inside the close: 145.6 reads as a decimal point, far below the low.
    auto cut_close = model::read_candle_file("WINFUT_F_0_1min.csv", head + "WINFUT;19/08/2025;09:02:00;145.600;145.635;145.590;145.6");
    ASSERT_FALSE(cut_close);
    // 145.600 has three digits after the dot and reads as 145600, but the cut 145.6 has one and
    // reads as 145.6; the message shows them as 145,6 and 145.590, with a decimal comma and a
    // thousands dot.
    EXPECT_EQ(cut_close.error(), "WINFUT_F_0_1min.csv, linha 3: fechamento 145,6 abaixo da mínima 145.590");
    // Cut after the close: a row short of the header's columns.
    auto cut_volume = model::read_candle_file("WINFUT_F_0_1min.csv", head + "WINFUT;19/08/2025;09:02:00;145.600;145.635;145.590;145.618;1.6");
    ASSERT_FALSE(cut_volume);
    // A last line one column short is reported as cut, naming 8 of 9 columns, instead of with the
    // plain missing-column text.
    EXPECT_EQ(cut_volume.error(), "WINFUT_F_0_1min.csv, linha 3: a última linha está cortada (8 de 9 colunas)");
    // The same last line whole, without its line feed, is read.
    auto whole = model::read_candle_file("WINFUT_F_0_1min.csv", head + "WINFUT;19/08/2025;09:02:00;145.600;145.635;145.590;145.618;1.632,00;58");
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->tape.candles.size(), 2u);
}

TEST(CandleFileDamage, BlankLinesBeforeABadRowCountInItsLineNumber) {
    const std::string text = "time,open,high,low,close\n\n2026-03-05T09:00,100,105,95,100\n\r\n\n2026-03-05T09:01,100,105,95,x\n";
    auto file = model::read_candle_file("x.csv", text);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "x.csv, linha 6: fechamento 'x' não é um preço");
}

std::string utf16(std::string_view ascii, bool big_endian) {
    // Puts the byte-order mark first, then turns each char into one 16-bit unit with its zero byte
    // first for big endian and last for little endian, so only ASCII text comes out as its own
    // UTF-16.
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (big_endian) out.push_back('\0');
        out.push_back(c);
        if (!big_endian) out.push_back('\0');
    }
    return out;
}

TEST(CandleFileEncodings, Utf16WithItsMarkReadsAsUtf8) {
    const std::string text = "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\r\n2026.03.05\t09:00\t5120.5\t5124\t5119.5\t5123.5\r\n";
    const auto plain = model::read_candle_file("WDO.csv", text);
    ASSERT_TRUE(plain) << plain.error();
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        auto file = model::read_candle_file("WDO.csv", utf16(text, big));
        ASSERT_TRUE(file) << file.error();
        ASSERT_EQ(file->tape.candles.size(), 1u);
        // The minute must match the plain UTF-8 read of the same text.
        EXPECT_EQ(file->tape.candles[0].minute, plain->tape.candles[0].minute);
        EXPECT_EQ(file->tape.candles[0].close, 5123.5);
    }
    // Accents of a UTF-16 header become UTF-8 and match.
    std::string accented = "\xFF\xFE";
    // Each UTF-16 unit is written low byte first after the little-endian mark, so the accented
    // letters reach the reader as real UTF-16 and must still match the Brazilian header.
    for (char16_t c : std::u16string(u"Data;Hora;Abertura;Máxima;Mínima;Fechamento\n05/03/2026;09:00;1;2;1;2\n")) {
        accented.push_back(char(c & 0xFF));
        accented.push_back(char(c >> 8));
    }
    auto file = model::read_candle_file("WIN.csv", accented);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->layout, CandleLayout::Brazilian);
}

TEST(CandleFileEncodings, LatinAndMacRomanHeadersAreToldApartByTheirAccents) {
    for (const char* header : {"Data;Hora;Abertura;M\xE1xima;M\xEDnima;Fechamento",    // Latin-1
                               "Data;Hora;Abertura;M\x87xima;M\x92nima;Fechamento",    // Mac Roman
                               "Data;Hora;Abertura;M\xC3\xA1xima;M\xC3\xADnima;Fechamento"}) {  // UTF-8
        SCOPED_TRACE(header);
        // Rows end with a lone CR and the last has no line feed; each of the three encodings must
        // still give both candles.
        auto file = model::read_candle_file("WIN.csv", std::string(header) + "\r05/03/2026;09:00;1;2;1;2\r05/03/2026;09:01;1;2;1;2");
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->tape.candles.size(), 2u);
    }
}

TEST(CandleFileRepeats, TheLastRowOfATimeWinsInTheFilesOwnOrderOfTime) {
    // Newest first: the row nearer the top is the later one.
    auto newest_first = model::read_candle_file(
        "win.csv",
        "Data;Hora;Abertura;Máxima;Mínima;Fechamento\n05/03/2026;09:01;10;12;9;11\n05/03/2026;09:01;10;12;9;10\n"
        "05/03/2026;09:00;10;12;9;10\n05/03/2026;09:00;10;12;9;10\n");
    ASSERT_TRUE(newest_first) << newest_first.error();
    ASSERT_EQ(newest_first->tape.candles.size(), 2u);
    // The two 09:01 rows close at 11 and 10. The top one is the later and wins, counted as one
    // conflicting repeat, while the two identical 09:00 rows count as one duplicate.
    EXPECT_EQ(newest_first->tape.candles[1].close, 11);
    EXPECT_EQ(newest_first->duplicates, 1u);
    EXPECT_EQ(newest_first->conflicting, 1u);

    // Two exports joined, overlapping, more rows than a sort keeps in order by chance: in
    // the overlap the row further down (the later export) wins.
    auto export_of = [](int from, int to, int close) {
        // Builds rows for minutes from up to to - 1, counted from 09:00, every one with the given
        // close; 96 bytes hold one row.
        std::string rows;
        for (int m = from; m < to; ++m) {
            char row[96];
            std::snprintf(row, sizeof row, "2026-03-05T%02d:%02d,100,105,95,%d\n", 9 + m / 60, m % 60, close);
            rows += row;
        }
        return rows;
    };
    const std::string header = "time,open,high,low,close\n";
    for (bool b_first : {false, true}) {
        SCOPED_TRACE(b_first ? "later times first" : "earlier times first");
        // a covers minutes 0 to 29 with close 100 and b covers minutes 10 to 39 with close 101, so
        // minutes 10 to 29 overlap. In those 20 minutes the close must come from whichever export
        // is joined second.
        const std::string a = export_of(0, 30, 100), b = export_of(10, 40, 101);
        auto joined = model::read_candle_file("win.csv", header + (b_first ? b + a : a + b));
        ASSERT_TRUE(joined) << joined.error();
        ASSERT_EQ(joined->tape.candles.size(), 40u);
        for (size_t m = 0; m < 40; ++m) {
            const double expected = m < 10 ? 100 : m >= 30 ? 101 : b_first ? 100 : 101;
            EXPECT_EQ(joined->tape.candles[m].close, expected) << m;
        }
        // Every overlapping pair differs in its close, so all 20 count as conflicting and none as
        // duplicates.
        EXPECT_EQ(joined->conflicting, 20u);
        EXPECT_EQ(joined->duplicates, 0u);
    }
}

}  // namespace
