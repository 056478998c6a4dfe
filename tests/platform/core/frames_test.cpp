// The program's frames: the functions of program code on the stack, named
// as the program names them, the platform's and the libraries' left out;
// and the trace's column of them in the built programs, whose copy built
// for the frames traces and draws as they do, at the recursion's true
// depth, and a build without a symbol table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fresh_dir.h"
#include "frames.h"
#include "triangle_depths.h"

// Program code as the programs write it: plain functions at global scope.
// Each does something after its call, so that no call becomes a jump.
volatile int g_after = 0;
[[gnu::noinline]] uint32_t FramesInner(int n) {
    uint32_t node = n > 0 ? FramesInner(n - 1) : plat::frames::capture();
    g_after = g_after + 1;
    return node;
}
// File-static: named only in the program's copy built for the frames, and
// this is none.
[[gnu::noinline]] static uint32_t FramesStatic(int n) {
    uint32_t node = FramesInner(n);
    g_after = g_after + 1;
    return node;
}
// Nine letters: the largest length of one digit.
[[gnu::noinline]] uint32_t FramesTop(int n) {
    uint32_t node = FramesStatic(n);
    g_after = g_after + 1;
    return node;
}
[[gnu::noinline]] uint32_t FramesOuter(int n) {
    uint32_t node = FramesTop(n);
    g_after = g_after + 1;
    return node;
}

