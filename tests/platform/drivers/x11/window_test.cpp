// The programs' windows as other X clients see them: caption, class,
// protocols, owner, place and size, and a move by another client; the
// close request from the frame's button and from a client, with and
// without a window manager; the server's pixels against the run's own
// screenshot; events about windows the program does not know; and
// _NET_WM_PING.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "program.h"

namespace {

using xtest::milliseconds;

std::string hostname() {
    char name[256] = "";
    gethostname(name, sizeof name - 1);
    return name;
}

TEST(Window, BothShowTheirClassProtocolsOwnerAndIcon) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    struct Case {
        const char* exe;
        const char* wm_class;
    };
    const Case cases[] = {
        {TAVIK_EXE, "WM_CLASS(STRING) = \"TAVIK\", \"TavikClass\""},
        {ORMEND2_EXE, "WM_CLASS(STRING) = \"ORMEND2\", \"OrmendWMClass\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        xtest::Program p(x, c.exe, {"--platform=x11"});
        ASSERT_NE(p.window(), "") << p.no_window();
        EXPECT_EQ(p.property("WM_CLASS"), c.wm_class);
        std::string protocols = p.property("WM_PROTOCOLS");
        EXPECT_NE(protocols.find("WM_DELETE_WINDOW"), std::string::npos) << protocols;
        EXPECT_NE(protocols.find("_NET_WM_PING"), std::string::npos) << protocols;
        EXPECT_EQ(p.property("_NET_WM_PID"), "_NET_WM_PID(CARDINAL) = " + std::to_string(p.process().pid()));
        EXPECT_EQ(p.property("WM_CLIENT_MACHINE"), "WM_CLIENT_MACHINE(STRING) = \"" + hostname() + "\"");
        // the icons: each its width, its height and that many pixels, drawn
        std::istringstream icons(p.x({"xprop", "-id", p.window(), "-notype", "32c", "_NET_WM_ICON"}).out);
        std::vector<long> v;
        icons.ignore(100, '=');
        for (long n; icons >> n; icons.ignore(2)) v.push_back(n);
        size_t at = 0;
        int count = 0;
        while (at + 2 <= v.size() && v[at] >= 16 && v[at + 1] >= 16) {
            size_t pixels = size_t(v[at] * v[at + 1]);
            ASSERT_LE(at + 2 + pixels, v.size());
            std::vector<long> colours(v.begin() + long(at) + 2, v.begin() + long(at + 2 + pixels));
            std::sort(colours.begin(), colours.end());
            EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 2);  // a picture, not a fill
            at += 2 + pixels;
            ++count;
        }
        EXPECT_GT(count, 0);
        EXPECT_EQ(at, v.size());
        ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
        EXPECT_EQ(p.end().exit_code, 0);
    }
}

TEST(Window, TavikShowsZorvicAsItsCaption) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    xtest::Program p(x, TAVIK_EXE, {"--platform=x11"});
    ASSERT_NE(p.window(), "") << p.no_window();
    EXPECT_EQ(p.property("WM_NAME"), "WM_NAME(STRING) = \"zorvic\"");
    EXPECT_EQ(p.property("_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"zorvic\"");
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    EXPECT_EQ(p.end().exit_code, 0);
}

TEST(Window, TavikIsPlacedAndSizedByMoveWindowWithTheCoresFrameMetrics) {
    // MoveWindow(10, 10, 600, 400): the client area, which is the X window,
    // is 592 by 373 at (14, 33), where the core's frame puts it; a window
    // manager honours that and draws its own frame around it
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    for (bool with_wm : {false, true}) {
        SCOPED_TRACE(with_wm ? "openbox" : "no window manager");
        std::unique_ptr<xtest::WindowManager> wm;
        if (with_wm) {
            wm = std::make_unique<xtest::WindowManager>(x);
            ASSERT_TRUE(wm->ok()) << wm->error();
        }
        xtest::Program p(x, TAVIK_EXE, {"--platform=x11"});
        ASSERT_NE(p.window(), "") << p.no_window();
        xtest::Geometry g = p.geometry();
        EXPECT_EQ(g.width, 592);
        EXPECT_EQ(g.height, 373);
        EXPECT_EQ(g.x, 14);
        EXPECT_EQ(g.y, 33);
        ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
        EXPECT_EQ(p.end().exit_code, 0);
    }
}

