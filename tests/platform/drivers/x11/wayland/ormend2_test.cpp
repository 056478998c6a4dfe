// ormend2 on a Wayland desktop, through weston's XWayland: the figure it
// draws, a drag's fan of lines from weston's seat and from XTEST, the close
// request from a client and from weston's own frame button, and a paced
// drawing closed or minimised in the middle.  Under a compositor nothing
// that covers a window makes it repaint; unmapping and mapping it does.
#include <gtest/gtest.h>

#include <cstdlib>

#include "compositor.h"
#include "program.h"

namespace {

using xtest::milliseconds;

// The figure as the offscreen desktop draws it, once per test process.
const xtest::Picture& figure() {
    static xtest::Picture f = xtest::offscreen_picture(ORMEND2_EXE, "");
    return f;
}

// The client coordinates of the last WM_MOUSEMOVE in a trace; false when none.
bool last_move(const std::string& trace, int* x, int* y) {
    size_t at = trace.rfind("> WM_MOUSEMOVE(");
    if (at == std::string::npos) return false;
    size_t lp = trace.find(", 0x", trace.find(", 0x", at) + 1);
    if (lp == std::string::npos) return false;
    unsigned long v = strtoul(trace.c_str() + lp + 2, nullptr, 16);
    *x = int(int16_t(v & 0xFFFF));
    *y = int(int16_t(v >> 16));
    return true;
}

// Where the client area's origin lies on weston's output.  The X side's
// geometry may not say yet, as weston places a new window's picture in
// its own time: the pointer is moved over the window through the seat,
// and where the program saw it tells, once two moves in a row agree.
bool origin_on_output(const wltest::Compositor& w, xtest::Program& p, const std::string& trace, int* ox, int* oy) {
    xtest::Geometry g = p.geometry();
    int px = g.x + 200, py = g.y + 200, last_x = 0, last_y = 0;
    w.enter(px, py);
    for (int k = 1; k <= 20; ++k) {
        int before_x = -1, before_y = -1, sx = 0, sy = 0;
        last_move(xtest::read_file(trace), &before_x, &before_y);
        w.pointer({"mousemove", "--sync", std::to_string(px + k), std::to_string(py)});
        bool seen = xtest::wait_until(
            [&] { return last_move(xtest::read_file(trace), &sx, &sy) && (sx != before_x || sy != before_y); },
            milliseconds(5000));
        if (!seen) return false;
        int x = px + k - sx, y = py - sy;
        if (k > 1 && x == last_x && y == last_y) return *ox = x, *oy = y, true;
        last_x = x;
        last_y = y;
    }
    return false;
}

class Ormend2OnWeston : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(w.ok()) << w.error(); }

    // ormend2 on XWayland, traced, once its window shows.
    void start(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--platform=x11", "--trace=" + trace});
        p = std::make_unique<xtest::Program>(w.display(), ORMEND2_EXE, args);
        ASSERT_NE(p->window(), "") << p->no_window();
    }

    // The program's window withdrawn and mapped again by another client:
    // the minimise and the restore that a compositor's desktop gives.
    void unmap_and_map() { ASSERT_TRUE(wltest::unmap_and_map(w.display(), p->window())); }

    // The trace from the main loop's first message on.
    std::string main_loop_trace() {
        std::string t = xtest::read_file(trace);
        size_t at = t.find("GetMessage(");
        return at == std::string::npos ? t : t.substr(at);
    }

    wltest::Compositor w;
    std::string trace = xtest::temp_dir() + "/ormend2.txt";
    std::unique_ptr<xtest::Program> p;
};

TEST_F(Ormend2OnWeston, TheWindowShowsTheFigureAsTheScreenshotAndTheOffscreenDesktopHaveIt) {
    std::string shot = xtest::temp_dir() + "/shot.png";
    ASSERT_NO_FATAL_FAILURE(start({"--screenshot=" + shot}));
    ASSERT_TRUE(p->wait_caption(" s."));
    xtest::Picture shown = p->stable_pixels();
    ASSERT_TRUE(shown.ok()) << shown.error;
    ASSERT_EQ(p->xfix({"close"}).exit_code, 0);
    xtest::Output end = p->end();
    EXPECT_EQ(end.exit_code, 0) << end.err;
    EXPECT_EQ(xtest::compare(shown, xtest::read_png(shot)), "");
    EXPECT_EQ(xtest::compare(shown, figure()), "");
    // the desktop's own picture cannot be taken from a rootless XWayland
    EXPECT_NE(p->x({"xwd", "-root", "-silent"}).exit_code, 0);
}

