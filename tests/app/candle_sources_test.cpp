// Candle files opened through the open-file dialog: refusals change nothing, accepted files
// are kept and come back, sources open over the chart and are cycled and removed.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/bot/bot.h"
#include "app/frame.h"
#include "app/panels/items.h"
#include "app/replay/sources.h"
#include "app/replay/trading.h"
#include "app/status/status.h"
#include "model/candle_file.h"
#include "replay_fixture.h"

namespace apptest {
namespace {

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = testing_support::temp_dir("candle-files") + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A price with a decimal comma and a thousands dot: 5.120,50.
std::string brazilian(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d,%02d", int(v) / 1000, int(v) % 1000, int(std::lround((v - std::floor(v)) * 100)));
    return text;
}

// Two mornings of the mini-dollar, newest first, with one repeated time.
std::string mini_dollar_export() {
    std::vector<std::string> lines;
    double price = 5120;
    for (int day : {5, 6}) {
        for (int m = 9 * 60; m < 11 * 60; ++m) {
            const double open = price, close = price + ((m * 7 + day) % 5 - 2) * 0.5;
            price = close;
            char when[32];
            std::snprintf(when, sizeof when, "%02d/03/2026;%02d:%02d", day, m / 60, m % 60);
            lines.push_back("WDOFUT;" + std::string(when) + ";" + brazilian(open) + ";" +
                            brazilian(std::max(open, close) + 1) + ";" + brazilian(std::min(open, close) - 1) + ";" +
                            brazilian(close) + ";10");
        }
    }
    lines.push_back(lines.back());  // the last minute twice
    std::string text = "Ativo;Data;Hora;Abertura;Máxima;Mínima;Fechamento;Volume\n";
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) text += *it + "\n";
    return text;
}

class CandleSources : public ReplayCore {
public:
    std::string candles_dir() { return data_home + "/Lousaviva/candles"; }
    void open_file(const std::string& path) { sim.open_candles(path); }
};

TEST_F(CandleSources, TheDialogOffersCandleFilesThenEveryFile) {
    app::ask_candle_file(app());
    app::sync_frame(app(), shell());
    EXPECT_EQ(shell().open_file_dialog_count(), 1);
    EXPECT_EQ(shell().last_open_file_filter(), "Arquivos de candles|*.csv;*.txt|Todos os arquivos");
    // Cancelled: nothing happens.
    EXPECT_FALSE(app().replay.pending);
    EXPECT_EQ(app::source_count(app()), 1u);
}

TEST_F(CandleSources, ARefusedFileChangesNothing) {
    open_replay(day(2026, 11, 10));
    const auto& r = *app().replay.open;
    const uint64_t cursor = r.cursor;
    open_file(write_file("candles_win.csv", "time,open,high,low,close\n2026-03-05T09:00,100,105,95,abc\n"));
    EXPECT_EQ(toast(), "candles_win.csv, linha 2: fechamento 'abc' não é um preço");
    ASSERT_TRUE(app().replay.open);
    EXPECT_EQ(app().replay.open->symbol, "WINFUT");
    EXPECT_EQ(app().replay.open->cursor, cursor);
    EXPECT_EQ(app::source_count(app()), 1u);
    EXPECT_FALSE(std::filesystem::exists(candles_dir() + "/candles_win.csv"));

    open_file(candles_dir() + "/nao_existe.csv");
    EXPECT_TRUE(toast().starts_with("nao_existe.csv: não deu para ler o arquivo (")) << toast();
    EXPECT_EQ(app().replay.open->symbol, "WINFUT");
}

TEST_F(CandleSources, AnAcceptedFileIsKeptWholeAndComesBackAtTheNextStart) {
    const std::string text = mini_dollar_export();
    const std::string path = write_file("wdo_marco.csv", text);
    open_file(path);
    ASSERT_TRUE(app().replay.pending);
    EXPECT_EQ(toast(), "Arraste a área do gráfico");
    drag_canvas({200, 150}, {1200, 750});
    ASSERT_TRUE(app().replay.open);
    const auto& r = *app().replay.open;
    EXPECT_EQ(r.symbol, "WDOFUT");
    EXPECT_EQ(r.point_value, 10.0);
    EXPECT_EQ(r.tick_size, 0.5);
    EXPECT_EQ(r.base_timeframe, 1);
    EXPECT_EQ(toast(),
              "Replay na abertura de 06/03/2026, com 05/03/2026 no gráfico como histórico: Ctrl+Alt+→ avança, "
              "Ctrl+Alt+Espaço dá play · 1 linha repetida descartada");
    EXPECT_EQ(read_whole(candles_dir() + "/wdo_marco.csv"), text);
    EXPECT_EQ(app::source_line(app(), 1), "WDOFUT · wdo_marco.csv · 05/03/2026 a 06/03/2026");

    // The header, the ticket and the money speak of the file's symbol and point value.
    EXPECT_TRUE(app::header_text(r).starts_with("WDOFUT  ·  5 min")) << app::header_text(r);
    sim.order("buy");
    EXPECT_TRUE(toast().starts_with("Compra 1 @ ")) << toast();

    Program again({full_hd()}, data_home);
    ASSERT_EQ(app::source_count(again.app()), 2u);
    EXPECT_EQ(app::source_symbol(again.app(), 1), "WDOFUT");
    EXPECT_EQ(again.app().replay.sources.files[0].days,
              (model::DayList{day(2026, 3, 5), day(2026, 3, 6)}));
}

TEST_F(CandleSources, TheCalendarCyclesSourcesAndOpensTheChosenOnesDays) {
    open_file(write_file("wdo_marco.csv", mini_dollar_export()));
    app::close_replay(app());
    app().replay.sources.selected = app::CARRIED_SOURCE;
    click_button(7);
    ASSERT_TRUE(app().flyout && app().flyout->kind == app::FlyoutKind::Calendar);
    EXPECT_EQ(app().flyout->param, ui::month_index(2026, 11));
    auto layout = ui::layout_calendar(app().flyout->param, app().flyout->scale, true);
    auto source = std::find_if(layout.items.begin(), layout.items.end(),
                               [](const ui::CalendarItem& i) { return i.kind == ui::CalendarItemKind::Source; });
    ASSERT_NE(source, layout.items.end());
    sim.pointer(SurfaceId::Panel, PointerPhase::Release, source->rect.centre().x, source->rect.centre().y);
    EXPECT_EQ(app().replay.sources.selected, 1u);
    ASSERT_TRUE(app().flyout);
    EXPECT_EQ(app().flyout->param, ui::month_index(2026, 3));  // the file's last month
    EXPECT_EQ(&app::calendar_day_list(app()), &app().replay.sources.files[0].days);
    click_day(day(2026, 3, 6));
    drag_canvas({200, 150}, {1200, 750});
    ASSERT_TRUE(app().replay.open);
    EXPECT_EQ(app().replay.open->symbol, "WDOFUT");
    EXPECT_EQ(app::replay_current_day(*app().replay.open), day(2026, 3, 6));

    // Once more round: back to the program's own tape.
    app::cycle_calendar_source(app());
    EXPECT_EQ(app().replay.sources.selected, app::CARRIED_SOURCE);
    EXPECT_EQ(app::source_line(app(), app::CARRIED_SOURCE), "Arquivo do programa (WINFUT)");
}

TEST_F(CandleSources, OpeningASourceKeepsTheChartsDrawingsAndStartsTradingAfresh) {
    open_replay(day(2026, 11, 10));
    auto& doc = app().document;
    model::add(doc, model::Trade{model::TradeTool::HorizontalLine, {400, 420}, {900, 420}}, {255, 0, 0, 255}, 2);
    app::replay_command(app(), app::ReplayCommand::StepForward);  // the line joins the chart
    sim.order("buy");
    ASSERT_EQ(app().replay.open->book.orders().size(), 1u);
    const uint64_t line_id = doc.annotations[0].id;
    ASSERT_TRUE(app().replay.anchor.ids.contains(line_id));
    const base::RectF area = app().replay.open->chart_rect;

    open_file(write_file("wdo_marco.csv", mini_dollar_export()));
    ASSERT_TRUE(app().replay.open);
    const auto& r = *app().replay.open;
    EXPECT_EQ(r.symbol, "WDOFUT");
    EXPECT_EQ(r.chart_rect, area);
    EXPECT_TRUE(r.book.orders().empty());
    EXPECT_FALSE(r.book.position().is_open());
    EXPECT_FALSE(app().bot.on);
    EXPECT_EQ(app().replay.sources.opened, 1u);
    // The line stays attached to the chart and was placed again on the new view.
    ASSERT_EQ(doc.annotations.size(), 1u);
    EXPECT_TRUE(app().replay.anchor.ids.contains(line_id));
    EXPECT_TRUE(app().replay.anchor.valid);
}

TEST_F(CandleSources, ASourceIsRemovedWithTwoClicksOnItsCross) {
    open_file(write_file("wdo_marco.csv", mini_dollar_export()));
    ASSERT_TRUE(std::filesystem::exists(candles_dir() + "/wdo_marco.csv"));
    const auto cross = ui::FlyoutItem::index(ui::FlyoutItemKind::CandleSourceDelete, 1);
    app::run_item(app(), cross);
    EXPECT_EQ(app().replay.sources.pending_delete, 1u);
    // Another item in between disarms it.
    app::run_item(app(), ui::FlyoutItem::index(ui::FlyoutItemKind::Speed, 1));
    EXPECT_FALSE(app().replay.sources.pending_delete);
    app::run_item(app(), cross);
    app::run_item(app(), cross);
    app::sync_frame(app(), shell());
    EXPECT_EQ(app::source_count(app()), 1u);
    EXPECT_EQ(app().replay.sources.selected, app::CARRIED_SOURCE);
    EXPECT_FALSE(std::filesystem::exists(candles_dir() + "/wdo_marco.csv"));
    // The carried tape has no cross.
    app::run_item(app(), ui::FlyoutItem::index(ui::FlyoutItemKind::CandleSourceDelete, 0));
    EXPECT_FALSE(app().replay.sources.pending_delete);
}

TEST_F(CandleSources, TheReplayFlyoutListsTheSources) {
    open_file(write_file("wdo_marco.csv", mini_dollar_export()));
    drag_canvas({200, 150}, {1200, 750});
    click_button(7);
    ASSERT_TRUE(app().flyout && app().flyout->kind == app::FlyoutKind::Replay);
    size_t sources = 0, crosses = 0, open_items = 0;
    for (const auto& p : app().flyout->items) {
        sources += p.item.kind == ui::FlyoutItemKind::CandleSource;
        crosses += p.item.kind == ui::FlyoutItemKind::CandleSourceDelete;
        open_items += p.item.kind == ui::FlyoutItemKind::OpenCandleFile;
    }
    EXPECT_EQ(sources, 2u);
    EXPECT_EQ(crosses, 1u);
    EXPECT_EQ(open_items, 1u);
    const auto state = app::flyout_state(app());
    EXPECT_EQ(state.sources, (std::vector<std::string>{"WINFUT", "WDOFUT"}));
    EXPECT_TRUE(ui::item_selected(ui::FlyoutItem::index(ui::FlyoutItemKind::CandleSource, 1), state));
    // The program's own tape opens again from its cell.
    app::run_item(app(), ui::FlyoutItem::index(ui::FlyoutItemKind::CandleSource, 0));
    EXPECT_EQ(app().replay.open->symbol, "WINFUT");
}

TEST_F(CandleSources, ADailyFileOpensOneBarPerRowAndTheBotSaysWhyItStaysOff) {
    std::string text = "<DATE>,<OPEN>,<HIGH>,<LOW>,<CLOSE>\n";
    for (int d = 2; d <= 27; ++d) {
        if (ui::weekday_of_day(day(2026, 3, d)) % 6 == 0) continue;
        text += "2026.03." + std::string(d < 10 ? "0" : "") + std::to_string(d) + ",187000,188000,186000,187500\n";
    }
    open_file(write_file("ind_diario.csv", text));
    drag_canvas({200, 150}, {1200, 750});
    ASSERT_TRUE(app().replay.open);
    const auto& r = *app().replay.open;
    EXPECT_EQ(r.base_timeframe, 1440);
    EXPECT_EQ(r.bars.size(), r.candles.size());
    const auto state = app::flyout_state(app());
    for (uint64_t i = 0; i < 4; ++i)
        EXPECT_TRUE(ui::item_unavailable(ui::FlyoutItem::index(ui::FlyoutItemKind::TimeFrame, i), state)) << i;
    app::bot_toggle(app());
    EXPECT_FALSE(app().bot.on);
    EXPECT_EQ(toast(), app::BOT_DAILY_TEXT);
    // A daily bar plays in the time a one-minute bar takes.
    EXPECT_EQ(app::tick_interval(r.base_timeframe, 3), app::tick_interval(1, 3));
    // It shows its date, not the time of a tick within a day, and no countdown.
    app::replay_command(app(), app::ReplayCommand::StepForward);
    const app::ChartSeries series = app::series_of(r);
    EXPECT_EQ(app::replay_time_text(series, r.base_timeframe).size(), 10u) << app::replay_time_text(series, r.base_timeframe);
    EXPECT_FALSE(app::bar_seconds_left(series, r.base_timeframe, r.timeframe));
}

// A charting-site export of the mini-dollar, named as the site names it, in half points.
std::string charting_mini_dollar() {
    std::string text = "time,open,high,low,close,Volume\n";
    for (int m = 0; m < 120; ++m) {
        char row[96];
        std::snprintf(row, sizeof row, "2026-03-05T%02d:%02d:00-03:00,5842.5,5843,5842,5842.5,10\n", 9 + m / 60, m % 60);
        text += row;
    }
    return text;
}

TEST_F(CandleSources, AChartingSiteNameGivesTheSymbolAndItsPointValueAndPricesKeepTheirHalfPoints) {
    open_file(write_file("BMFBOVESPA_WDO1!, 1.csv", charting_mini_dollar()));
    drag_canvas({200, 150}, {1200, 750});
    ASSERT_TRUE(app().replay.open);
    const auto& r = *app().replay.open;
    EXPECT_EQ(r.symbol, "WDO1!");  // not the exchange, BMFBOVESPA, which counted money 1:1
    EXPECT_EQ(r.point_value, 10.0);
    EXPECT_EQ(r.price_decimals, 1);
    EXPECT_TRUE(app::header_text(r).starts_with("WDO1!  ·  5 min")) << app::header_text(r);
    sim.order("buy");
    EXPECT_EQ(toast(), "Compra 1 @ 5.842,5");
    EXPECT_EQ(app::source_symbol(app(), 1), "WDO1!");

    // The index's continuous names count its own point value.
    for (const char* name : {"BMFBOVESPA_WIN1!, 1.csv", "WIN$N_M1.csv", "WIN@N.csv", "WINZ25_F_0_5min.csv", "WINFUT, 1.csv"}) {
        SCOPED_TRACE(name);
        open_file(write_file(name, "time,open,high,low,close\n2026-03-05T09:00,187000,187010,186995,187005\n"
                                   "2026-03-05T09:01,187005,187020,187000,187015\n"));
        ASSERT_TRUE(app().replay.open);
        EXPECT_EQ(app().replay.open->point_value, 0.2) << app().replay.open->symbol;
    }
}

TEST_F(CandleSources, RepeatedRowsWithOtherValuesAreNamedInTheOpeningMessage) {
    open_file(write_file("win.csv", "time,open,high,low,close\n2026-03-05T09:00,100,105,95,100\n"
                                    "2026-03-05T09:00,100,105,95,101\n2026-03-05T09:01,100,105,95,100\n"
                                    "2026-03-05T09:01,100,105,95,100\n"));
    drag_canvas({200, 150}, {1200, 750});
    EXPECT_TRUE(toast().ends_with(" · 1 linha repetida com valores diferentes (vale a mais recente do arquivo)"
                                  " · 1 linha repetida descartada"))
        << toast();
}

TEST_F(CandleSources, RemovingOneFileKeepsTheReplayOfAnotherWithItsTrades) {
    open_file(write_file("a_wdo.csv", mini_dollar_export()));
    open_file(write_file("b_wdo.csv", mini_dollar_export()));
    drag_canvas({200, 150}, {1200, 750});
    ASSERT_TRUE(app().replay.open);
    ASSERT_EQ(app().replay.sources.opened, 2u);
    app::replay_command(app(), app::ReplayCommand::StepForward);
    sim.order("buy");
    const auto* before = &*app().replay.open;
    const uint64_t cursor = before->cursor;
    ASSERT_EQ(before->book.orders().size(), 1u);

    const auto cross = ui::FlyoutItem::index(ui::FlyoutItemKind::CandleSourceDelete, 1);
    app::run_item(app(), cross);
    app::run_item(app(), cross);
    app::sync_frame(app(), shell());
    ASSERT_EQ(app::source_count(app()), 2u);
    ASSERT_TRUE(app().replay.open);
    EXPECT_EQ(app().replay.sources.opened, 1u);  // b_wdo.csv moved up into the first place
    EXPECT_EQ(app().replay.sources.files[0].file, "b_wdo.csv");
    EXPECT_EQ(app().replay.open->cursor, cursor);
    EXPECT_EQ(app().replay.open->book.orders().size(), 1u);
    EXPECT_TRUE(app().replay.open->book.position().is_open());
    EXPECT_TRUE(ui::item_selected(ui::FlyoutItem::index(ui::FlyoutItemKind::CandleSource, 1), app::flyout_state(app())));
}

TEST_F(CandleSources, ACopyLeftHalfWrittenByACrashIsNotOffered) {
    open_file(write_file("wdo_marco.csv", mini_dollar_export()));
    std::ofstream(candles_dir() + "/wdo_marco.csv.tmp-Ab12Cd", std::ios::binary) << mini_dollar_export().substr(0, 400);
    std::ofstream(candles_dir() + "/outro.csv.tmp-Zz99Yy", std::ios::binary) << mini_dollar_export();
    Program again({full_hd()}, data_home);
    ASSERT_EQ(app::source_count(again.app()), 2u);
    EXPECT_EQ(again.app().replay.sources.files[0].file, "wdo_marco.csv");
}

// The fault: a refusal of some 230 characters (it lists the headers the program knows)
// went after 2.5 s, before it could be read, and a click on it did nothing.
TEST_F(CandleSources, ALongRefusalStaysLongEnoughToReadAndAClickPutsItAway) {
    open_file(write_file("sem_cabecalho.csv", "1,2,3\n"));
    const std::string refusal = toast();
    ASSERT_TRUE(refusal.starts_with("sem_cabecalho.csv: o arquivo não tem cabeçalho na primeira linha.")) << refusal;
    size_t characters = 0;
    for (char c : refusal) characters += (uint8_t(c) & 0xC0) != 0x80;
    ASSERT_GT(characters, 200u);
    // 2.5 s plus 50 ms for each character past 40, at most 12 s: read through the animation
    // timer that expires it, tick by tick.
    const int64_t lifetime_ms = std::min<int64_t>(2500 + int64_t(characters - 40) * 50, 12000);
    sim.advance_ms(lifetime_ms - 100);
    EXPECT_EQ(toast(), refusal) << "still there " << lifetime_ms - 100 << " ms on";
    EXPECT_TRUE(shell().surface(SurfaceId::Bubble).state.shown);
    sim.advance_ms(150);
    EXPECT_EQ(toast(), "");
    EXPECT_FALSE(shell().surface(SurfaceId::Bubble).state.shown);

    // "a IA não respondeu em 15 s"-sized texts keep the 2.5 s of a short message; none stays past 12 s.
    EXPECT_EQ(app::toast_lifetime("IA indisponível (a IA não respondeu em 15 s)").ns, 2'700'000'000);
    EXPECT_EQ(app::toast_lifetime("Gap armado").ns, 2'500'000'000);
    EXPECT_EQ(app::toast_lifetime(std::string(400, 'x')).ns, 12'000'000'000);

    // A click on the message dismisses it at once.
    open_file(write_file("sem_cabecalho.csv", "1,2,3\n"));
    const auto bubble = shell().surface(SurfaceId::Bubble).state;
    ASSERT_TRUE(bubble.shown);
    sim.click(SurfaceId::Bubble, float(bubble.shown_rect.width) / 2, float(bubble.shown_rect.height) / 2);
    EXPECT_EQ(toast(), "");
    EXPECT_FALSE(shell().surface(SurfaceId::Bubble).state.shown);
}

// One morning of a stock, 24 one-minute rows from 10:00.
std::string one_stock_morning() {
    std::string text = "Ativo;Data;Hora;Abertura;Máxima;Mínima;Fechamento;Volume\n";
    for (int m = 0; m < 24; ++m) {
        char row[96];
        std::snprintf(row, sizeof row, "VALE3;05/03/2026;10:%02d;61,%02d;61,%02d;60,%02d;61,%02d;100\n", m, 10 + m,
                      30 + m, 90 + m % 9, 20 + m);
        text += row;
    }
    return text;
}

// The fault: a WDO file opened at bar 30 of its first morning, mid-morning, and a stock
// file of 24 bars on its last candle with nothing left to play.
TEST_F(CandleSources, AFileNoLongerOpensThirtyBarsIntoItsFirstDay) {
    open_file(write_file("wdo_marco.csv", mini_dollar_export()));
    drag_canvas({200, 150}, {1200, 750});
    ASSERT_TRUE(app().replay.open);
    {
        const auto& r = *app().replay.open;
        // On the opening tick of the second day, the whole first day on the chart behind it.
        EXPECT_EQ(app::replay_current_day(r), day(2026, 3, 6));
        const size_t bar = app::replay_current_bar(r);
        EXPECT_EQ(r.candles[r.bars[bar].first].label.view(), "06/03/2026 09:00");
        EXPECT_EQ(r.cursor, r.bars[bar].first * model::TICKS_PER_CANDLE + 1);
        EXPECT_LT(r.first_visible, bar) << "the first day's last bars show as history";
        EXPECT_TRUE(toast().starts_with("Replay na abertura de 06/03/2026, com 05/03/2026 no gráfico como histórico:"))
            << toast();
    }

    // A file of one day opens on its opening, with every bar still to play.
    app::open_candle_file(app(), shell(), write_file("vale3.csv", one_stock_morning()));
    ASSERT_TRUE(app().replay.open);
    const auto& r = *app().replay.open;
    EXPECT_EQ(r.symbol, "VALE3");
    EXPECT_EQ(r.candles.size(), 24u);
    EXPECT_EQ(r.cursor, 1u) << "the first tick of the first bar";
    EXPECT_TRUE(toast().starts_with("Replay na abertura de 05/03/2026: Ctrl+Alt+→")) << toast();
    app::replay_command(app(), app::ReplayCommand::StepForward);
    EXPECT_NE(toast(), app::END_OF_DATA_TEXT) << "play has the day ahead of it";

    // The program's own tape still opens thirty bars in from its menu cell.
    app::run_item(app(), ui::FlyoutItem::index(ui::FlyoutItemKind::CandleSource, 0));
    ASSERT_EQ(app().replay.open->symbol, "WINFUT");
    EXPECT_EQ(app().replay.open->cursor, app().replay.open->bars[29].end * model::TICKS_PER_CANDLE);
}

// The fault: two files of one asset both listed as "WDOFUT", in the menu and in the
// calendar's source line.
TEST_F(CandleSources, TwoFilesOfOneAssetAreToldApartByTheirFileNames) {
    open_file(write_file("wdo_marco.csv", mini_dollar_export()));
    drag_canvas({200, 150}, {1200, 750});
    app::open_candle_file(app(), shell(), write_file("wdo_abril.csv", mini_dollar_export()));
    ASSERT_EQ(app::source_count(app()), 3u);
    EXPECT_EQ(app::source_line(app(), 1), "WDOFUT · wdo_abril.csv · 05/03/2026 a 06/03/2026");
    EXPECT_EQ(app::source_line(app(), 2), "WDOFUT · wdo_marco.csv · 05/03/2026 a 06/03/2026");

    click_button(7);
    ASSERT_TRUE(app().flyout && app().flyout->kind == app::FlyoutKind::Replay);
    const auto state = app::flyout_state(app());
    EXPECT_EQ(state.sources, (std::vector<std::string>{"WINFUT", "WDOFUT", "WDOFUT"}));
    EXPECT_EQ(state.source_files, (std::vector<std::string>{"", "wdo_abril.csv", "wdo_marco.csv"}));
    // The two cells are painted differently: each shows its own file's name.
    const render::Pixmap& panel = shell().surface(SurfaceId::Panel).pixels;
    std::optional<base::RectF> cells[2];
    for (const auto& p : app().flyout->items)
        if (p.item.kind == ui::FlyoutItemKind::CandleSource && p.item.value >= 1) cells[p.item.value - 1] = p.rect;
    ASSERT_TRUE(cells[0] && cells[1]);
    ASSERT_EQ(cells[0]->width, cells[1]->width);
    size_t differing = 0;
    for (int32_t y = 0; y < int32_t(cells[0]->height); ++y)
        for (int32_t x = 0; x < int32_t(cells[0]->width) - 18; ++x)  // left of the ×
            differing += panel.at(int32_t(cells[0]->x) + x, int32_t(cells[0]->y) + y) !=
                         panel.at(int32_t(cells[1]->x) + x, int32_t(cells[1]->y) + y);
    EXPECT_GT(differing, 20u);
}

}  // namespace
}  // namespace apptest