TEST(Window, AMoveByAnotherClientReachesTheProgramAsWmMove) {
    // xdotool moves the X window, which is the client area; the program is
    // told the client area's new top left on the screen, as the server has it
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    for (bool with_wm : {false, true}) {
        SCOPED_TRACE(with_wm ? "openbox" : "no window manager");
        std::unique_ptr<xtest::WindowManager> wm;
        if (with_wm) {
            wm = std::make_unique<xtest::WindowManager>(x);
            ASSERT_TRUE(wm->ok()) << wm->error();
        }
        std::string trace = xtest::temp_dir() + "/move.txt";
        xtest::Program p(x, TAVIK_EXE, {"--platform=x11", "--trace=" + trace});
        ASSERT_NE(p.window(), "") << p.no_window();
        ASSERT_EQ(p.x({"xdotool", "windowmove", "--sync", p.window(), "100", "200"}).exit_code, 0);
        ASSERT_EQ(p.xfix({"ping"}).exit_code, 0);
        xtest::Geometry g = p.geometry();
        EXPECT_NE(g.x, 14);  // moved from where MoveWindow put it
        ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
        EXPECT_EQ(p.end().exit_code, 0);
        std::string t = xtest::read_file(trace);
        std::string moves =
            xtest::lines_with(t.substr(t.find("GetMessage(")), {"> WM_SYSCOMMAND(27, 0xF010", "> WM_MOVE"});
        char expected[64];
        snprintf(expected, sizeof expected, "> WM_MOVE(27, 0, 0x%04X%04X)\n", g.y, g.x);
        ASSERT_NE(moves.rfind("> WM_MOVE"), std::string::npos) << t;
        EXPECT_NE(moves.find("> WM_SYSCOMMAND(27, 0xF010"), std::string::npos) << moves;  // SC_MOVE
        EXPECT_EQ(moves.substr(moves.rfind("> WM_MOVE")), expected) << moves;
        // the size stays
        EXPECT_EQ(g.width, 592);
        EXPECT_EQ(g.height, 373);
    }
}

TEST(Window, Ormend2sCaptionsReachTheServerAsUtf8) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--trace=" + xtest::temp_dir() + "/captions.txt"});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    std::unique_ptr<xtest::Process> captions = p.start_xfix({"captions"});
    ASSERT_TRUE(xtest::wait_until([&] { return !captions->out_so_far().empty(); }, milliseconds(10000)));
    // a second drawing: its caption while it draws, then its time
    ASSERT_EQ(p.xfix({"expose"}, {"0", "0", "640", "480"}).exit_code, 0);
    ASSERT_TRUE(xtest::wait_until(
        [&] {
            std::string c = captions->out_so_far();
            return std::count(c.begin(), c.end(), '\n') == 3;
        },
        milliseconds(10000)))
        << captions->out_so_far();
    std::string name = p.property("WM_NAME");
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    EXPECT_EQ(p.end().exit_code, 0);
    std::string seen = captions->wait(milliseconds(10000)).out;
    std::istringstream lines(seen);
    std::string first, drawing, last;
    std::getline(lines, first);
    std::getline(lines, drawing);
    std::getline(lines, last);
    float seconds = -1;
    EXPECT_EQ(sscanf(first.c_str(), "vessik: %f s.", &seconds), 1) << seen;
    EXPECT_EQ(drawing, "vessik: Piirret\xC3\xA4\xC3\xA4n...");  // from Windows-1252 E4
    EXPECT_EQ(sscanf(last.c_str(), "vessik: %f s.", &seconds), 1) << seen;
    EXPECT_EQ(name, "WM_NAME(STRING) = \"" + last + "\"");
}

