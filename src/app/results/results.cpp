/*
 * Drives the results panel for the bot's backtest and for the class's own trades. A backtest runs
 * on a worker, which receives copies of the options, a job id, a shared cancel flag and the source
 * tape. It reports over the backtest channel, and `apply_backtest_progress` and
 * `apply_backtest_done` act only on messages whose id matches the current job. The class results
 * are built from the open Replay's closed trades. Once a view is shown, its layout drives hit
 * testing, the layer hash, painting and saving it as an image.
 */
#include "app/results/results.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>

#include "app/bot/bot.h"
#include "app/canvas_damage.h"
#include "app/screenshot/screenshot.h"
#include "app/status/status.h"
#include "base/hash.h"
#include "model/tape.h"

namespace app {

namespace {

// Every status message raised here appears at the Bot toolbar button.
constexpr ToolbarButton ANCHOR = ToolbarButton::Bot;

// The open Replay's source as a tape of its own, for the worker.
std::optional<model::Tape> source_tape(const App& app) {
    const size_t opened = app.replay.sources.opened;
    if (opened == CARRIED_SOURCE) return std::nullopt;  // the worker loads the carried tape itself
    // Other values of `opened` are one-based indices into `files`. An index of 0 wraps to the
    // largest `size_t` and also takes this branch.
    if (opened == REMOVED_SOURCE || opened - 1 >= app.replay.sources.files.size()) {
        // The file was taken off the list: the open Replay still holds its candles.
        return model::Tape{app.replay.open->symbol, app.replay.open->candles};
    }
    // The tape is returned by value, so the worker owns a copy and does not read the list of
    // files.
    return app.replay.sources.files[opened - 1].tape;
}

// Indices above 3 are clamped to the last stop mode.
model::StopMode stop_mode_of(uint8_t index) { return model::StopMode(std::min<uint8_t>(index, 3)); }

// Indices 0 to 3 give targets of 50, 100, 150 and 200 points; larger indices give 200.
uint32_t target_of(uint8_t index) { return 50u * (std::min<uint32_t>(index, 3) + 1); }

void show_panel(App& app, ui::ResultsPanelView view) {
    // Raising the revision changes `results_hash`, so the panel's layer is repainted.
    app.results.panel = std::move(view);
    ++app.results.revision;
    damage_chart(app);
    app.dirty.panel = true;
}

ui::ResultsPanelView view_of(const ResultFigures& f, const ResultTexts& t, double point_value) {
    return {.title = t.title,
            .source = t.source,
            .equity = f.equity,
            .fall_from = f.fall_from,
            .fall_to = f.fall_to,
            .point_value = point_value,
            .figures = t.figures,
            .setups = t.setups};
}

int64_t day_of_tick(const ReplayState& r, uint64_t tick) {
    if (r.candles.empty()) return -1;
    // Maps the tick to its candle, clamped to the last candle. The result is −1 when there are no
    // candles or the candle carries no time.
    const auto& c = r.candles[std::min<size_t>(tick / model::TICKS_PER_CANDLE, r.candles.size() - 1)];
    return c.has_time ? model::day_number(c.minute) : -1;
}

}  // namespace

std::optional<std::string> results_progress_text(const App& app) {
    if (!app.results.job) return std::nullopt;
    return "Calculando… " + std::to_string(app.results.job->percent) + " %";
}

void cancel_backtest(App& app) {
    if (!app.results.job) return;
    // Sets the flag that the worker's progress callback polls. Dropping the job means that any
    // later message carrying its id is ignored.
    app.results.job->cancel->store(true);
    app.results.job.reset();
    app.dirty.panel = true;
}

void bot_results_item(App& app) {
    // A press while a backtest is running cancels it instead of starting another.
    if (app.results.job) {
        cancel_backtest(app);
        show_status(app, RESULTS_CANCELLED_TEXT, ANCHOR);
        return;
    }
    if (!app.replay.open) {
        show_status(app, RESULTS_NO_REPLAY_TEXT, ANCHOR);
        return;
    }
    const ReplayState& r = *app.replay.open;
    if (std::string refusal = bot_source_refusal(r.base_timeframe); !refusal.empty()) {
        show_status(app, refusal, ANCHOR);
        return;
    }
    BacktestOptions options;
    options.timeframe = r.timeframe;
    options.target_points = target_of(app.bot.target_index);
    options.stop_mode = stop_mode_of(app.bot.stop_index);
    BacktestJob job;
    // Ids start at 1 and grow with each job, so messages from a cancelled job never match a newer
    // one.
    job.id = ++app.results.job_counter;
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    app.results.job = job;
    app.dirty.panel = true;
    auto channel = app.channels.backtest;
    if (!channel) return;
    // The lambda captures by value, so the worker shares only the channel and the cancel flag with
    // the app. The tape is built now, on this thread.
    spawn_worker([channel, options, id = job.id, cancel = job.cancel, tape = source_tape(app)]() mutable {
        BacktestOptions run = options;
        uint8_t said = 0;
        // Returns false once the flag is set. It sends a message only when the whole percent
        // changes; for example, 37 of 200 gives 18, and a total of 0 gives 100.
        run.progress = [&](size_t done, size_t total) {
            if (cancel->load()) return false;
            const uint8_t percent = uint8_t(total ? std::min<size_t>(100, done * 100 / total) : 100);
            if (percent != said) {
                said = percent;
                channel->send(BacktestProgress{id, percent});
            }
            return true;
        };
        // With no tape of its own, the worker loads the carried tape.
        auto report = run_backtest(tape ? std::move(*tape) : model::load_tape(), run);
        // Starts out holding an error, which is empty when the backtest succeeded; the result then
        // replaces it.
        BacktestDone done{id, std::unexpected(report ? std::string() : report.error())};
        if (report) done.result = backtest_result(*report, options);
        channel->send(std::move(done));
    });
}

ResultFigures class_figures(const App& app) {
    std::vector<ResultTrade> trades;
    std::vector<int64_t> days;
    if (!app.replay.open) return result_figures(days, trades, 1);
    const ReplayState& r = *app.replay.open;
    const auto& closed = r.book.closed_trades();
    const auto& bot = app.bot.bot_trades;
    // A bot entry's trade is the first one closed after it.
    size_t next_bot = 0;
    std::optional<model::Setup> open_bot;
    for (const auto& c : closed) {
        while (next_bot < bot.size() && bot[next_bot].tick < c.tick) open_bot = bot[next_bot++].setup;
        trades.push_back({day_of_tick(r, c.tick), model::orders::trade_points(c), open_bot});
        open_bot.reset();
    }
    // The last tick shown is the one before the cursor; a cursor of 0 uses tick 0.
    const int64_t today = day_of_tick(r, r.cursor ? r.cursor - 1 : 0);
    const int64_t first = trades.empty() ? today : std::min(today, trades.front().day);
    // Keeps only the Replay's days from the first trade's day (or today) through today, so the
    // curve ends at the cursor.
    for (int64_t d : r.days)
        if (d >= first && d <= today) days.push_back(d);
    return result_figures(days, trades, r.point_value);
}

void class_results_item(App& app) {
    if (!app.replay.open) {
        show_status(app, RESULTS_NO_REPLAY_TEXT, ANCHOR);
        return;
    }
    const ReplayState& r = *app.replay.open;
    const ResultFigures f = class_figures(app);
    ResultSource source;
    source.symbol = r.symbol;
    source.timeframe = r.timeframe;
    // The source line carries dates only when the Replay knows its current day.
    if (auto today = replay_current_day(r)) {
        source.last_day = *today;
        source.first_day = *today;
        // The class's first trade day, when it traded before today.
        if (!r.book.closed_trades().empty()) {
            source.first_day = std::min(*today, day_of_tick(r, r.book.closed_trades().front().tick));
        }
    }
    // The class view shows the setup lines but not the count of days stopped by the loss limit.
    const ResultTexts t = result_texts("Resultado da aula", f, source, r.point_value, r.tick_size, true, false);
    show_panel(app, view_of(f, t, r.point_value));
}

void toggle_bot_average(App& app) {
    app.results.average_shown = !app.results.average_shown;
    damage_chart(app);
    app.dirty.panel = true;
}

void results_replay_closed(App& app) { cancel_backtest(app); }

bool close_results_panel(App& app) {
    // Returns whether a panel was actually closed.
    if (!app.results.panel) return false;
    app.results.panel.reset();
    ++app.results.revision;
    damage_chart(app);
    return true;
}

bool results_panel_open(const App& app) { return app.results.panel.has_value(); }

std::optional<ui::ResultsPanelLayout> results_layout(const App& app) {
    if (!app.results.panel) return std::nullopt;
    // Without an open Replay the panel is laid out over the whole monitor.
    const base::RectF area = app.replay.open ? app.replay.open->chart_rect
                                             : base::RectF{0, 0, float(app.monitor.width), float(app.monitor.height)};
    return ui::layout_results_panel(area, app.scale, app.results.panel->figures.size(),
                                    app.results.panel->setups.size());
}

bool results_press(App& app, base::Point p) {
    auto l = results_layout(app);
    // The close and save buttons are tested before the box that contains them.
    if (!l) return false;
    if (l->close.contains(p)) {
        close_results_panel(app);
        return true;
    }
    if (l->save.contains(p)) {
        // Saving needs the shell, so the request is queued and carried out after the frame is
        // presented.
        app.requests.emplace_back(std::in_place_type<request::SaveResultsImage>);
        return true;
    }
    // The rest of the panel is not the chart's: a press there neither pans nor trades.
    return l->box.contains(p);
}

std::optional<uint64_t> results_hash(const App& app) {
    auto l = results_layout(app);
    if (!l) return std::nullopt;
    // Hashes the revision and the raw bits of the box, so either a new view or a moved box changes
    // the hash.
    uint64_t h = base::hash_combine(0x7e5u, app.results.revision);
    for (float v : {l->box.x, l->box.y, l->box.width, l->box.height}) h = base::hash_combine(h, std::bit_cast<uint32_t>(v));
    return h;
}

void paint_results(const App& app, render::PixmapView layer) {
    auto l = results_layout(app);
    if (!l) return;
    ui::paint_results_panel(layer, *app.results.panel, *l, app.text);
}

void save_results_image(App& app, platform::Shell& shell) {
    auto l = results_layout(app);
    if (!l) return;
    // The panel alone, painted again on a pixmap of its own size.
    const base::RectI box{int32_t(l->box.x), int32_t(l->box.y), int32_t(l->box.width), int32_t(l->box.height)};
    render::Pixmap pm(box.width, box.height);
    // The pixmap is filled with opaque black first, so pixels the panel does not paint still come
    // out opaque.
    pm.view().fill(0xFF000000);
    ui::ResultsPanelLayout local = *l;
    // Moves the layout's rectangles so the box starts at the pixmap's origin; only these four are
    // shifted.
    auto shift = [&](base::RectF& r) {
        r.x -= float(box.x);
        r.y -= float(box.y);
    };
    shift(local.box);
    shift(local.curve);
    shift(local.save);
    shift(local.close);
    ui::paint_results_panel(pm.view(), *app.results.panel, local, app.text);
    platform::CapturedImage image{box.width, box.height, {}};
    image.pixels.resize(size_t(box.width) * 4 * size_t(box.height));
    const render::PixmapView v = pm.view();
    for (int32_t y = 0; y < box.height; ++y) {
        for (int32_t x = 0; x < box.width; ++x) {
            const uint32_t px = v.pixels[size_t(y) * size_t(v.stride) + size_t(x)];
            uint8_t* out = &image.pixels[(size_t(y) * size_t(box.width) + size_t(x)) * 4];
            // Copies the pixel's three low bytes in order, from the lowest up, and sets the fourth
            // byte to 255 whatever the source alpha was.
            out[0] = uint8_t(px);
            out[1] = uint8_t(px >> 8);
            out[2] = uint8_t(px >> 16);
            out[3] = 255;
        }
    }
    auto saved = save_picture(shell, image);
    // Saving may have taken time, so the clock is read again before raising a status.
    app.now = shell.now();
    if (saved) show_status(app, RESULTS_SAVED_TEXT, ANCHOR);
    else show_status(app, "Falha ao salvar: " + saved.error(), ANCHOR);
}

void apply_backtest_progress(App& app, const BacktestProgress& progress) {
    // Progress from a cancelled or replaced job is ignored.
    if (!app.results.job || app.results.job->id != progress.job) return;
    app.results.job->percent = progress.percent;
    app.dirty.panel = true;
}

void apply_backtest_done(App& app, BacktestDone done) {
    if (!app.results.job || app.results.job->id != done.job) return;
    // The job is cleared before the result or the error is shown, so the progress text disappears
    // in both cases.
    app.results.job.reset();
    app.dirty.panel = true;
    if (!done.result) {
        show_status(app, "Resultado do robô: " + done.result.error(), ANCHOR);
        return;
    }
    const BacktestResult& r = *done.result;
    show_panel(app, view_of(r.figures, r.texts, r.point_value));
}

}  // namespace app
