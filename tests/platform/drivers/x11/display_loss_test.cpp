// The display going away under a running program: its connection killed
// by another client, while idle and during a drawing, and the server
// ending.  The program is told on standard error, gets a close request
// and ends by its own path with its own exit code; never a hang.
#include <gtest/gtest.h>

#include <algorithm>

#include "program.h"

namespace {

using xtest::milliseconds;

struct Exe {
    const char* name;
    const char* path;
};
const Exe kPrograms[] = {{"tavik", TAVIK_EXE}, {"ormend2", ORMEND2_EXE}};

// The run ended by itself, with one line about the display and exit 0.
void expect_told_and_ended(const xtest::Output& o, const Exe& exe) {
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.err.rfind(std::string(exe.name) + ": ", 0), 0u) << o.err;
}

TEST(DisplayLoss, AKilledConnectionIsACloseRequest) {
    for (const Exe& exe : kPrograms) {
        SCOPED_TRACE(exe.name);
        xtest::XServer x;
        ASSERT_TRUE(x.ok()) << x.error();
        std::string trace = xtest::temp_dir() + "/killed.txt";
        xtest::Program p(x, exe.path, {"--platform=x11", "--trace=" + trace});
        ASSERT_NE(p.window(), "") << p.no_window();
        if (exe.path == std::string(ORMEND2_EXE)) {
            ASSERT_TRUE(p.wait_caption(" s."));
        }
        ASSERT_EQ(p.xfix({"kill"}).exit_code, 0);
        expect_told_and_ended(p.end(milliseconds(10000)), exe);
        std::string t = xtest::read_file(trace);
        EXPECT_NE(t.find("> WM_CLOSE(27, 0, 0)"), std::string::npos);
        EXPECT_NE(t.find("GetMessage(out, 0, 0, 0) = 0"), std::string::npos);
    }
}

TEST(DisplayLoss, AConnectionKilledDuringADrawingEndsItAndThenTheProgram) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/killed.txt";
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=2", "--trace=" + trace});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    std::unique_ptr<xtest::Process> kill = p.when_caption("Piirret", {"kill"});
    ASSERT_EQ(p.xfix({"expose"}, {"0", "0", "640", "480"}).exit_code, 0);
    ASSERT_EQ(kill->wait(milliseconds(10000)).exit_code, 0);
    expect_told_and_ended(p.end(milliseconds(10000)), kPrograms[1]);
    // the close came at the nested level: destroyed after the drawing
    std::string t = xtest::read_file(trace);
    EXPECT_NE(t.find("\n          > WM_CLOSE(27, 0, 0)\n"), std::string::npos);
    EXPECT_NE(t.find("\nDestroyWindow(27)\n"), std::string::npos);
}

TEST(DisplayLoss, LostInTheFirstDrawingTheCloseWaitsForAMessageThatNeverComesAndTheRunEndsWithThree) {
    // the first drawing runs inside UpdateWindow: a close there is carried
    // out after the main loop's first message, which a lost display never
    // brings; the run then ends as the offscreen's idle end does
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/first.txt";
    // about 2.7 s: the window is found, and its caption watched, while the
    // first drawing still runs, also on a loaded machine
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=30", "--trace=" + trace});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_EQ(p.xfix({"--when-caption=Piirret", "kill"}).exit_code, 0);
    xtest::Output o = p.end(milliseconds(10000));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_code, 3);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
    std::string t = xtest::read_file(trace);
    EXPECT_EQ(xtest::lines_with(t, {"UpdateWindow", "> WM_CLOSE", "DestroyWindow", "GetMessage"}),
              "UpdateWindow(27)\n"
              "          > WM_CLOSE(27, 0, 0)\n"
              "GetMessage(out, 0, 0, 0)\n");
}

TEST(DisplayLoss, TheServerEnding) {
    for (const Exe& exe : kPrograms) {
        SCOPED_TRACE(exe.name);
        xtest::XServer x;
        ASSERT_TRUE(x.ok()) << x.error();
        xtest::Program p(x, exe.path, {"--platform=x11"});
        ASSERT_NE(p.window(), "") << p.no_window();
        if (exe.path == std::string(ORMEND2_EXE)) {
            // not in the first drawing, whose close waits for a message that never comes
            ASSERT_TRUE(p.wait_caption(" s."));
        }
        x.stop();
        expect_told_and_ended(p.end(milliseconds(10000)), exe);
    }
}

}  // namespace