TEST(Window, TheFigureGrowsOnTheServerWhileItIsDrawn) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    // a drawing slowed to several presentations' time
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=2"});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    std::unique_ptr<xtest::Process> growth = p.when_caption("Piirret", {"growth"});
    ASSERT_EQ(p.xfix({"expose"}, {"0", "0", "640", "480"}).exit_code, 0);
    xtest::Output o = growth->wait(milliseconds(10000));
    ASSERT_EQ(o.exit_code, 0) << o.err;
    long figure = xtest::count_not_white(p.stable_pixels());
    // erased by the expose, then drawn: some picture on the way has a part
    // of the figure only
    std::istringstream counts(o.out.substr(o.out.find('\n') + 1));  // after "waiting"
    bool part = false;
    for (long n; counts >> n;) part = part || (n > 0 && n < figure);
    EXPECT_TRUE(part) << "the figure has " << figure << " pixels; while it was drawn the server showed:\n" << o.out;
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    EXPECT_EQ(p.end().exit_code, 0);
}

// Clicks the close button at the right end of openbox's title bar.
void click_close_button(xtest::Program& p) {
    int left = 0, right = 0, top = 0, bottom = 0;
    sscanf(p.property("_NET_FRAME_EXTENTS").c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right,
           &top, &bottom);
    xtest::Geometry g = p.geometry();
    ASSERT_GT(top, 0) << "no title bar";
    int x = g.x + g.width - 10, y = g.y - top / 2;
    ASSERT_EQ(p.x({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}).exit_code, 0);
}

class CloseRequest : public testing::TestWithParam<bool> {};  // with openbox or without

