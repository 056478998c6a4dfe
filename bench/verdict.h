// verdict.h: a benchmark program's main that prints, after Google
// Benchmark's own table, each ratio it is held to beside its bound:
//   verdict: LineTo / plain Bresenham = 1.02 (bound: below 1.5): ok
// A ratio is the real time of one run over another's, or a counter of one
// run that is a ratio already.  The exit status is 1 when a ratio is out of
// its bound, so that a fault shows; a ratio whose runs were filtered out is
// "not run".  Bounds are the README's Benchmarks tables.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct BenchRatio {
    const char* what;     // what a reader calls the ratio
    const char* run;      // the run measured (a full benchmark name)
    const char* baseline; // the run it is divided by; nullptr: `counter` of `run`
    const char* counter;  // with no baseline, the counter that is the ratio
    double below;         // the bound: the ratio must stay under it
};

namespace bench_verdict {

// Google Benchmark's console output, and each run's time and counters kept.
class Reporter : public benchmark::ConsoleReporter {
public:
    struct Seen {
        double seconds;  // real (or manual) time per iteration
        std::map<std::string, double> counters;
    };
    std::map<std::string, Seen> runs;

    // Coloured only on a terminal, as the library's own reporter is.
    Reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& r : reports) {
            // As the table shows it, aggregates (a median) included.
            Seen s{r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit), {}};
            for (const auto& [name, c] : r.counters) s.counters[name] = c.value;
            runs[r.benchmark_name()] = s;
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

// Prints one line per ratio; false when any is out of its bound.
inline bool print(const Reporter& rep, const std::vector<BenchRatio>& ratios) {
    bool all_ok = true;
    for (const BenchRatio& r : ratios) {
        auto run = rep.runs.find(r.run);
        auto base = r.baseline ? rep.runs.find(r.baseline) : rep.runs.end();
        double value = 0;
        bool have = run != rep.runs.end();
        if (have && r.baseline) {
            have = base != rep.runs.end() && base->second.seconds > 0;
            if (have) value = run->second.seconds / base->second.seconds;
        } else if (have) {
            auto c = run->second.counters.find(r.counter);
            have = c != run->second.counters.end();
            if (have) value = c->second;
        }
        if (!have) {
            std::printf("verdict: %s: not run\n", r.what);
            continue;
        }
        bool ok = value < r.below;
        all_ok = all_ok && ok;
        std::printf("verdict: %s = %.2f (bound: below %g): %s\n", r.what, value, r.below, ok ? "ok" : "FAULT");
    }
    return all_ok;
}

inline int main(int argc, char** argv, const std::vector<BenchRatio>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();
    std::fflush(stdout);
    return print(rep, ratios) ? 0 : 1;
}

}  // namespace bench_verdict

// The program's main, with its table of ratios.
#define BENCHMARK_MAIN_WITH_VERDICT(...)                                                    \
    int main(int argc, char** argv) { return bench_verdict::main(argc, argv, __VA_ARGS__); }
