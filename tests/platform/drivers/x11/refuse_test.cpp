// A server that refuses what the program asks of it, through our proxy
// that answers chosen requests with an X error: a clear message and an
// end, or the fallback, never a crash or a hang.  And what the program
// sends, watched by the same proxy: nothing to a window it was told is
// gone (the server's error for it is one the driver would ignore), the
// keyboard's map asked for once, not at every key, and our selections
// taken only under a grab, which is always let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "pixels.h"
#include "xserver.h"

namespace {

using xtest::milliseconds;

int count_lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

int count_of(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The proxy in front of x, refusing what; its display in *display.
std::unique_ptr<xtest::Process> refusing(const xtest::XServer& x, const std::string& what, std::string* display,
                                         const std::string& option = "--error=11") {
    auto p = std::make_unique<xtest::Process>(std::vector<std::string>{XREFUSE_EXE, x.display(), what, option},
                                              x.display());
    xtest::wait_until([&] { return p->out_so_far().find('\n') != std::string::npos; }, milliseconds(10000));
    std::string out = p->out_so_far();
    *display = out.rfind("display ", 0) == 0 ? out.substr(8, out.find('\n') - 8) : "";
    return p;
}

TEST(Refused, AWindowOrTheAtomsRefusedEndTheRunWithAMessage) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    struct Case {
        const char* what;  // the refused requests
        int exit_code;
        std::string said;  // in the program's last line
    } cases[] = {
        // The close request for the window it cannot have ends tavik; ormend2
        // acts on a close that comes in its first drawing only at the next
        // message, which can never come (exit 3), and on one that comes
        // before it at once (0): when the server's error comes is its own.
        {"1", -1, "the server refused to create a window (BadAlloc); closing"},
        {"16", 2, "the server refused to intern the atoms the program needs"},
    };
    for (const Case& c : cases) {
        std::string display;
        auto proxy = refusing(x, c.what, &display);
        ASSERT_FALSE(display.empty()) << proxy->err_so_far();
        for (const char* exe : {TAVIK_EXE, ORMEND2_EXE}) {
            SCOPED_TRACE(std::string(exe) + " refused " + c.what);
            xtest::Output o = xtest::run({exe, "--display=" + display}, x.display(), milliseconds(10000));
            if (c.exit_code >= 0 || std::string(exe) == TAVIK_EXE) {
                EXPECT_EQ(o.exit_code, std::max(c.exit_code, 0)) << o.err;
            } else {
                EXPECT_TRUE(o.exit_code == 3 || o.exit_code == 0) << o.exit_code << ": " << o.err;
            }
            EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
            if (c.exit_code == 2) {
                EXPECT_EQ(count_lines(o.err), 1) << o.err;
            }
        }
        EXPECT_NE(proxy->err_so_far().find(std::string("refused ") + c.what), std::string::npos);
    }
}

TEST(Refused, WithoutMitShmThePictureGoesByPutImage) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string display, shot = xtest::temp_dir() + "/noshm.png";
    auto proxy = refusing(x, "shm", &display);
    ASSERT_FALSE(display.empty()) << proxy->err_so_far();
    xtest::Process p({ORMEND2_EXE, "--display=" + display, "--screenshot=" + shot}, x.display());
    xtest::Output w = xtest::run({"xdotool", "search", "--sync", "--name", " s\\.$"}, x.display());
    ASSERT_EQ(w.exit_code, 0) << p.err_so_far();
    ASSERT_EQ(xtest::run({XFIX_EXE, "close", w.out.substr(0, w.out.find('\n'))}, x.display()).exit_code, 0);
    xtest::Output o = p.wait(milliseconds(10000));
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_NE(proxy->err_so_far().find("refused"), std::string::npos) << "no MIT-SHM request was refused";
    xtest::Picture pic = xtest::read_png(shot);
    ASSERT_TRUE(pic.ok()) << pic.error;
    EXPECT_GT(xtest::count_not_white(pic), 1000);  // the figure, as the server showed it
}