// The way input reaches the program: weston's seat, fed by a pointer on
// the outer Xvfb as a user's mouse would, or XTEST on XWayland itself.
struct InputPath {
    const char* name;
    bool seat;
};
void PrintTo(const InputPath& i, std::ostream* os) { *os << i.name; }

class Ormend2Drag : public Ormend2OnWeston, public testing::WithParamInterface<InputPath> {
protected:
    // The pointer to (x, y) of the client area, with the button as it is.
    void move(int x, int y) {
        if (!GetParam().seat) {
            p->x({"xdotool", "mousemove", "--window", p->window(), std::to_string(x), std::to_string(y)});
        } else {
            w.pointer({"mousemove", "--sync", std::to_string(ox + x), std::to_string(oy + y)});
        }
    }
    void button(const char* action) {
        std::vector<std::string> args = {action, "1"};
        if (GetParam().seat)
            w.pointer(args);
        else
            p->x({"xdotool", action, "1"});
    }

    int ox = 0, oy = 0;  // the client area's origin on weston's output
};

TEST_P(Ormend2Drag, DrawsTheFanOfLinesAsOffscreen) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(p->wait_caption(" s."));
    // weston's output lies at the outer screen's origin
    if (GetParam().seat) {
        ASSERT_TRUE(origin_on_output(w, *p, trace, &ox, &oy)) << xtest::read_file(trace);
    }
    xtest::Picture before = p->stable_pixels();
    move(100, 100);
    button("mousedown");
    // each move waited for on the screen, so that moves are not merged
    for (auto [x, y] : {std::pair{200, 150}, std::pair{250, 300}, std::pair{60, 400}}) {
        move(x, y);
        ASSERT_TRUE(p->wait_for_change(before)) << x << "," << y << "\n" << xtest::read_file(trace);
        before = p->pixels();
    }
    button("mouseup");
    xtest::Picture want = xtest::offscreen_picture(ORMEND2_EXE,
                                                   "mouse-down 100 100\nmouse-move 200 150\n"
                                                   "mouse-move 250 300\nmouse-move 60 400\nmouse-up 60 400\n");
    EXPECT_TRUE(xtest::wait_until([&] { return xtest::compare(p->pixels(), want).empty(); }, milliseconds(5000)))
        << xtest::compare(p->pixels(), want);
    ASSERT_EQ(p->xfix({"close"}).exit_code, 0);
    EXPECT_EQ(p->end().exit_code, 0);
    EXPECT_EQ(xtest::lines_with(main_loop_trace(), {"> WM_LBUTTON"}),
              "  > WM_LBUTTONDOWN(27, 0x0001, 0x00640064)\n"
              "  > WM_LBUTTONUP(27, 0x0000, 0x0190003C)\n");
}

