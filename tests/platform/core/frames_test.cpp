// The program's frames: the functions of program code on the stack, named
// as the program names them, the platform's and the libraries' left out;
// and the trace's column of them in the built ormend2, whose text trace
// without the option stays as it was, and a build without a symbol table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "frames.h"

// Program code as the programs write it: plain functions at global scope.
// Each does something after its call, so that no call becomes a jump.
volatile int g_after = 0;
[[gnu::noinline]] uint32_t FramesInner(int n) {
    uint32_t node = n > 0 ? FramesInner(n - 1) : plat::frames::capture();
    g_after = g_after + 1;
    return node;
}
[[gnu::noinline]] uint32_t FramesOuter(int n) {
    uint32_t node = FramesInner(n);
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
    EXPECT_EQ(plat::frames::path(three), (std::vector<std::string>{"FramesOuter", "FramesInner", "FramesInner", "FramesInner"}));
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
    static std::string d = testing::TempDir() + "frames_" + std::to_string(getpid());
    static bool made = (std::system(("mkdir -p " + d).c_str()), true);
    (void)made;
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

const std::string kDemo = std::string(SOURCE_DIR) + "/docs/ormend2-demo.script";

TEST(TraceFrames, AColumnOfTheProgramsFunctionsAndOtherwiseTheSameTrace) {
    ASSERT_EQ(sh(std::string(ORMEND2_EXE) + " --platform=offscreen --script=" + kDemo + " --trace=plain.txt"), 0);
    ASSERT_EQ(sh(std::string(ORMEND2_EXE) + " --platform=offscreen --script=" + kDemo +
                 " --trace=frames.txt --trace-frames 2>err.txt"),
              0);
    EXPECT_EQ(slurp(dir() + "/err.txt"), "");
    std::istringstream framed(slurp(dir() + "/frames.txt"));
    std::string without, line, previous, nested;
    size_t columns = 0;
    while (std::getline(framed, line)) {
        size_t text = line.find_first_not_of(' '), column = line.find("  # ");
        if (text != std::string::npos && line[text] != '#' && column != std::string::npos) {
            ++columns;
            if (line.find(">  # ") != std::string::npos) ADD_FAILURE() << "a column on a message line: " << line;
            // The nested repaint request, and where it was dispatched from.
            if (line.rfind("      > WM_PAINT(", 0) == 0) nested = previous;
        }
        if (line.rfind("      > WM_PAINT(27, 0, 0)", 0) == 0 && previous.rfind("    DispatchMessage(", 0) == 0) nested = previous;
        without += (text != std::string::npos && line[text] != '#' ? line.substr(0, column) : line) + "\n";
        previous = line;
    }
    EXPECT_GT(columns, 100000u);
    EXPECT_TRUE(readings_aside(without) == readings_aside(slurp(dir() + "/plain.txt")))
        << "the trace without its column is not the plain trace";
    // Dispatched from CheckMessage, levels of kolmio down (triangle 5000
    // is at level 7), in MyDraw, in the outer WM_PAINT's MainWndProcS.
    const std::string head = ")  # MainWndProcS > MyDraw > kolmio x", tail = " > CheckMessage";
    size_t at = nested.rfind(head), digit = at + head.size();
    ASSERT_TRUE(at != std::string::npos && digit < nested.size() && isdigit(static_cast<unsigned char>(nested[digit])) &&
                nested.compare(digit + 1, std::string::npos, tail) == 0)
        << nested;
    EXPECT_GE(nested[digit] - '0', 2);
    EXPECT_LE(nested[digit] - '0', 7);
    // Calls of the main loop and of the window procedure.
    std::string all = slurp(dir() + "/frames.txt");
    EXPECT_NE(all.find("\nGetMessage(out, 0, 0, 0) = 1  # WinMain\n"), std::string::npos);
    EXPECT_NE(all.find("\n    EndPaint(27, {28, 0, {0, 0, 640, 480}})  # MainWndProcS\n"), std::string::npos);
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
