#pragma once
// Running a benchmark program that prints, after the usual table, its goals as ratios of
// one run's time to another's (usually the full-frame copy) measured in the same process.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace lvbench {

// Which time the ratios are taken on: processor time (steadier on a shared machine) or
// wall time.
enum class Clock { Cpu, Real };

// Seconds per iteration of each run, keyed by its name and arguments as the table shows
// them ("frame_copy", "frame_copy/1920/1080"). With --benchmark_repetitions the median
// stands for the benchmark; runs that ended in an error are left out.
class RunTimes {
public:
    explicit RunTimes(Clock clock) : clock_(clock) {}

    // Takes in one run as the reporter hands it over.
    void record(const benchmark::BenchmarkReporter::Run& run);
    // The run's seconds per iteration, if it ran.
    std::optional<double> seconds(const std::string& key) const;
    // a's time over b's, or nothing when either did not run or b took no time.
    std::optional<double> ratio(const std::string& a, const std::string& b) const;
    // Every key with its seconds, in key order.
    const std::map<std::string, double>& all() const { return seconds_; }
    // The distinct argument lists seen ("1920/1080", …), in order; runs without
    // arguments add none.
    std::set<std::string> argument_lists() const;

private:
    Clock clock_;
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
    std::set<std::string> args_;
};

// Runs the benchmarks the command line selects with the usual console table, then hands
// the times to `print_ratios`. An unknown flag is reported and nothing runs. Returns
// main's exit code.
int run_with_ratios(int argc, char** argv, Clock clock, const std::function<void(const RunTimes&)>& print_ratios);

}  // namespace lvbench
