// libFuzzer target for the candle-file readers: any bytes must give a tape or a reason,
// never a crash, a sanitizer report or a hang. A tape that reads must hold what the reader
// promises (rows in strictly rising time, finite positive prices with low ≤ open, close ≤
// high, labels of their minutes), and it must then open and play as a Replay in the
// headless program: opened through the open-file dialog, its chart dragged out, stepped,
// played, traded and painted.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/frame.h"
#include "app/replay/replay.h"
#include "model/candle_file.h"
#include "platform/headless/simulator.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_tape(const model::CandleFile& file) {
    const auto& candles = file.tape.candles;
    check(!candles.empty());
    check(!file.tape.symbol.empty() && file.tape.symbol.size() <= 16);
    for (size_t i = 0; i < candles.size(); ++i) {
        const model::TapeCandle& c = candles[i];
        check(c.has_time);
        check(i == 0 || candles[i - 1].minute < c.minute);
        for (double v : {c.open, c.high, c.low, c.close}) check(std::isfinite(v) && v > 0);
        check(c.low <= std::min(c.open, c.close) && std::max(c.open, c.close) <= c.high);
        check(c.label == model::label_of_minute(c.minute));
    }
    check(file.base_timeframe >= 1 && file.tick_size > 0);
}

// One program for the whole run, its data folder and the file the dialog answers with
// in a folder of its own.
struct Program {
    std::string folder;
    std::string path;
    std::unique_ptr<platform::Simulator> sim;

    Program() {
        char pattern[] = "/tmp/lv-candle-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        check(made != nullptr);
        folder = made;
        path = folder + "/fuzz_1m.csv";
        const char* fonts = std::getenv("LV_FONT_DIR");
        sim = std::make_unique<platform::Simulator>(platform::MonitorInfo{}, fonts ? fonts : "");
        sim->shell().set_environment("XDG_DATA_HOME", folder + "/data");
        sim->shell().set_environment("LOUSAVIVA_CONTA_URL", std::nullopt);
        sim->start();
    }
};

Program& program() {
    static Program p;
    return p;
}

void play(std::string_view bytes) {
    Program& p = program();
    std::ofstream(p.path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    platform::Simulator& sim = *p.sim;
    app::App& a = sim.app();
    sim.open_candles(p.path);
    if (a.replay.pending) {
        sim.pointer(platform::SurfaceId::Canvas, platform::PointerPhase::Press, 300, 200);
        sim.pointer(platform::SurfaceId::Canvas, platform::PointerPhase::Move, 900, 600);
        sim.pointer(platform::SurfaceId::Canvas, platform::PointerPhase::Release, 1300, 800);
    }
    check(a.replay.open.has_value());
    sim.order("buy");
    app::replay_command(a, app::ReplayCommand::StepForward);
    app::replay_command(a, app::ReplayCommand::NextDay);
    app::replay_command(a, app::ReplayCommand::PlayPause);
    sim.advance_ms(4000);
    sim.order("sell");
    app::set_replay_timeframe(a, 3);
    app::replay_command(a, app::ReplayCommand::StepBack);
    app::replay_command(a, app::ReplayCommand::PreviousDay);
    app::replay_command(a, app::ReplayCommand::RestartDay);
    app::sync_frame(a, sim.shell());
    app::close_replay(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto file = model::read_candle_file("fuzz_1m.csv", bytes);
    if (!file) {
        check(!file.error().empty());
        return 0;
    }
    check_tape(*file);
    play(bytes);
    return 0;
}
