/*
 * Keeps each benchmark run's time per iteration, in seconds, while the console table prints it,
 * and hands the collected times to a caller's printer after every benchmark has ended.
 * RecordingReporter passes each batch of runs to the console table first and then to
 * RunTimes::record. That function leaves out failed runs and aggregates other than the median, and
 * it converts each time by the run's unit.
 */
#include "ratio_report.h"

namespace lvbench {

namespace {

// Factor from the run's display unit to seconds; for example, 250 in kMicrosecond becomes 2.5e-4
// s.
double seconds_per(benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        case benchmark::kSecond: return 1;
    }
    return 1;
}

// The console table, with each run's time kept as it goes by.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    explicit RecordingReporter(RunTimes& times) : times_(times) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times_.record(r);
    }

private:
    RunTimes& times_;
};

}  // namespace

void RunTimes::record(const benchmark::BenchmarkReporter::Run& run) {
    using Run = benchmark::BenchmarkReporter::Run;
    if (run.error_occurred) return;
    // Plain iterations and the median are kept; mean, stddev and custom statistics such as p99
    // return here.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (!median && run.run_type != Run::RT_Iteration) return;
    const std::string& args = run.run_name.args;
    const std::string key = args.empty() ? run.run_name.function_name : run.run_name.function_name + "/" + args;
    // Once a median is in, the repetitions it stands for no longer count.
    if (!median && medians_.count(key)) return;
    if (median) medians_.insert(key);
    const double t = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
    // Each repetition overwrites the one before under the same key until the median replaces it.
    seconds_[key] = t * seconds_per(run.time_unit);
    if (!args.empty()) args_.insert(args);
}

std::optional<double> RunTimes::seconds(const std::string& key) const {
    const auto it = seconds_.find(key);
    if (it == seconds_.end()) return std::nullopt;
    return it->second;
}

std::optional<double> RunTimes::ratio(const std::string& a, const std::string& b) const {
    const auto ta = seconds(a), tb = seconds(b);
    // A zero or negative divisor yields nothing instead of a division by zero.
    if (!ta || !tb || *tb <= 0) return std::nullopt;
    return *ta / *tb;
}

std::set<std::string> RunTimes::argument_lists() const { return args_; }

int run_with_ratios(int argc, char** argv, Clock clock, const std::function<void(const RunTimes&)>& print_ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RunTimes times(clock);
    RecordingReporter reporter(times);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Runs after Shutdown, so the ratios print below the finished table.
    print_ratios(times);
    return 0;
}

}  // namespace lvbench
