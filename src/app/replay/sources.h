#pragma once
// Opening candle files: the open-file dialog and what follows it (the file read with a
// cap, refused with its reason or copied whole into the candles folder), the sources the
// calendar cycles through and the Replay flyout lists, opening a source (a new Replay
// over the same chart, drawings re-anchored, orders and the bot's record empty) and
// removing one with two clicks. Messages show at the Replay button.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "platform/shell.h"

namespace app {

inline constexpr std::string_view CANDLES_FOLDER = "candles";
inline constexpr std::string_view OPEN_CANDLE_FILE_TEXT = "Abrir arquivo de candles…";
inline constexpr std::string_view CANDLE_FILTER_NAME = "Arquivos de candles";
inline constexpr std::string_view CANDLE_FILTER_PATTERNS = "*.csv;*.txt";
inline constexpr std::string_view ALL_FILES_NAME = "Todos os arquivos";

// At start: every file of the candles folder that reads becomes a source.
void load_candle_sources(App& app, platform::Shell& shell);
// "Abrir arquivo de candles…": closes the panels and asks for the open-file dialog.
void ask_candle_file(App& app);
// The dialog, carried out after the frame; a chosen file is opened.
void candle_file_dialog(App& app, platform::Shell& shell);
// Opens a file as the dialog's answer would: refused with its reason (nothing changes),
// or copied into the candles folder, made the calendar's source and opened.
void open_candle_file(App& app, platform::Shell& shell, const std::string& path);
// Removes a source's file from the candles folder (queued by the second click on its ×).
void remove_candle_file(platform::Shell& shell, const std::string& file);

// Carried tape plus opened files.
size_t source_count(const App& app);
// Where a source opens without a chosen day: the carried tape thirty bars in, a file at its start.
OpeningPlace opening_place(size_t source);
// The symbol a source shows in the Replay flyout.
std::string source_symbol(const App& app, size_t source);
// The calendar's source line: "Arquivo do programa (WINFUT)" or "WDOFUT · 05/03/2026 a 09/03/2026".
std::string source_line(const App& app, size_t source);
// The name of a source's file, which tells two files of one asset apart ("" for the carried tape).
std::string source_file_name(const App& app, size_t source);
// The day list of a source (the carried tape's is built on first use and kept).
const model::DayList& source_days(App& app, size_t source);
const model::DayList* known_source_days(const App& app, size_t source);
// The calendar's source line clicked: the next source, shown on its last month.
void cycle_calendar_source(App& app);
// Opens a source on a day (none: its first bars); with no Replay open the area tool is
// armed for its chart. `note` follows the opening message.
void open_source(App& app, size_t source, std::optional<int64_t> day, std::string_view note = {});
// A source's cell in the Replay flyout: opens it.
void source_item_click(App& app, size_t source);
// A source's ×: the first click arms, the second removes it.
void source_delete_click(App& app, size_t source);

}  // namespace app
