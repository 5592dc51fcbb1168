/*
 * Turns a run of finished trades into figures and the panel's texts. `result_figures` makes a
 * single pass over the trades. In that pass it counts wins and losses, adds each trade's points to
 * a per-day slot, counts losses per calendar day, and tracks the deepest fall of the cumulative
 * points. `result_texts` formats those figures as Portuguese lines with decimal commas. For a bot
 * backtest, `backtest_result` chains `result_trades`, `result_figures` and `result_texts`, and
 * `backtest_json` writes the report, the figures and the texts as one ordered JSON object.
 */
#include "app/results/figures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "app/bot/bot_state.h"
#include "model/money_format.h"
#include "model/tape.h"

namespace app {

namespace {

// "1,32": a plain figure with `decimals` places and a decimal comma.
std::string comma_decimal(double value, int decimals) {
    // The value is rounded to `decimals` places here, before `plain_decimal` formats it; for
    // example, 1.3249 with 2 decimals becomes 132 hundredths, printed as "1,32".
    std::string s = plain_decimal(std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals), decimals);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// "41,7 %": at most one decimal.
std::string percent_text(size_t part, size_t whole) {
    // A setup with no trades shows "0 %" instead of dividing by zero.
    if (whole == 0) return "0 %";
    // For example, 5 wins in 12 trades gives 41.666…, which prints as "41,7 %".
    return comma_decimal(100.0 * double(part) / double(whole), 1) + " %";
}

std::string date_text(int64_t day) {
    // Multiplying the day number by 1440 gives that day's first minute; only the first ten
    // characters of its label are kept.
    const std::string label(model::label_of_minute(day * 1440).view());
    return label.substr(0, 10);
}

}  // namespace

std::string_view setup_title(model::Setup setup) {
    switch (setup) {
        case model::Setup::Violinada: return "Violinada";
        case model::Setup::Rompimento: return "Rompimento";
        case model::Setup::TesteDoRompimento: return "Teste do rompimento";
    }
    // Each enumerator returns above, so a value outside the three setups is undefined behaviour.
    std::unreachable();
}

ResultFigures result_figures(std::span<const int64_t> days, std::span<const ResultTrade> trades,
                             double point_value) {
    ResultFigures f;
    f.days = days.size();
    // At least one slot exists, so when no days are given every trade falls into slot 0.
    std::vector<double> per_day(std::max<size_t>(days.size(), 1), 0.0);
    // Keyed by the trade's own day rather than its slot, so the daily loss count is not merged
    // into a neighbouring day.
    std::map<int64_t, size_t> losses_by_day;
    double cumulative = 0, peak = 0;
    // Holds an equity index (slot + 1); 0 means the start of the curve, before the first day.
    size_t peak_day = 0;
    std::optional<size_t> fall_from, fall_to;
    for (const ResultTrade& t : trades) {
        // The day's slot: the last trading day at or before the trade's day.
        const auto it = std::upper_bound(days.begin(), days.end(), t.day);
        // `days` must be sorted ascending. With days {10, 12, 15}, a trade on day 13 goes to slot
        // 1 (day 12), and one on day 9 goes to slot 0.
        const size_t slot = it == days.begin() ? 0 : size_t(it - days.begin()) - 1;
        per_day[slot] += t.points;
        ++f.trades;
        // Bot trades count toward their setup's line; trades without a setup count toward the
        // by-hand line.
        SetupFigures& line = t.setup ? f.setups[size_t(*t.setup)] : f.by_hand;
        ++line.trades;
        line.points += t.points;
        // A zero-point trade counts as a trade but as neither a win nor a loss.
        if (t.points > 0) {
            ++f.wins;
            ++line.wins;
            f.win_sum += t.points;
        } else if (t.points < 0) {
            ++f.losses;
            f.loss_sum += t.points;
            ++losses_by_day[t.day];
        }
        cumulative += t.points;
        // The peak starts at 0, so a run that only loses measures its fall from zero, and
        // `fall_from` stays 0.
        if (cumulative > peak) {
            peak = cumulative;
            peak_day = slot + 1;
        }
        // For example, +100 in slot 0 then −150 in slot 1 sets the peak to 100 at index 1, the
        // drawdown to 150, `fall_from` to 1 and `fall_to` to 2.
        if (peak - cumulative > f.drawdown) {
            f.drawdown = peak - cumulative;
            fall_from = peak_day;
            fall_to = slot + 1;
        }
    }
    f.points = cumulative;
    f.money = cumulative * point_value;
    // Counts the days whose number of losing trades reached `BOT_DAILY_LOSS_LIMIT`.
    f.stopped_days = size_t(std::count_if(losses_by_day.begin(), losses_by_day.end(),
                                          [](const auto& d) { return d.second >= BOT_DAILY_LOSS_LIMIT; }));
    f.equity.assign(1, 0.0);
    double running = 0;
    // With n days the curve has n + 1 points: the zero start, then the running total at the end of
    // each slot.
    for (double p : per_day) f.equity.push_back(running += p);
    // With no days there is one slot, giving two points; the curve is cut back to the zero start
    // alone when there are no trades either.
    if (days.empty()) f.equity.resize(trades.empty() ? 1 : 2);
    f.fall_from = fall_from.value_or(0);
    f.fall_to = fall_to.value_or(0);
    return f;
}

std::vector<ResultTrade> result_trades(const BacktestReport& report) {
    std::vector<ResultTrade> out;
    out.reserve(report.trades.size());
    // Trades are placed by exit day, and every backtest trade carries a setup.
    for (const BacktestTrade& t : report.trades) out.push_back({t.exit_day, t.points, t.setup});
    return out;
}

std::string points_text(double points, double tick_size) {
    std::string s = model::pnl_text(points, 0, tick_size);
    // Formats with a point value of 0 and keeps the text before the first " (", or the whole text
    // when it has none.
    return s.substr(0, s.find(" ("));
}

ResultTexts result_texts(std::string title, const ResultFigures& f, const ResultSource& source, double point_value,
                         double tick_size, bool show_setups, bool show_stopped) {
    ResultTexts t;
    t.title = std::move(title);
    // A run with no symbol is labelled "Replay".
    t.source = source.symbol.empty() ? std::string("Replay") : source.symbol;
    // The date range appears only when both ends are known, and only one date is shown when they
    // are the same day.
    if (source.first_day && source.last_day) {
        t.source += "  ·  " + date_text(*source.first_day);
        if (*source.last_day != *source.first_day) t.source += " a " + date_text(*source.last_day);
    }
    t.source += "  ·  " + std::to_string(source.timeframe) + " min";
    if (source.target_points) t.source += "  ·  alvo " + std::to_string(*source.target_points);

    const double avg_win = f.wins ? f.win_sum / double(f.wins) : 0;
    // The average loss is zero or negative, since `loss_sum` only adds negative points.
    const double avg_loss = f.losses ? f.loss_sum / double(f.losses) : 0;
    std::string factor = "—";
    // The factor is the sum of wins divided by the size of the sum of losses; for example, 300 won
    // against −120 lost gives "2,50". With wins but no losses it reads "sem perdas", and with
    // neither it reads "—".
    if (f.loss_sum < 0) {
        factor = comma_decimal(f.win_sum / -f.loss_sum, 2);
    } else if (f.win_sum > 0) {
        factor = "sem perdas";
    }
    t.figures.push_back("Dias: " + std::to_string(f.days) + "   ·   Operações: " + std::to_string(f.trades));
    t.figures.push_back("Ganhos: " + std::to_string(f.wins) + "   ·   Perdas: " + std::to_string(f.losses) +
                        "   ·   Acerto: " + percent_text(f.wins, f.trades));
    t.figures.push_back("Ganho médio: " + points_text(avg_win, tick_size) + "   ·   Perda média: " +
                        points_text(avg_loss, tick_size));
    t.figures.push_back("Fator de lucro: " + factor);
    t.figures.push_back("Resultado: " + model::pnl_text(f.points, point_value, tick_size));
    // The drawdown is stored as a positive value and is negated so it shows as a loss.
    t.figures.push_back("Maior rebaixamento: " + model::pnl_text(-f.drawdown, point_value, tick_size));
    if (show_stopped) t.figures.push_back("Dias parados pelo limite de perdas: " + std::to_string(f.stopped_days));
    auto line = [&](std::string_view name, const SetupFigures& s) {
        return std::string(name) + ": " + std::to_string(s.trades) + (s.trades == 1 ? " operação" : " operações") +
               "   ·   acerto " + percent_text(s.wins, s.trades) + "   ·   " + points_text(s.points, tick_size);
    };
    if (show_setups) {
        // Every setup gets a line, even one with no trades.
        for (size_t i = 0; i < f.setups.size(); ++i) t.setups.push_back(line(setup_title(model::Setup(i)), f.setups[i]));
    }
    // The by-hand line appears when hand trades exist, and always when setups are hidden, so the
    // setup list is never empty.
    if (f.by_hand.trades > 0 || !show_setups) t.setups.push_back(line("À mão", f.by_hand));
    return t;
}

BacktestResult backtest_result(const BacktestReport& report, const BacktestOptions& options) {
    BacktestResult r;
    const auto trades = result_trades(report);
    r.figures = result_figures(report.days, trades, report.point_value);
    r.point_value = report.point_value;
    ResultSource source;
    source.symbol = report.symbol;
    source.timeframe = options.timeframe;
    source.target_points = options.target_points;
    if (!report.days.empty()) {
        source.first_day = report.days.front();
        source.last_day = report.days.back();
    }
    // A bot run shows both the setup lines and the count of stopped days.
    r.texts = result_texts("Resultado do robô", r.figures, source, report.point_value, report.tick_size, true, true);
    return r;
}

std::string backtest_json(const BacktestReport& report, const BacktestOptions& options, const BacktestResult& result) {
    using nlohmann::ordered_json;
    const ResultFigures& f = result.figures;
    ordered_json j;
    j["symbol"] = report.symbol;
    j["timeframe"] = options.timeframe;
    j["target"] = options.target_points;
    j["stop"] = uint32_t(options.stop_mode);
    j["point_value"] = report.point_value;
    j["days"] = f.days;
    j["trades"] = f.trades;
    j["wins"] = f.wins;
    j["losses"] = f.losses;
    j["win_rate"] = f.trades ? 100.0 * double(f.wins) / double(f.trades) : 0.0;
    j["average_win"] = f.wins ? f.win_sum / double(f.wins) : 0.0;
    j["average_loss"] = f.losses ? f.loss_sum / double(f.losses) : 0.0;
    // With no losing trade the factor is written as null, whereas the panel text says "sem perdas"
    // or "—".
    j["profit_factor"] = f.loss_sum < 0 ? ordered_json(f.win_sum / -f.loss_sum) : ordered_json(nullptr);
    j["points"] = f.points;
    j["money"] = f.money;
    j["drawdown"] = f.drawdown;
    j["stopped_days"] = f.stopped_days;
    ordered_json setups = ordered_json::array();
    for (size_t i = 0; i < f.setups.size(); ++i) {
        setups.push_back({{"setup", std::string(setup_title(model::Setup(i)))},
                          {"trades", f.setups[i].trades},
                          {"wins", f.setups[i].wins},
                          {"points", f.setups[i].points}});
    }
    j["setups"] = std::move(setups);
    ordered_json equity = ordered_json::array();
    // Entry i of the curve pairs with `report.days[i - 1]`. The bound on the day index means the
    // padded points of a run with no days are never written.
    for (size_t i = 1; i < f.equity.size() && i - 1 < report.days.size(); ++i) {
        equity.push_back({{"date", date_text(report.days[i - 1])}, {"points", f.equity[i]}});
    }
    j["equity"] = std::move(equity);
    j["lines"] = result.texts.figures;
    j["setup_lines"] = result.texts.setups;
    j["source_line"] = result.texts.source;
    ordered_json trades = ordered_json::array();
    for (const BacktestTrade& t : report.trades) {
        trades.push_back({{"date", t.date},
                          {"time", t.time},
                          {"setup", std::string(setup_title(t.setup))},
                          {"side", t.side == model::SignalSide::Buy ? "buy" : "sell"},
                          {"entry", t.entry},
                          {"stop", t.stop},
                          {"target", t.target},
                          {"exit", t.exit},
                          {"points", t.points}});
    }
    j["trade_list"] = std::move(trades);
    // `ordered_json` keeps the keys in the order they were set, and the output is indented by two
    // spaces.
    return j.dump(2);
}

}  // namespace app
