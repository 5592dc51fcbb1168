#pragma once
// The bot's results in the class: "Resultado do robô…" runs the backtest over the open
// Replay's source on a worker (progress in the Bot flyout, a second click cancels),
// "Resultado da aula" shows this Replay's own trades; the panel is painted over the chart
// (or the canvas centre) under the drawings, and saves itself as a picture.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/results/figures.h"

namespace app {

inline constexpr const char* RESULTS_CANCELLED_TEXT = "Cálculo do resultado cancelado";
inline constexpr const char* RESULTS_NO_REPLAY_TEXT = "Abra o Replay no botão Replay da barra";
inline constexpr const char* RESULTS_SAVED_TEXT = "Resultado salvo em Imagens\\Lousaviva e copiado";

// "Calculando… 40 %" while a backtest runs, else none.
std::optional<std::string> results_progress_text(const App& app);

// "Resultado do robô…": starts the backtest, or cancels the one running.
void bot_results_item(App& app);
// "Resultado da aula": the panel of this Replay's trades, by hand and by the bot.
void class_results_item(App& app);
// "média 20": shows or hides the bot's average on the chart.
void toggle_bot_average(App& app);

// The figures of the open Replay's trades so far (the order log's closed trades, the
// bot's marked with their setup).
ResultFigures class_figures(const App& app);

// Stops a running backtest and forgets it (the Replay closed or changed its source).
void cancel_backtest(App& app);
// The Replay closes: a run ends; an open panel stays.
void results_replay_closed(App& app);
// Closes the panel; false when none was open.
bool close_results_panel(App& app);
bool results_panel_open(const App& app);

// A press on the chart input window at an overlay point: the panel's buttons. True when
// the press was the panel's.
bool results_press(App& app, base::Point p);

// The panel's layout at the current scale, over the chart or the canvas centre.
std::optional<ui::ResultsPanelLayout> results_layout(const App& app);
// What the canvas's cached layer draws of the panel: a hash of its inputs and the painter.
std::optional<uint64_t> results_hash(const App& app);
void paint_results(const App& app, render::PixmapView layer);

// Saves the panel alone as a PNG in the screenshot folder and copies it (queued request).
void save_results_image(App& app, platform::Shell& shell);

void apply_backtest_progress(App& app, const BacktestProgress& progress);
void apply_backtest_done(App& app, BacktestDone done);

}  // namespace app