INSTANTIATE_TEST_SUITE_P(Wayland, Ormend2Drag,
                         testing::Values(InputPath{"Seat", true}, InputPath{"Xtest", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Who asks the program to close.
struct Closer {
    const char* name;
    void (*close)(wltest::Compositor& w, xtest::Program& p, const std::string& trace);
};
void PrintTo(const Closer& c, std::ostream* os) { *os << c.name; }

void delete_window(wltest::Compositor&, xtest::Program& p, const std::string&) {
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
}

// weston draws the frame: its close button sits 15 pixels left of the
// client area's right edge, 14 above its top.
void frame_button(wltest::Compositor& w, xtest::Program& p, const std::string& trace) {
    int x = 0, y = 0;
    ASSERT_TRUE(origin_on_output(w, p, trace, &x, &y)) << xtest::read_file(trace);
    w.click(x + p.geometry().width - 15, y - 14);
}

class Ormend2Close : public Ormend2OnWeston, public testing::WithParamInterface<Closer> {};

TEST_P(Ormend2Close, EndsItWithExitZero) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(p->wait_caption(" s."));
    GetParam().close(w, *p, trace);
    xtest::Output end = p->end();
    EXPECT_FALSE(end.timed_out) << "still running after the close request:\n" << w.log();
    EXPECT_EQ(end.exit_code, 0) << end.err;
    EXPECT_EQ(xtest::lines_with(main_loop_trace(), {"> WM_CLOSE", "DestroyWindow", "GetMessage(out, 0, 0, 0) = 0"}),
              "      > WM_CLOSE(27, 0, 0)\n"
              "GetMessage(out, 0, 0, 0) = 0\n");
}

INSTANTIATE_TEST_SUITE_P(Wayland, Ormend2Close,
                         testing::Values(Closer{"WmDeleteWindow", delete_window}, Closer{"FrameButton", frame_button}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ormend2OnWeston, APacedDrawingClosedInTheMiddleEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(start({"--pace=30"}));  // about 2.7 s a drawing
    ASSERT_TRUE(p->wait_caption(" s.", milliseconds(20000)));
    // the second drawing, brought by the restore, closed as it begins
    std::unique_ptr<xtest::Process> close = p->when_caption("Piirret", {"close"});
    ASSERT_TRUE(wltest::unmap(w.display(), p->window()));
    // not waited for: the close may end the program before it is looked at
    wltest::map(w.display(), p->window(), false);
    ASSERT_EQ(close->wait(milliseconds(15000)).exit_code, 0);
    xtest::Output end = p->end();
    EXPECT_EQ(end.exit_code, 0) << end.err;
    std::string t = main_loop_trace();
    size_t closed = t.find("> WM_CLOSE"), end_paint = t.find("EndPaint(", closed);
    ASSERT_NE(end_paint, std::string::npos) << t.substr(0, 2000);
    EXPECT_EQ(t.substr(closed, end_paint - closed).find("LineTo("), std::string::npos);
    EXPECT_EQ(xtest::lines_with(t, {"> WM_PAINT", "EndPaint", "> WM_CLOSE", "DestroyWindow", "GetMessage(out, 0, 0, 0) = 0"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "          > WM_CLOSE(27, 0, 0)\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "DestroyWindow(27)\n"
              "= 1\n"
              "GetMessage(out, 0, 0, 0) = 0\n");
}

TEST_F(Ormend2OnWeston, APacedDrawingUnmappedInTheMiddleStopsAndTheMapDrawsItAll) {
    // the picture from the screenshot: a window mapped again may lie partly
    // off the output, where xwd does not see it
    std::string shot = xtest::temp_dir() + "/restored.png";
    ASSERT_NO_FATAL_FAILURE(start({"--pace=30", "--screenshot=" + shot}));  // about 2.7 s a drawing
    ASSERT_TRUE(p->wait_caption(" s.", milliseconds(20000)));
    // unmapped as soon as the second drawing has begun
    std::unique_ptr<xtest::Process> begun = p->when_caption("Piirret", {"wait"});
    ASSERT_NO_FATAL_FAILURE(unmap_and_map());
    ASSERT_EQ(begun->wait(milliseconds(15000)).exit_code, 0);
    ASSERT_TRUE(wltest::unmap(w.display(), p->window()));
    ASSERT_TRUE(p->wait_caption(" s."));  // stopped: the time of the unfinished drawing
    begun = p->when_caption("Piirret", {"wait"});
    ASSERT_TRUE(wltest::map(w.display(), p->window()));
    ASSERT_EQ(begun->wait(milliseconds(15000)).exit_code, 0);
    ASSERT_TRUE(p->wait_caption(" s.", milliseconds(20000)));
    ASSERT_EQ(p->xfix({"close"}).exit_code, 0);
    EXPECT_EQ(p->end().exit_code, 0);
    EXPECT_EQ(xtest::compare(xtest::read_png(shot), figure()), "");
    // the restore's drawing stopped by the minimise, then a whole one
    EXPECT_EQ(xtest::lines_with(main_loop_trace(), {"> WM_SIZE", "> WM_PAINT", "EndPaint"}),
              "      > WM_SIZE(27, 1, 0x00000000)\n"
              "      > WM_SIZE(27, 0, 0x01E00280)\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "          > WM_SIZE(27, 1, 0x00000000)\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "      > WM_SIZE(27, 0, 0x01E00280)\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "    EndPaint(27, {30, 0, {0, 0, 640, 480}})\n");
}

}  // namespace