// Destroyed by another client once idle (ormend2 after its drawing, its
// stopwatch shown), the window is sent nothing more: no PutImage, caption,
// unmap or DestroyWindow of ours, up to the program's end.
TEST(Watched, AWindowDestroyedByAnotherClientIsSentNothingMore) {
    for (auto [exe, caption] : {std::pair{TAVIK_EXE, "^zorvic"}, std::pair{ORMEND2_EXE, " s\\.$"}}) {
        SCOPED_TRACE(exe);
        xtest::XServer x;
        ASSERT_TRUE(x.ok()) << x.error();
        std::string display;
        auto proxy = refusing(x, "none", &display, "--tell-destroyed");
        ASSERT_FALSE(display.empty()) << proxy->err_so_far();
        xtest::Process p({exe, "--display=" + display}, x.display());
        xtest::Output w = xtest::run({"xdotool", "search", "--sync", "--name", caption}, x.display());
        ASSERT_EQ(w.exit_code, 0) << p.err_so_far();
        std::string window = w.out.substr(0, w.out.find('\n'));
        ASSERT_EQ(xtest::run({"xdotool", "windowclose", window}, x.display()).exit_code, 0);
        xtest::Output o = p.wait(milliseconds(10000));
        EXPECT_EQ(o.exit_code, 0) << o.err;
        char told[32];
        snprintf(told, sizeof told, "destroyed 0x%lx\n", std::stoul(window));
        std::string watched = proxy->err_so_far();
        EXPECT_NE(watched.find(told), std::string::npos) << "the proxy passed no destroy of " << window << ": " << watched;
        EXPECT_EQ(watched.find("sent "), std::string::npos) << watched;
    }
}

// The keysyms of the keyboard are read once for the connection: each key
// after the first is translated from them, with no GetKeyboardMapping
// (101) of its own, which the program would still get right, slower.
TEST(Watched, TheKeyboardMapIsAskedForOnceForManyKeys) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string display;
    auto proxy = refusing(x, "none", &display, "--tell=101");
    ASSERT_FALSE(display.empty()) << proxy->err_so_far();
    std::string trace = xtest::temp_dir() + "/keys.txt";
    xtest::Process p({TAVIK_EXE, "--display=" + display, "--trace=" + trace}, x.display());
    xtest::Output w = xtest::run({"xdotool", "search", "--sync", "--name", "^zorvic"}, x.display());
    ASSERT_EQ(w.exit_code, 0) << p.err_so_far();
    std::string window = w.out.substr(0, w.out.find('\n'));
    // The pointer in the window gives it the keyboard: no window manager sets a focus.
    ASSERT_EQ(xtest::run({"xdotool", "mousemove", "--window", window, "20", "30", "key", "a", "b", "Left", "Right"},
                         x.display()).exit_code, 0);
    ASSERT_EQ(xtest::run({"xdotool", "windowclose", window}, x.display()).exit_code, 0);
    xtest::Output o = p.wait(milliseconds(10000));
    EXPECT_EQ(o.exit_code, 0) << o.err;
    std::string keys = xtest::read_file(trace);
    EXPECT_EQ(count_of(keys, "> WM_KEYUP"), 4) << keys;
    EXPECT_EQ(count_of(proxy->err_so_far(), "request 101\n"), 1) << proxy->err_so_far();
}

// The registry of copies and the clipboard's lease are selections that a
// program takes when nobody holds them: each SetSelectionOwner (22) comes
// with the GetSelectionOwner (23) that saw it free inside one grab
// (GrabServer 36, UngrabServer 37), so that no other program takes it in
// between, and each grab is let go.
TEST(Watched, OurSelectionsAreTakenUnderAGrabThatIsLetGo) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string display;
    auto proxy = refusing(x, "none", &display, "--tell=22,23,36,37");
    ASSERT_FALSE(display.empty()) << proxy->err_so_far();
    xtest::Process p({TAVIK_EXE, "--display=" + display}, x.display());
    xtest::Output w = xtest::run({"xdotool", "search", "--sync", "--name", "^zorvic"}, x.display());
    ASSERT_EQ(w.exit_code, 0) << p.err_so_far();
    ASSERT_EQ(xtest::run({"xdotool", "windowclose", w.out.substr(0, w.out.find('\n'))}, x.display()).exit_code, 0);
    xtest::Output o = p.wait(milliseconds(10000));
    EXPECT_EQ(o.exit_code, 0) << o.err;
    std::string told = proxy->err_so_far();
    bool grabbed = false, looked = false;
    int taken = 0;
    std::istringstream lines(told);
    for (std::string line; std::getline(lines, line);) {
        int opcode = std::stoi(line.substr(line.find(' ') + 1));
        if (opcode == 36) {
            EXPECT_FALSE(grabbed) << told;
            grabbed = true, looked = false;
        } else if (opcode == 37) {
            EXPECT_TRUE(grabbed) << told;
            grabbed = false;
        } else if (opcode == 23) {
            looked = grabbed;
        } else if (opcode == 22) {
            EXPECT_TRUE(looked) << "taken without a look at its owner under a grab: " << told;
            ++taken;
        }
    }
    EXPECT_FALSE(grabbed) << "a grab held at the end: " << told;
    EXPECT_EQ(taken, 2) << "the registry and the lease: " << told;
}

}  // namespace
