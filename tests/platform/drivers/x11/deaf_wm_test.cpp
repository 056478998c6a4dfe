// Under a window manager that never answers (deaf_wm): it takes the maps,
// configures and iconify requests of top-level windows and carries out
// none of them, or maps the window and ignores everything after.  Neither
// program waits for the window manager: each paints its first picture on
// its own framebuffer, stays answering, and a close request sent by
// another client ends it with exit code 0 and the screenshot of the
// offscreen run.  An iconify that the window manager never carries out
// leaves nothing waiting and does not stop the next one being asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "desktop.h"
#include "driver_fixture.h"
#include "program.h"

namespace {

using xtest::milliseconds;

// deaf_wm on the test's server, managing once the constructor returns.
class DeafWm {
public:
    DeafWm(const std::string& display, bool maps)
        : p_(maps ? std::vector<std::string>{DEAF_WM_EXE, "--maps"} : std::vector<std::string>{DEAF_WM_EXE},
             display) {}

    bool managing() { return saw("managing\n"); }
    // Waits for a line of its own that contains text.
    bool saw(const std::string& text, milliseconds timeout = milliseconds(10000)) {
        return xtest::wait_until([&] { return p_.out_so_far().find(text) != std::string::npos; }, timeout);
    }
    // The window of the first map request, as "0x..."; "" when none came.
    std::string mapped_window() {
        const std::string tag = "map-request ";
        if (!saw(tag)) return "";
        std::string out = p_.out_so_far();
        size_t at = out.find(tag) + tag.size();
        return out.substr(at, out.find('\n', at) - at);
    }
    size_t count(const std::string& text) const {
        std::string out = p_.out_so_far();
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    }
    std::string out() const { return p_.out_so_far(); }

private:
    xtest::Process p_;
};

struct Exe {
    const char* name;
    const char* path;
};
const Exe kPrograms[] = {{"tavik", TAVIK_EXE}, {"ormend2", ORMEND2_EXE}};

xtest::Output xfix(const xtest::XServer& x, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {XFIX_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return xtest::run(argv, x.display());
}

class DeafWindowManager : public testing::TestWithParam<bool> {};  // false: never maps; true: maps, then deaf

TEST_P(DeafWindowManager, BothProgramsPaintAnswerAndEndOnACloseWithTheirPicture) {
    bool maps = GetParam();
    for (const Exe& exe : kPrograms) {
        SCOPED_TRACE(exe.name);
        xtest::XServer x;
        ASSERT_TRUE(x.ok()) << x.error();
        DeafWm wm(x.display(), maps);
        ASSERT_TRUE(wm.managing()) << wm.out();
        std::string trace = xtest::temp_dir() + "/" + exe.name + ".txt", shot = xtest::temp_dir() + "/shot.png";
        xtest::Program p(x, exe.path, {"--platform=x11", "--trace=" + trace, "--screenshot=" + shot});
        std::string w = wm.mapped_window();
        ASSERT_NE(w, "") << p.no_window();
        // ormend2's first drawing runs to its end, shown or not
        if (exe.path == std::string(ORMEND2_EXE)) {
            ASSERT_EQ(xfix(x, {"--when-caption= s.", "--timeout=20000", "wait", w}).exit_code, 0);
        }
        // a pager's iconify: the window manager never carries it out, and
        // the program never hears of it
        ASSERT_EQ(xfix(x, {"iconify", w}).exit_code, 0);
        ASSERT_TRUE(wm.saw("change-state " + w + " 3")) << wm.out();
        EXPECT_NE(xfix(x, {"ping", w}).out.find("pong"), std::string::npos);
        xtest::Picture figure = xtest::offscreen_picture(exe.path, "");
        ASSERT_TRUE(figure.ok()) << figure.error;
        if (maps) {
            // mapped, with no WM_STATE nor frame: the server shows the picture
            ASSERT_NE(p.window(), "") << p.no_window();
            EXPECT_TRUE(xtest::wait_until([&] { return xtest::compare(p.pixels(), figure).empty(); },
                                          milliseconds(10000)))
                << xtest::compare(p.pixels(), figure);
        }
        ASSERT_EQ(xfix(x, {"close", w}).exit_code, 0);
        xtest::Output o = p.end(milliseconds(5000));
        EXPECT_FALSE(o.timed_out);
        EXPECT_EQ(o.exit_code, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(xtest::compare(xtest::read_png(shot), figure), "");
        std::string t = xtest::read_file(trace);
        EXPECT_NE(t.find("> WM_PAINT(27, 0, 0)"), std::string::npos);
        EXPECT_NE(t.find("> WM_CLOSE(27, 0, 0)"), std::string::npos);
        EXPECT_EQ(t.find("> WM_SIZE(27, 1,"), std::string::npos) << "minimised by a request never carried out";
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, DeafWindowManager, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "ThenDeaf" : "Never"; });

TEST(DeafWindowManager, ACloseDuringTheFirstDrawingOfAWindowNeverShownWaitsForASecondOne) {
    // the first close stops the drawing and waits for the main loop's next
    // message; a window that is not shown gets no pointer, so only a
    // second close can end it, at once
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    DeafWm wm(x.display(), false);
    ASSERT_TRUE(wm.managing()) << wm.out();
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=30"});
    std::string w = wm.mapped_window();
    ASSERT_NE(w, "") << p.no_window();
    ASSERT_EQ(xfix(x, {"--when-caption=Piirret", "close", w}).exit_code, 0);
    EXPECT_NE(xfix(x, {"ping", w}).out.find("pong"), std::string::npos);
    EXPECT_TRUE(p.process().running());
    ASSERT_EQ(xfix(x, {"close", w}).exit_code, 0);
    xtest::Output o = p.end(milliseconds(5000));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.err, "");
}

// The program's own minimise, in this process: the request goes out each
// time, however many the window manager left unanswered.
class DeafWindowManagerDriver : public xtest::DriverTest {
protected:
    static bool minimized(HWND hwnd) {
        plat::WindowInfo wi;
        return plat::window_info(hwnd, &wi) && wi.minimized;
    }
};

TEST_F(DeafWindowManagerDriver, EachMinimiseOfTheProgramAsksAgain) {
    DeafWm wm(server_->display(), true);
    ASSERT_TRUE(wm.managing()) << wm.out();
    HWND hwnd = window(200, 100);
    ASSERT_NE(wm.mapped_window(), "");
    for (size_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ShowWindow(hwnd, SW_MINIMIZE);
        ASSERT_TRUE(minimized(hwnd));
        EXPECT_TRUE(xtest::wait_until([&] { return wm.count("change-state ") == n; }, milliseconds(5000)))
            << wm.out();
        // no answer comes, and the program's state is not taken back
        pump();
        EXPECT_TRUE(minimized(hwnd));
        ShowWindow(hwnd, SW_RESTORE);
        pump();
        EXPECT_FALSE(minimized(hwnd));
    }
    EXPECT_TRUE(warnings_.empty());
}

}  // namespace