namespace {

struct FramesOn {
    FramesOn() {
        std::string why;
        ok = plat::frames::start(&why);
        EXPECT_TRUE(ok) << why;
    }
    ~FramesOn() { plat::frames::stop(); }
    bool ok;
};

TEST(Frames, TheProgramsFunctionsOutermostFirstAndNothingElse) {
    FramesOn on;
    ASSERT_TRUE(on.ok);
    uint32_t three = FramesOuter(2);
    EXPECT_EQ(plat::frames::path(three),
              (std::vector<std::string>{"FramesOuter", "FramesTop", "FramesInner", "FramesInner", "FramesInner"}));
    // The same stack is the same node; a shallower one is its ancestor.
    EXPECT_EQ(FramesOuter(2), three);
    uint32_t one = FramesOuter(0);
    EXPECT_NE(one, three);
    EXPECT_EQ(plat::frames::nodes()[plat::frames::nodes()[three].parent].parent, one);
    // No program code on the stack: the empty stack.
    EXPECT_EQ(plat::frames::capture(), 0u);
    EXPECT_TRUE(plat::frames::path(0).empty());
}

TEST(Frames, NoneUntilStarted) {
    EXPECT_EQ(FramesOuter(1), 0u);
    EXPECT_EQ(plat::frames::nodes().size(), 1u);
}

std::string dir() {
    static std::string d = testdir::fresh("frames_");
    return d;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a shell command line in the test's directory; its exit code.
int sh(const std::string& line) {
    int status = std::system(("cd " + dir() + " && " + line).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The stopwatch counts the calendar's seconds: any reading.
std::string readings_aside(const std::string& trace) {
    std::string out;
    for (size_t at = 0, next; at < trace.size(); at = next) {
        next = trace.find("vessik: ", at);
        if (next == std::string::npos) next = trace.size();
        out.append(trace, at, next - at);
        if (next == trace.size()) break;
        size_t end = trace.find(" s.", next);
        out += "vessik: N";
        next = end != std::string::npos && end - next < 16 ? end : next + 8;
    }
    return out;
}

const std::string kDocs = std::string(SOURCE_DIR) + "/docs/";

// The trace without the column of --trace-frames.
std::string without_column(const std::string& trace) {
    std::istringstream lines(trace);
    std::string out, line;
    while (std::getline(lines, line)) {
        size_t text = line.find_first_not_of(' ');
        out += (text != std::string::npos && line[text] != '#' ? line.substr(0, line.find("  # ")) : line) + "\n";
    }
    return out;
}

// Each program's demo with the frames read runs its copy built for them,
// with every call a frame of its own: the same trace but for the column
// and the same picture as the optimised code's.
TEST(TraceFrames, TheCopyBuiltForTheFramesDrawsAndTracesAsTheProgram) {
    struct Case {
        const char* exe;
        std::string script;
        std::string copy_only;  // a frame that the optimised code inlines
    };
    const Case cases[] = {
        {ORMEND2_EXE, kDocs + "ormend2-demo.script", "  # MainWndProcS > OuterPaint > MyDraw"},
        {TAVIK_EXE, kDocs + "tavik-demo.script", "  # MAINWNDPROC > CallRow > MyDraw"},
    };
    for (const Case& c : cases) {
        std::string run = std::string(c.exe) + " --platform=offscreen --script=" + c.script;
        ASSERT_EQ(sh(run + " --trace=plain.txt --screenshot=plain.png"), 0);
        ASSERT_EQ(sh(run + " --trace=frames.txt --trace-frames --screenshot=frames.png 2>err.txt"), 0);
        EXPECT_EQ(slurp(dir() + "/err.txt"), "");
        std::string framed = slurp(dir() + "/frames.txt");
        EXPECT_NE(framed.find(c.copy_only), std::string::npos) << c.exe;
        EXPECT_TRUE(readings_aside(without_column(framed)) == readings_aside(slurp(dir() + "/plain.txt")))
            << c.exe << ": the trace without its column is not the plain trace";
        EXPECT_TRUE(slurp(dir() + "/frames.png") == slurp(dir() + "/plain.png")) << c.exe << ": the pictures differ";
    }
}

// The number in "kolmio x8" (1 for a lone "kolmio"), or 0 without one.
int kolmio_frames(const std::string& column) {
    size_t at = column.find(" > kolmio");
    if (at == std::string::npos) return 0;
    at += 9;
    return column.compare(at, 2, " x") == 0 ? std::atoi(column.c_str() + at + 2) : 1;
}

TEST(TraceFrames, TheRecursionAtItsTrueDepthAtEveryPollOfTheFirstDrawing) {
    ASSERT_EQ(sh(std::string(ORMEND2_EXE) + " --platform=offscreen --script=" + kDocs +
                 "ormend2-demo.script --trace=frames.txt --trace-frames"),
              0);
    std::istringstream framed(slurp(dir() + "/frames.txt"));
    const std::vector<int> depths = o2::triangle_depths();
    std::string line, dispatch;
    size_t polls = 0;
    // Until the repaint request at the 5,000th poll stops the first drawing:
    // its polls are its triangles, each in the kolmio that draws it.
    while (std::getline(framed, line) && line.rfind("      > WM_PAINT(27, 0, 0)", 0) != 0) {
        if (line.rfind("    DispatchMessage(", 0) == 0) dispatch = line;
        if (line.rfind("    PeekMessage(", 0) != 0) continue;
        ASSERT_LT(polls, depths.size());
        ASSERT_EQ(kolmio_frames(line), depths[polls]) << "poll " << polls + 1 << ": " << line;
        ++polls;
    }
    EXPECT_EQ(polls, 5000u);
    // Dispatched from CheckMessage, in the triangle's kolmio and those above
    // it, in MyDraw, in the outer WM_PAINT's MainWndProcS.
    EXPECT_EQ(depths[4999], 8);
    EXPECT_EQ(dispatch, "    DispatchMessage({27, WM_PAINT, 0, 0, 0, {0, 0}})"
                        "  # MainWndProcS > OuterPaint > MyDraw > kolmio x8 > CheckMessage");
    // Calls of the main loop and of the window procedure.
    std::string all = slurp(dir() + "/frames.txt");
    EXPECT_NE(all.find("\nGetMessage(out, 0, 0, 0) = 1  # WinMain\n"), std::string::npos);
    EXPECT_NE(all.find("\n    EndPaint(27, {28, 0, {0, 0, 640, 480}})  # MainWndProcS > OuterPaint\n"), std::string::npos);
}

TEST(TraceFrames, AStrippedBuildSaysSoOnceAndTracesWithout) {
    ASSERT_EQ(sh("strip -o stripped " + std::string(ORMEND2_EXE)), 0);
    ASSERT_EQ(sh(std::string(ORMEND2_EXE) + " --platform=offscreen --trace=plain.txt"), 0);
    ASSERT_EQ(sh("./stripped --platform=offscreen --trace=stripped.txt --trace-frames 2>err.txt"), 0);
    EXPECT_EQ(slurp(dir() + "/err.txt"),
              "stripped: the program's frames cannot be read: the executable has no symbol table (a stripped build); "
              "the trace goes on without them\n");
    EXPECT_TRUE(readings_aside(slurp(dir() + "/stripped.txt")) == readings_aside(slurp(dir() + "/plain.txt")))
        << "the traces differ beyond the stopwatch's reading";
}

TEST(TraceFrames, NeedATrace) {
    EXPECT_EQ(sh(std::string(ORMEND2_EXE) + " --platform=offscreen --trace-frames 2>err.txt"), 2);
    EXPECT_EQ(slurp(dir() + "/err.txt"), "ormend2: option --trace-frames needs --trace=FILE\n");
}

}  // namespace
