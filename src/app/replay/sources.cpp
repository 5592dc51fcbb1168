/*
 * Reads candle files through the shell's file service, keeps them as numbered sources and opens
 * them in the Replay. Source 0 is the carried tape and source n is files[n − 1]; REMOVED_SOURCE
 * marks a source that is gone. At start load_candle_sources reads the candles folder. Later
 * ask_candle_file queues a dialog request, candle_file_dialog runs it after the frame, and
 * open_candle_file reads the file, copies it, puts it in the list and opens it. When a file is
 * inserted or deleted, the selected, opened and pending numbers are shifted so that each still
 * points at the same source.
 */
#include "app/results/results.h"
#include "app/replay/sources.h"

#include <algorithm>
#include <span>

#include "app/bot/bot.h"
#include "app/commands.h"
#include "app/observe/observe_state.h"
#include "app/panels/panels.h"
#include "app/replay/replay.h"
#include "base/debug_log.h"
#include "model/candle_file.h"
#include "ui/calendar.h"

namespace app {

namespace {

// The path is the app's data folder plus CANDLES_FOLDER. An error from the data folder is passed
// on unchanged. Nothing is created here; open_candle_file makes the folder before it writes.
std::expected<std::string, std::string> candles_folder(platform::Shell& shell) {
    auto data = shell.app_data_dir();
    if (!data) return std::unexpected(data.error());
    return *data + shell.path_separator() + std::string(CANDLES_FOLDER);
}

// The bytes of a file through the file service, within the cap.
std::expected<std::string, std::string> read_capped(platform::Shell& shell, const std::string& path) {
    // Messages carry only the file's name, not its folder.
    const std::string name(model::file_name_of_path(path));
    // Looked at before reading, so that a file over the cap is refused by its size alone.
    auto size = shell.file_size(path);
    // A failed size query does not refuse the file, because the read below is still given the same
    // cap.
    if (size && *size > model::CANDLE_FILE_MAX_BYTES) return std::unexpected(name + ": o arquivo passa de 64 MiB");
    auto bytes = shell.read_file(path, model::CANDLE_FILE_MAX_BYTES);
    if (!bytes) return std::unexpected(name + ": não deu para ler o arquivo (" + bytes.error() + ")");
    return bytes;
}

// A file read through the file service, then as a candle file.
std::expected<model::CandleFile, std::string> read_source_file(platform::Shell& shell, const std::string& path) {
    auto bytes = read_capped(shell, path);
    if (!bytes) return std::unexpected(bytes.error());
    // Parse errors from read_candle_file come back as they are, already naming the file.
    return model::read_candle_file(path, *bytes);
}

// The day list is built from read.tape before the tape is moved out of read. Swapping these two
// steps would list the days of a moved-from tape.
CandleSource source_of(std::string file, model::CandleFile read) {
    CandleSource s;
    s.file = std::move(file);
    s.days = model::list_days(read.tape.candles);
    s.base_timeframe = read.base_timeframe;
    s.tape = std::move(read.tape);
    return s;
}

// The Replay flyout lists the sources: after a change it is laid out again in place.
void refresh_replay_flyout(App& app) {
    // Only an open Replay flyout is laid out again. Its hover is reset because the cells may have
    // moved. The panel is marked dirty either way.
    if (app.flyout && app.flyout->kind == FlyoutKind::Replay) {
        app.flyout = layout_flyout(app, FlyoutKind::Replay, 0);
        app.flyout_hovered.reset();
    }
    app.dirty.panel = true;
}

model::Tape source_tape(const App& app, size_t source) {
    // Source 0, and any number past the list (REMOVED_SOURCE among them), gives the carried tape,
    // loaded anew on each call. A file's tape is returned as a copy, so the Replay owns its own
    // tape and the list keeps its own.
    if (source == CARRIED_SOURCE || source > app.replay.sources.files.size()) return model::load_tape();
    return app.replay.sources.files[source - 1].tape;
}

// Builds the text that follows the opening message. Each part starts with the " · " separator, so
// an empty note adds nothing. The singular or plural wording is chosen by whether the count is 1.
std::string note_of(const model::CandleFile& read) {
    std::string note;
    if (read.conflicting != 0) {
        // Rows of one time with other prices: the teacher should know which one stands.
        note += " · " + model::grouped_count(read.conflicting) +
                (read.conflicting == 1 ? " linha repetida com valores diferentes (vale a mais recente do arquivo)"
                                       : " linhas repetidas com valores diferentes (vale a mais recente do arquivo)");
    }
    if (read.duplicates != 0)
        note += " · " + model::grouped_count(read.duplicates) +
                (read.duplicates == 1 ? " linha repetida descartada" : " linhas repetidas descartadas");
    return note;
}

}  // namespace

// A missing data folder or candles folder leaves the list empty and shows no message. Each file
// that fails to read is only logged, so one bad file does not stop the others.
void load_candle_sources(App& app, platform::Shell& shell) {
    auto folder = candles_folder(shell);
    if (!folder) return;
    auto names = shell.list_dir(*folder);
    if (!names) return;  // no folder yet: nothing was opened before
    for (const std::string& name : *names) {
        if (name.find(".tmp") != std::string::npos) continue;  // a copy that never finished
        auto read = read_source_file(shell, *folder + shell.path_separator() + name);
        if (!read) {
            base::debug_line("candles: " + read.error());
            continue;
        }
        // Entries are appended in the order list_dir returns them. The lower_bound in
        // open_candle_file relies on that order being by name.
        app.replay.sources.files.push_back(source_of(name, std::move(*read)));
    }
}

void ask_candle_file(App& app) {
    // Panels close now. The dialog itself runs later, after the frame, in candle_file_dialog.
    close_panels(app);
    app.requests.emplace_back(std::in_place_type<request::OpenCandleFileDialog>);
}

void candle_file_dialog(App& app, platform::Shell& shell) {
    auto path = shell.choose_file_to_open(CANDLE_FILTER_NAME, CANDLE_FILTER_PATTERNS, ALL_FILES_NAME);
    // The dialog may have been open for a long time: what it starts is timed from now.
    app.now = shell.now();
    // A cancelled dialog opens nothing.
    if (path) open_candle_file(app, shell, *path);
}

// The read and the parse both finish before anything changes, so a refused file leaves the list,
// the selection and the folder as they were. Only after that is the copy stored and the list
// updated.
void open_candle_file(App& app, platform::Shell& shell, const std::string& path) {
    auto bytes = read_capped(shell, path);
    if (!bytes) {
        replay_say(app, bytes.error());
        return;
    }
    auto read = model::read_candle_file(path, *bytes);
    if (!read) {
        replay_say(app, read.error());
        return;
    }
    const std::string name(model::file_name_of_path(path));
    // Kept whole, as it was, under its own name: written beside, then moved into place.
    auto folder = candles_folder(shell);
    // stored starts as the folder's error, or as an empty failure that is overwritten when the
    // folder exists. It ends as the outcome of making the folder or of writing the copy.
    std::expected<void, std::string> stored = std::unexpected(folder ? std::string() : folder.error());
    if (folder) {
        if (auto made = shell.make_folder(*folder); !made) {
            stored = std::unexpected(made.error());
        } else {
            // The stored copy is the bytes as read, not the parsed candles, so the next start
            // parses the same file again.
            const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
            stored = shell.write_file_replacing(*folder + shell.path_separator() + name, {data, bytes->size()});
        }
    }
    // A failed copy does not stop the opening. It is logged here and also named in the note passed
    // to open_source.
    if (!stored) base::debug_line("candles: cópia de " + name + ": " + stored.error());

    const std::string note = note_of(*read);
    SourcesState& sources = app.replay.sources;
    // A file with the same name replaces its source in place. Otherwise the new source is inserted
    // at its place in name order.
    auto same = std::find_if(sources.files.begin(), sources.files.end(), [&](const CandleSource& s) { return s.file == name; });
    size_t index = 0;
    if (same != sources.files.end()) {
        *same = source_of(name, std::move(*read));
        // Source numbers are list positions plus one, so the third entry is source 3.
        index = size_t(same - sources.files.begin()) + 1;
        // The open Replay plays what it read before; the file behind it changed.
        if (sources.opened == index) sources.opened = REMOVED_SOURCE;
    } else {
        auto at = std::lower_bound(sources.files.begin(), sources.files.end(), name,
                                   [](const CandleSource& s, const std::string& n) { return s.file < n; });
        // Example: with files a and c, a new file b gives at = 1 and index 2. An opened source 2
        // (c) then becomes 3.
        index = size_t(at - sources.files.begin()) + 1;
        // Sources after the new one move up by one.
        if (sources.opened != REMOVED_SOURCE && sources.opened >= index) ++sources.opened;
        sources.files.insert(at, source_of(name, std::move(*read)));
    }
    // The new file becomes the calendar's source. Any armed delete is dropped, since the number it
    // held may have shifted.
    sources.selected = index;
    sources.pending_delete.reset();
    std::string kept_note = note;
    if (!stored) kept_note += " · não deu para guardar uma cópia para a próxima vez";
    // open_source either replaces the open Replay or, when none is open, arms the area tool with
    // the tape pending.
    open_source(app, index, std::nullopt, kept_note);
}

// The list entry is erased when this request is queued, so a failure here is only logged.
void remove_candle_file(platform::Shell& shell, const std::string& file) {
    auto folder = candles_folder(shell);
    if (!folder) return;
    if (auto removed = shell.remove_file(*folder + shell.path_separator() + file); !removed)
        base::debug_line("candles: apagar " + file + ": " + removed.error());
}

// One more than the file count, because the carried tape takes number 0.
size_t source_count(const App& app) { return app.replay.sources.files.size() + 1; }

std::string source_symbol(const App& app, size_t source) {
    // Numbers that are not a file, including REMOVED_SOURCE, fall back to the carried tape.
    if (source == CARRIED_SOURCE || source > app.replay.sources.files.size()) return "WINFUT";
    return app.replay.sources.files[source - 1].tape.symbol;
}

std::string source_line(const App& app, size_t source) {
    // The line shows the span of days. It gives one date when the first and last days match,
    // "first a last" otherwise, and no date when the file has no days.
    if (source == CARRIED_SOURCE || source > app.replay.sources.files.size()) return "Arquivo do programa (WINFUT)";
    const CandleSource& s = app.replay.sources.files[source - 1];
    std::string line = s.tape.symbol + " · " + s.file;
    if (!s.days.empty()) {
        line += " · " + ui::date_text(s.days.front());
        if (s.days.back() != s.days.front()) line += " a " + ui::date_text(s.days.back());
    }
    return line;
}

std::string source_file_name(const App& app, size_t source) {
    // The carried tape has no file name, so this returns an empty string.
    if (source == CARRIED_SOURCE || source > app.replay.sources.files.size()) return {};
    return app.replay.sources.files[source - 1].file;
}

// Unlike source_days, this never builds the carried tape's list. That list stays empty until
// source_days has run.
const model::DayList* known_source_days(const App& app, size_t source) {
    if (source == CARRIED_SOURCE || source > app.replay.sources.files.size()) return &app.replay.calendar_days;
    return &app.replay.sources.files[source - 1].days;
}

const model::DayList& source_days(App& app, size_t source) {
    if (source == CARRIED_SOURCE || source > app.replay.sources.files.size()) {
        // The carried tape's days are built on the first call and kept in calendar_days. A tape
        // with no days leaves the list empty, so it is rebuilt on every call.
        if (app.replay.calendar_days.empty()) app.replay.calendar_days = model::list_days(model::load_tape().candles);
        return app.replay.calendar_days;
    }
    return app.replay.sources.files[source - 1].days;
}

OpeningPlace opening_place(size_t source) {
    return source == CARRIED_SOURCE ? OpeningPlace::ThirtyBars : OpeningPlace::FileStart;
}

void cycle_calendar_source(App& app) {
    SourcesState& sources = app.replay.sources;
    // Wraps past the last file back to the carried tape. Example: with two files source_count is
    // 3, so source 2 moves to (2 + 1) % 3 = 0.
    sources.selected = (sources.selected + 1) % source_count(app);
    open_calendar(app);
}

// With no Replay open, the tape waits in pending until the user drags out the chart area. With one
// open, a new Replay is made over the same chart rect and takes over the old window state and
// order size. If create_replay fails, only selected has changed.
void open_source(App& app, size_t source, std::optional<int64_t> day, std::string_view note) {
    model::Tape tape = source_tape(app, source);
    app.replay.sources.selected = source;
    if (!app.replay.open) {
        app.replay.pending = PendingReplay{std::move(tape), day, source, std::string(note)};
        select_tool(app, ToolMode::TemplateCut);
        replay_say(app, "Arraste a área do gráfico");
        return;
    }
    ReplayState& old = *app.replay.open;
    auto created = create_replay(std::move(tape), old.chart_rect, day, opening_place(source));
    if (!created) return;
    ReplayState& r = created->replay;
    // The maximized state, the restore rect, the ticket's position and the order size and step
    // carry over from the old Replay.
    r.maximized = old.maximized;
    r.saved_rect = old.saved_rect;
    r.ticket_moved = old.ticket_moved;
    r.ticket_offset = old.ticket_offset;
    r.contracts = old.contracts;
    r.contract_step = old.contract_step;
    // A new tape: no order, no bot record and no followed trade carries over; the
    // drawings over the chart keep their anchor and follow the new view.
    bot_replay_closed(app);
    results_replay_closed(app);
    app.observe.observed_side = OBSERVED_NONE;
    app.replay.price_click.reset();
    app.replay.line_drag.reset();
    app.replay.press.reset();
    // An armed price click belonged to the old book, so the tool goes back to the mouse.
    if (app.settings.tool == ToolMode::ReplayPrice) select_tool(app, ToolMode::Mouse);
    app.replay.open = std::move(r);
    // opened is set only after success, so it always names the source that is actually playing.
    app.replay.sources.opened = source;
    replay_say(app, created->message + std::string(note));
    replay_chart_changed(app);
    refresh_replay_flyout(app);
}

void source_item_click(App& app, size_t source) {
    // Numbers past the list, REMOVED_SOURCE among them, are ignored.
    if (source >= source_count(app)) return;
    close_panels(app);
    open_source(app, source, std::nullopt);
}

// The carried tape cannot be deleted. A first click, or a click on another source, only arms. A
// second click on the same source queues the folder removal, erases the entry and renumbers.
void source_delete_click(App& app, size_t source) {
    SourcesState& sources = app.replay.sources;
    if (source == CARRIED_SOURCE || source > sources.files.size()) return;
    if (sources.pending_delete != source) {
        sources.pending_delete = source;
        app.dirty.panel = true;
        return;
    }
    sources.pending_delete.reset();
    app.requests.emplace_back(request::RemoveCandleFile{sources.files[source - 1].file});
    sources.files.erase(sources.files.begin() + ptrdiff_t(source - 1));
    // Numbers above the removed one drop by one, and the removed number becomes REMOVED_SOURCE.
    // Example: removing 2 of 4 turns opened 3 into 2 and opened 2 into REMOVED_SOURCE.
    const auto shift = [source](size_t& n) {
        if (n == REMOVED_SOURCE) return;
        if (n == source) n = REMOVED_SOURCE;
        else if (n > source) --n;
    };
    shift(sources.opened);
    if (app.replay.pending) shift(app.replay.pending->source);
    // selected falls back to the carried tape rather than to REMOVED_SOURCE, since the calendar
    // always shows some source.
    if (sources.selected == source) sources.selected = CARRIED_SOURCE;
    else if (sources.selected > source) --sources.selected;
    refresh_replay_flyout(app);
}

}  // namespace app