TEST_P(CloseRequest, BothProgramsDrawAndEndWithExitZero) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::unique_ptr<xtest::WindowManager> wm;
    if (GetParam()) {
        wm = std::make_unique<xtest::WindowManager>(x);
        ASSERT_TRUE(wm->ok()) << wm->error();
    }
    std::string trace = xtest::temp_dir() + "/close.txt";
    for (const char* exe : {TAVIK_EXE, ORMEND2_EXE}) {
        SCOPED_TRACE(exe);
        xtest::Program p(x, exe, {"--platform=x11", "--trace=" + trace});
        ASSERT_NE(p.window(), "") << p.no_window();
        if (exe == std::string(ORMEND2_EXE)) {
            ASSERT_TRUE(p.wait_caption(" s."));
            EXPECT_GT(xtest::count_not_white(p.stable_pixels()), 1000);  // the figure
        }
        if (GetParam()) {
            click_close_button(p);
        } else {
            ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
        }
        xtest::Output o = p.end();
        EXPECT_EQ(o.exit_code, 0);
        EXPECT_EQ(o.err, "");
        // the close request reached the program as the frame's Close command
        std::string t = xtest::read_file(trace);
        EXPECT_NE(t.find("> WM_SYSCOMMAND(27, 0xF060, 0x00000000)"), std::string::npos);
        EXPECT_NE(t.find("> WM_CLOSE(27, 0, 0)"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, CloseRequest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Openbox" : "None"; });

TEST(Window, ServersPixelsEqualTheScreenshotOfTheSameRun) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string shot = xtest::temp_dir() + "/shot.png";
    for (const char* exe : {TAVIK_EXE, ORMEND2_EXE}) {
        SCOPED_TRACE(exe);
        xtest::Program p(x, exe, {"--platform=x11", "--screenshot=" + shot});
        ASSERT_NE(p.window(), "") << p.no_window();
        if (exe == std::string(ORMEND2_EXE)) {
            ASSERT_TRUE(p.wait_caption(" s."));
        }
        xtest::Picture on_server = p.stable_pixels();
        ASSERT_TRUE(on_server.ok()) << on_server.error;
        ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
        ASSERT_EQ(p.end().exit_code, 0);
        EXPECT_EQ(xtest::compare(on_server, xtest::read_png(shot)), "");
    }
}

TEST(Window, WithoutSharedMemoryThePicturesAreTheSame) {
    // a server without MIT-SHM, as a remote one is: plain PutImage; then a
    // size larger than the desktop, which both drivers cut to the same
    // largest client area (1024 by 749, a picture of 3 MiB)
    xtest::XServer x(1280, 1024, {"-extension", "MIT-SHM"});
    ASSERT_TRUE(x.ok()) << x.error();
    EXPECT_EQ(xtest::run({"xdpyinfo", "-queryExtensions"}, x.display()).out.find("MIT-SHM"), std::string::npos);
    std::string shot = xtest::temp_dir() + "/plain.png";
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--screenshot=" + shot});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    xtest::Picture figure = xtest::offscreen_picture(ORMEND2_EXE, "");
    EXPECT_TRUE(xtest::wait_until([&] { return xtest::compare(p.pixels(), figure).empty(); }, milliseconds(10000)))
        << xtest::compare(p.pixels(), figure);
    ASSERT_EQ(p.x({"xdotool", "windowsize", p.window(), "2200", "2100"}).exit_code, 0);
    xtest::Picture grown = xtest::offscreen_picture(ORMEND2_EXE, "resize 2200 2100\n");
    EXPECT_TRUE(xtest::wait_until([&] { return xtest::compare(p.pixels(), grown).empty(); }, milliseconds(20000)))
        << xtest::compare(p.pixels(), grown);
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    xtest::Output o = p.end();
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(xtest::compare(xtest::read_png(shot), grown), "");
}

TEST(Window, AnUnmapItDidNotAskForIsAMinimiseAndAMapARestore) {
    // no window manager: another client unmaps and maps the window
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/unmap.txt";
    xtest::Program p(x, TAVIK_EXE, {"--platform=x11", "--trace=" + trace});
    ASSERT_NE(p.window(), "") << p.no_window();
    for (const char* command : {"windowunmap", "windowmap"}) {
        ASSERT_EQ(p.x({"xdotool", command, p.window()}).exit_code, 0);
        // answered once the program has read what came before
        ASSERT_EQ(p.xfix({"ping"}).exit_code, 0) << command;
    }
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    EXPECT_EQ(p.end().exit_code, 0);
    EXPECT_EQ(xtest::lines_with(xtest::read_file(trace).substr(xtest::read_file(trace).find("GetMessage(")),
                                {"> WM_SYSCOMMAND", "> WM_SIZE", "> WM_PAINT", "EndPaint"}),
              "  > WM_SYSCOMMAND(27, 0xF020, 0x00000000)\n"  // SC_MINIMIZE
              "      > WM_SIZE(27, 1, 0x00000000)\n"
              "  > WM_SYSCOMMAND(27, 0xF120, 0x00000000)\n"  // SC_RESTORE
              "      > WM_SIZE(27, 0, 0x01750250)\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "    EndPaint(27, {29, 0, {0, 0, 592, 373}})\n"
              "  > WM_SYSCOMMAND(27, 0xF060, 0x00000000)\n");  // SC_CLOSE
}

TEST(Window, EventsAboutWindowsItDoesNotKnowChangeNothing) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/stranger.txt";
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--trace=" + trace});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    xtest::Picture before = p.stable_pixels();
    ASSERT_EQ(p.xfix({"stranger"}).exit_code, 0);
    // the answer to a ping comes after the strangers' events were read
    xtest::Output pong = p.xfix({"ping"});
    EXPECT_EQ(pong.exit_code, 0) << pong.err;
    EXPECT_TRUE(p.process().running());
    EXPECT_EQ(xtest::compare(before, p.pixels()), "");
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    xtest::Output o = p.end();
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.err, "");
    // one close, one paint: the program saw none of the strangers' events
    std::string t = xtest::read_file(trace);
    EXPECT_EQ(xtest::lines_with(t, {"> WM_CLOSE(", "> WM_PAINT(", "> WM_LBUTTONDOWN(", "> WM_MOUSEMOVE(", "> WM_SIZE("}),
              "  > WM_SIZE(27, 0, 0x01E00280)\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "      > WM_CLOSE(27, 0, 0)\n");
}

TEST(Window, PingIsAnsweredWhileTheProgramDraws) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    // a drawing slow enough to be caught at it
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=2"});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    std::unique_ptr<xtest::Process> ping = p.when_caption("Piirret", {"ping"});
    ASSERT_EQ(p.xfix({"expose"}, {"0", "0", "640", "480"}).exit_code, 0);
    xtest::Output pong = ping->wait(milliseconds(10000));
    EXPECT_EQ(pong.exit_code, 0) << pong.err;
    // the caption as the answer came: still that of the drawing
    EXPECT_NE(pong.out.find("Piirret"), std::string::npos) << pong.out;
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    EXPECT_EQ(p.end().exit_code, 0);
}

}  // namespace
