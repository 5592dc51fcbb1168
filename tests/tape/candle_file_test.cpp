#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "candle_export.h"
#include "model/candle_file.h"
#include "model/tape.h"
#include "tapegen.h"

namespace {

using model::CandleLayout;

int64_t at(int y, int mo, int d, int h, int mi) { return tapegen::days_from_civil(y, mo, d) * 1440 + h * 60 + mi; }

// ---------------------------------------------------------------------------
// Round trip: the carried tape written in each layout reads back as itself.

TEST(CandleFileRoundTrip, EachLayoutGivesBackTheCarriedTape) {
    const model::Tape tape = model::load_tape();
    const model::DayList days = model::list_days(tape.candles);
    const double tick = model::infer_tick_size(tape.candles);
    const int64_t base = model::infer_base_timeframe(tape.candles);
    for (CandleLayout layout : {CandleLayout::Terminal, CandleLayout::Brazilian, CandleLayout::Charting}) {
        SCOPED_TRACE(int(layout));
        const std::string text = tapegen::write_candle_file(tape, layout);
        auto file = model::read_candle_file("winfut_1m.csv", text);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->layout, layout);
        EXPECT_EQ(file->duplicates, 0u);
        EXPECT_EQ(file->tape.symbol, "WINFUT");
        ASSERT_EQ(file->tape.candles.size(), tape.candles.size());
        for (size_t i = 0; i < tape.candles.size(); ++i) {
            const model::TapeCandle& a = tape.candles[i];
            const model::TapeCandle& b = file->tape.candles[i];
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
    int64_t first_minute;
    double first_open, first_high, first_low, first_close;
    int64_t base;
    double tick;
    size_t duplicates = 0;
};

TEST(CandleFileVariants, ReadAsTheTeacherMeantThem) {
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
         "time,open,high,low,close\n2026-03-05T09:01,1,1,1,1\n2026-03-05T09:00,100,105,95,100\n"
         "2026-03-05T09:00,200,205,195,200\n",
         CandleLayout::Charting, "WIN", 2, at(2026, 3, 5, 9, 0), 200, 205, 195, 200, 1, 5, 1},
        {"open and close outside the high and low widen them, as the carried tape does",
         "win.csv",
         "time,open,high,low,close\n2026-03-05T09:00,100,99,98,101\n",
         CandleLayout::Charting, "WIN", 1, at(2026, 3, 5, 9, 0), 100, 101, 98, 101, 1, 1},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        auto file = model::read_candle_file(std::string("C:\\Users\\prof\\Downloads\\") + v.name, v.text);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->layout, v.layout);
        EXPECT_EQ(file->tape.symbol, v.symbol);
        ASSERT_EQ(file->tape.candles.size(), v.count);
        const model::TapeCandle& c = file->tape.candles.front();
        EXPECT_EQ(c.minute, v.first_minute) << c.label.str();
        EXPECT_EQ(c.label, model::label_of_minute(v.first_minute));
        EXPECT_EQ(c.open, v.first_open);
        EXPECT_EQ(c.high, v.first_high);
        EXPECT_EQ(c.low, v.first_low);
        EXPECT_EQ(c.close, v.first_close);
        EXPECT_EQ(file->base_timeframe, v.base);
        EXPECT_NEAR(file->tick_size, v.tick, 1e-9);
        EXPECT_EQ(file->duplicates, v.duplicates);
        for (size_t i = 1; i < file->tape.candles.size(); ++i)
            EXPECT_LT(file->tape.candles[i - 1].minute, file->tape.candles[i].minute);
    }
}

TEST(CandleFileVariants, SymbolFromTheFileName) {
    EXPECT_EQ(model::symbol_from_file_name("/home/p/candles_win.csv"), "CANDLES");
    EXPECT_EQ(model::symbol_from_file_name("C:\\dados\\wdofut-2026.txt"), "WDOFUT");
    EXPECT_EQ(model::symbol_from_file_name("petr4.csv"), "PETR4");
    EXPECT_EQ(model::symbol_from_file_name("_x.csv"), "ARQUIVO");
    EXPECT_EQ(model::grouped_count(1234), "1.234");
    EXPECT_EQ(model::grouped_count(2000000), "2.000.000");
    EXPECT_EQ(model::grouped_count(999), "999");
}

// ---------------------------------------------------------------------------
// Refusals, each with its exact text.

std::string known() {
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
    const std::vector<Refusal> refusals = {
        {"no header", "x.csv", "05/03/2026;09:00;1;2;1;2\n",
         "x.csv: o arquivo não tem cabeçalho na primeira linha. " + known()},
        {"an unknown layout", "x.csv", "Preis;Zeit\n1;2\n", "x.csv: cabeçalho desconhecido. " + known()},
        {"a missing column", "x.csv", "Data;Hora;Abertura;Máxima;Mínima\n05/03/2026;09:00;1;2;1\n",
         "x.csv, linha 1: falta a coluna Fechamento"},
        {"a row short of a column", "x.csv", "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>\n2026.03.05,09:00,1,2,1\n",
         "x.csv, linha 2: falta a coluna <CLOSE>"},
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

TEST(CandleFileRefusals, OneRowBelowTheLimitIsCountedNotRefusedForItsSize) {
    // 1,999,999 rows pass the count; the blank rows are then passed over like any blank line.
    auto file = model::read_candle_file("x.csv", "time,open,high,low,close\n2026-03-05T09:00,1,2,1,2\n" +
                                                      std::string(1'999'998, '\n'));
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->tape.candles.size(), 1u);
}

}  // namespace
