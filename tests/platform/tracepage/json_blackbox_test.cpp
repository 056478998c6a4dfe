// The trace's JSON (--trace-json) from the built executables: the demo run
// and a hostile clipboard read back into the text trace line for line,
// refused starts (exit 2) and a file lost at the end (exit 4, the old file
// kept, no temporary left).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fresh_dir.h"
#include "page_read.h"
#include "triangle_depths.h"

namespace {

using nlohmann::json;

using Result = pageread::Run;

std::string dir() {
    static std::string d = testdir::fresh("tracejson_bb_");
    return d;
}

// Runs exe with args in the test's directory; file_limit > 0 limits the size of every file it writes.
Result run(const char* exe, const std::vector<std::string>& args, rlim_t file_limit = 0) {
    return pageread::run_in(dir(), exe, args, file_limit);
}

using pageread::entries;

// The events of one kind (cat) whose name starts with name.
std::vector<json> named(const json& trace, const std::string& cat, const std::string& name) {
    std::vector<json> out;
    for (const json& e : trace["traceEvents"])
        if (e.value("cat", "") == cat && e["name"].get<std::string>().rfind(name, 0) == 0) out.push_back(e);
    return out;
}

bool inside(const json& inner, const json& outer) {
    double a = inner["ts"], b = outer["ts"];
    return a > b && a + inner["dur"].get<double>() < b + outer["dur"].get<double>();
}

// What encloses event from inside outer, outermost first: "cat:name" each.
std::string between(const json& trace, const json& outer, const json& event) {
    std::vector<const json*> around;
    for (const json& e : trace["traceEvents"])
        if (e["ph"] == "X" && inside(event, e) && inside(e, outer)) around.push_back(&e);
    std::sort(around.begin(), around.end(), [](const json* a, const json* b) { return a->at("ts") < b->at("ts"); });
    std::string s;
    for (const json* e : around) s += (s.empty() ? "" : " > ") + e->at("cat").get<std::string>() + ":" + e->at("name").get<std::string>();
    return s;
}

TEST(TraceJson, TheDemoRunIsTheTextTraceNestedByTime) {
    Result r = run(ORMEND2_EXE, {"--script=" DEMO_SCRIPT, "--trace=demo.trace", "--trace-json=demo.json",
                                 "--trace-page=demo.html"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json trace = json::parse(pageread::slurp(dir() + "/demo.json"));
    std::vector<std::string> lines = pageread::lines(pageread::slurp(dir() + "/demo.trace"));
    EXPECT_EQ(pageread::expand_json(trace), lines);
    EXPECT_EQ(trace["otherData"]["clock"], "order");
    EXPECT_EQ(trace["otherData"]["lines"], lines.size());
    // The repaint stops the first drawing from inside it: a WM_PAINT taken
    // from the queue by the inner loop, inside the WM_PAINT that UpdateWindow sent.
    std::vector<json> sent = named(trace, "sent", "WM_PAINT"), queued = named(trace, "queued", "WM_PAINT");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(queued.size(), 2u);
    EXPECT_TRUE(inside(queued[0], sent[0]));
    EXPECT_FALSE(inside(queued[1], sent[0]));
    // The program's frames between them: the repaint came in CheckMessage,
    // in the kolmio of the triangle it stopped at and those above it, in
    // MyDraw, in the outer paint's window procedure.
    std::string chain = between(trace, sent[0], queued[0]);
    const std::string head = "program:MainWndProcS > program:OuterPaint > program:MyDraw", step = " > program:kolmio",
                      tail = " > program:CheckMessage > call:DispatchMessage";
    size_t at = head.size();
    int levels = 0;
    for (; chain.compare(at, step.size(), step) == 0; at += step.size()) ++levels;
    EXPECT_TRUE(chain.rfind(head, 0) == 0 && chain.substr(at) == tail) << chain;
    EXPECT_EQ(levels, o2::triangle_depths()[5000 - 1]) << "the repaint came at the 5,000th poll, in triangle 5,000";
    // The drawings are folded: the first one's 4999 units before the repaint, and the whole nested one.
    std::vector<json> folded;
    for (const json& e : trace["traceEvents"])
        if (e.value("cat", "") == "folded") folded.push_back(e);
    ASSERT_FALSE(folded.empty());
    EXPECT_EQ(folded[0]["args"]["count"], 4999);
    EXPECT_TRUE(inside(folded[0], sent[0]));
    EXPECT_FALSE(inside(folded[0], queued[0]));
    // A track for the program's copy, named for it.
    json thread;
    for (const json& e : trace["traceEvents"])
        if (e["ph"] == "M" && e["name"] == "thread_name") thread = e;
    EXPECT_EQ(thread["tid"], sent[0]["tid"]);
    EXPECT_EQ(thread["args"]["name"].get<std::string>().rfind("ormend2", 0), 0u);
    // Much smaller than the text trace, for all that it says.
    EXPECT_LT(pageread::slurp(dir() + "/demo.json").size(), pageread::slurp(dir() + "/demo.trace").size() / 2);
}

TEST(TraceJson, HostileClipboardBytesAreValidTextAndComeBack) {
    Result r = run(TAVIK_EXE, {"--script=" HOSTILE_SCRIPT, "--trace-json=hostile.json", "--trace=hostile.trace"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json trace = json::parse(pageread::slurp(dir() + "/hostile.json"));  // throws on bytes that are not UTF-8
    std::vector<std::string> lines = pageread::expand_json(trace);
    EXPECT_EQ(lines, pageread::lines(pageread::slurp(dir() + "/hostile.trace")));
    bool shown = false;
    for (const std::string& l : lines) shown = shown || l.find("</script><img src=x onerror=window.pwned=1>") != std::string::npos;
    EXPECT_TRUE(shown);
}

TEST(TraceJson, ARefusedFileStopsTheRunBeforeItStartsWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--trace-json=-"}, "ormend2: option --trace-json needs a file name (- is not allowed)\n"},
        {{"--trace-json=a.json", "--trace-json=b.json"}, "ormend2: option --trace-json given twice\n"},
        {{"--trace-json=same.txt", "--trace=same.txt"}, "ormend2: same.txt: the same file as the trace (same.txt)\n"},
        {{"--trace-json=same.html", "--trace-page=same.html"},
         "ormend2: same.html: the same file as the trace page (same.html)\n"},
        {{"--trace-json=no/such/dir/t.json"}, "ormend2: no/such/dir/t.json: cannot write the trace JSON: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        Result r = run(ORMEND2_EXE, c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args[0];
        EXPECT_EQ(r.err, c.err);
    }
    for (const char* name : {"a.json", "b.json", "same.txt", "same.html"})
        EXPECT_NE(access((dir() + "/" + name).c_str(), F_OK), 0) << name;
}

TEST(TraceJson, ALostFileIsOneLineAndExitFourAndTheOldFileStays) {
    std::string out = dir() + "/lost";
    mkdir(out.c_str(), 0777);
    struct Case {
        std::vector<std::string> args;
        rlim_t file_limit;
        std::string err;
    };
    const Case cases[] = {
        {{"--trace-json=/dev/full"}, 0, "ormend2: /dev/full: cannot write the trace JSON: No space left on device\n"},
        {{"--trace-json=lost/kept.json"}, 65536, "ormend2: lost/kept.json: cannot write the trace JSON: File too large\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(out + "/kept.json") << "the old file";
        Result r = run(ORMEND2_EXE, c.args, c.file_limit);
        EXPECT_EQ(r.exit_code, 4) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(pageread::slurp(out + "/kept.json"), "the old file");
    }
    EXPECT_EQ(entries(out), (std::vector<std::string>{"kept.json"}));
    Result r = run(ORMEND2_EXE, {"--trace-json=lost/kept.json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(pageread::slurp(out + "/kept.json"))["otherData"]["format"], 1);
    EXPECT_EQ(entries(out), (std::vector<std::string>{"kept.json"}));
}

}  // namespace
