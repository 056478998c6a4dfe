// Our X window destroyed by another client: the program is told by one
// line on standard error and its window is destroyed as DestroyWindow
// does, from the next GetMessage or PeekMessage, never from inside a
// clipboard wait.  A program that quits on WM_DESTROY ends with its own
// code; one left waiting with no window ends as after a display loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "clipboard_peers.h"
#include "program.h"

namespace {

using xtest::milliseconds;

struct Exe {
    const char* name;
    const char* path;
};
const Exe kPrograms[] = {{"tavik", TAVIK_EXE}, {"ormend2", ORMEND2_EXE}};

const char kDestroyed[] = "another client destroyed the window ";

// The lines of standard error that the program wrote for the user (not its trace).
std::string told(const std::string& err, const std::string& program) {
    std::string out;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        std::string line = err.substr(at, end - at);
        if (line.rfind(program + ": ", 0) == 0) out += line + "\n";
        at = end + 1;
    }
    return out;
}

TEST(WindowDestroyed, ByXdotoolTheProgramEndsByItsOwnWmDestroy) {
    for (const Exe& exe : kPrograms) {
        SCOPED_TRACE(exe.name);
        xtest::XServer x;
        ASSERT_TRUE(x.ok()) << x.error();
        std::string trace = xtest::temp_dir() + "/" + exe.name + ".txt";
        xtest::Program p(x, exe.path, {"--platform=x11", "--trace=" + trace});
        ASSERT_NE(p.window(), "") << p.no_window();
        if (exe.path == std::string(ORMEND2_EXE)) {
            ASSERT_TRUE(p.wait_caption(" s."));
        }
        std::string caption = exe.path == std::string(ORMEND2_EXE) ? "vessik: " : "zorvic";
        ASSERT_EQ(p.x({"xdotool", "windowclose", p.window()}).exit_code, 0);
        xtest::Output o = p.end(milliseconds(10000));
        EXPECT_FALSE(o.timed_out);
        EXPECT_EQ(o.exit_code, 0);
        std::string lines = told(o.err, exe.name);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << o.err;
        EXPECT_NE(lines.find(kDestroyed), std::string::npos) << lines;
        EXPECT_NE(lines.find(" \"" + caption), std::string::npos) << lines;
        std::string t = xtest::read_file(trace);
        std::string tail = xtest::lines_with(t, {"GetMessage", "> WM_DESTROY", "> WM_NCDESTROY"});
        const std::string end = "GetMessage(out, 0, 0, 0)\n"
                                "  > WM_DESTROY(27, 0, 0)\n"
                                "  > WM_NCDESTROY(27, 0, 0)\n"
                                "= 0\n";
        ASSERT_GE(tail.size(), end.size()) << tail;
        EXPECT_EQ(tail.substr(tail.size() - end.size()), end);
    }
}

TEST(WindowDestroyed, ADestroyNotifySentByAClientIsNotBelieved) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    xtest::Program p(x, TAVIK_EXE, {"--platform=x11"});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_EQ(p.xfix({"forged-destroy"}).exit_code, 0);
    // still there and answering: the close request is its own path
    ASSERT_NE(p.xfix({"ping"}).out.find("pong"), std::string::npos);
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    xtest::Output o = p.end(milliseconds(10000));
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.err, "");
}

TEST(WindowDestroyed, DuringADrawingTheProgramLosesItsQuitAndTheRunEndsWithThree) {
    // WM_DESTROY comes inside the drawing's PeekMessage; ormend2 posts the
    // quit there, and its inner loop takes and drops it, so the main loop
    // then waits with no window
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/drawing.txt";
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=30", "--trace=" + trace});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_EQ(p.xfix({"--when-caption=Piirret", "destroy"}).exit_code, 0);
    xtest::Output o = p.end(milliseconds(10000));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_code, 3);
    std::string lines = told(o.err, "ormend2");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << o.err;
    EXPECT_NE(lines.find(kDestroyed), std::string::npos) << lines;
    EXPECT_NE(lines.find("none will come"), std::string::npos) << lines;
    std::string t = xtest::read_file(trace);
    EXPECT_EQ(xtest::lines_with(t, {"UpdateWindow", "> WM_DESTROY", "> WM_NCDESTROY", "GetMessage"}),
              "UpdateWindow(27)\n"
              "      > WM_DESTROY(27, 0, 0)\n"
              "      > WM_NCDESTROY(27, 0, 0)\n"
              "GetMessage(out, 0, 0, 0)\n");
    EXPECT_NE(t.find("\n    PeekMessage(out, 0, 0, 0, 0x0001)\n      > WM_WINDOWPOSCHANGING(27,"), std::string::npos);
    EXPECT_NE(t.find("\n    DispatchMessage({0, WM_QUIT, 0, 0, "), std::string::npos);
}

using WindowDestroyedPeers = cliptest::ClipboardPeers;

TEST_F(WindowDestroyedPeers, DuringAClipboardWaitItIsCarriedOutOnceTheWaitIsOver) {
    auto staller = start_owner({"--mode=silent", "UTF8_STRING=never"});
    cliptest::Tavik tavik = start_tavik();
    ASSERT_FALSE(tavik.window.empty());
    auto asked = [&] {
        auto r = cliptest::owner_requests(*staller);
        return std::find(r.begin(), r.end(), "TARGETS") != r.end();
    };
    ASSERT_TRUE(xtest::wait_until(asked, milliseconds(10000))) << staller->err_so_far();
    // it waits for the owner's answer now
    ASSERT_EQ(client({cliptest::fixture("xfix"), "destroy", tavik.window}).exit_code, 0);
    xtest::Output o = tavik.p->wait(milliseconds(15000));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_code, 0);
    // the destroy, and the owner's silence that the wait ended with
    std::string lines = told(o.err, "tavik");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_NE(lines.find(kDestroyed), std::string::npos) << lines;
    EXPECT_NE(lines.find("did not answer for TARGETS"), std::string::npos) << lines;
    // the paint that waited ran to its end first; the destroy came from the main loop
    size_t closed = o.err.find("CloseClipboard() = 1");
    size_t destroyed = o.err.find("\n  > WM_DESTROY(27, 0, 0)\n");
    ASSERT_NE(closed, std::string::npos);
    ASSERT_NE(destroyed, std::string::npos);
    EXPECT_LT(closed, destroyed);
    EXPECT_NE(xtest::lines_with(o.err, {"GetMessage", "> WM_DESTROY"}).find("GetMessage(out, 0, 0, 0)\n"
                                                                             "  > WM_DESTROY(27, 0, 0)\n"),
              std::string::npos);
}

}  // namespace
