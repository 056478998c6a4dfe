// tracepage_bench: the cost of writing the trace page against the text
// trace of the same run, and the sizes of the two.
//   BM_DemoRun      the docs' demo script (three lines: a repaint request in
//                   the first drawing, a rubber line in the big paint)
//   BM_TenDrawings  ten complete drawings (a script of nine invalidates),
//                   about 1.5 million lines of text trace
// Each iteration runs ormend2 in-process five times: with no output (the
// baseline), with --trace=FILE, with --trace-page=FILE (default pictures),
// with the page but no pictures, and with --trace-json=FILE; where the
// frames are read, with the code built for them, as the executable.  Counters:
//   page_vs_text     the page run's time over the text-trace run's
//   bare_page_vs_text  the same, the page without pictures
//   writing_ratio    what writing adds to the bare run, page over text
//   size_ratio       the page's bytes over the text trace's
//   json_vs_text     the JSON run's time over the text-trace run's
//   json_writing_ratio  what writing adds to the bare run, JSON over text
//   json_size_ratio  the JSON's bytes over the text trace's
//   BM_DemoFrames   the demo's text trace with the program's frames
//                   (--trace-frames) against the same trace without, in
//                   turns in the same run:
//   frames_vs_text   the run with frames over the run without
//   frames_ms_per_1000_lines  what the frames add per thousand trace lines
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "module.h"
#include "run.h"

namespace {

const char kDemo[] =
    "at PeekMessage 5000: invalidate\n"
    "at PeekMessage 9000: mouse-down 560 20\n"
    "at PeekMessage 9500: mouse-move 620 460\n";

std::string ten_drawings() {
    std::string s;
    for (int i = 0; i < 9; ++i) s += "invalidate\n";
    return s;
}

std::string temp(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("tracepage_bench_") + std::to_string(getpid()) + name))
        .string();
}

off_t file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Seconds one run of the program takes with these outputs; false when it failed.
bool timed_run(const std::string& script, const std::string& trace, const std::string& page, double* seconds,
               const char* frames = "", const std::string& json = "", bool trace_frames = false) {
    plat::RunOptions o;
    o.trace_json_path = json;
    o.platform = "offscreen";
    o.script_text = script;
    o.trace_path = trace;
    o.trace_frames = trace_frames;
    o.trace_page_path = page;
    o.trace_page_frames = frames;
    // As the executable does: the code built for the frames where they are read.
    o.frames_copy = plat::g_module.frames_copy;
    std::string messages, err;
    o.messages = &messages;
    auto start = std::chrono::steady_clock::now();
    int rc = plat::run_program(o, &err);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc == 0;
}

void compare(benchmark::State& state, const std::string& script) {
    std::string trace = temp(".trace"), page = temp(".html"), json = temp(".json");
    double bare = 0, text = 0, html = 0, plain = 0, tef = 0;
    for (auto _ : state) {
        double a, b, c, d, e;
        if (!timed_run(script, "", "", &a) || !timed_run(script, trace, "", &b) ||
            !timed_run(script, "", page, &d, "none") || !timed_run(script, "", page, &c) ||
            !timed_run(script, "", "", &e, "", json)) {
            state.SkipWithError("the run failed");
            break;
        }
        bare += a;
        text += b;
        html += c;
        plain += d;
        tef += e;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = 1000 * bare / n;
    state.counters["text_ms"] = 1000 * text / n;
    state.counters["page_ms"] = 1000 * html / n;
    state.counters["page_vs_text"] = html / text;
    state.counters["bare_page_vs_text"] = plain / text;
    state.counters["writing_ratio"] = (html - bare) / (text - bare);
    state.counters["text_MB"] = static_cast<double>(file_size(trace)) / 1e6;
    state.counters["page_MB"] = static_cast<double>(file_size(page)) / 1e6;
    state.counters["size_ratio"] = static_cast<double>(file_size(page)) / static_cast<double>(file_size(trace));
    state.counters["json_ms"] = 1000 * tef / n;
    state.counters["json_vs_text"] = tef / text;
    state.counters["json_writing_ratio"] = (tef - bare) / (text - bare);
    state.counters["json_MB"] = static_cast<double>(file_size(json)) / 1e6;
    state.counters["json_size_ratio"] = static_cast<double>(file_size(json)) / static_cast<double>(file_size(trace));
    unlink(trace.c_str());
    unlink(page.c_str());
    unlink(json.c_str());
}

void BM_DemoRun(benchmark::State& state) { compare(state, kDemo); }
BENCHMARK(BM_DemoRun)->Unit(benchmark::kMillisecond);

void BM_TenDrawings(benchmark::State& state) { compare(state, ten_drawings()); }
BENCHMARK(BM_TenDrawings)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DemoFrames(benchmark::State& state) {
    std::string trace = temp(".trace");
    double plain = 0, framed = 0;
    for (auto _ : state) {
        double a, b;
        if (!timed_run(kDemo, trace, "", &a) || !timed_run(kDemo, trace, "", &b, "", "", true)) {
            state.SkipWithError("the run failed");
            break;
        }
        plain += a;
        framed += b;
    }
    double n = static_cast<double>(state.iterations());
    std::ifstream f(trace);
    double lines = static_cast<double>(std::count(std::istreambuf_iterator<char>(f), {}, '\n'));
    state.counters["text_ms"] = 1000 * plain / n;
    state.counters["frames_ms"] = 1000 * framed / n;
    state.counters["frames_vs_text"] = framed / plain;
    state.counters["frames_ms_per_1000_lines"] = 1000 * (framed - plain) / n / (lines / 1000);
    unlink(trace.c_str());
}
BENCHMARK(BM_DemoFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
