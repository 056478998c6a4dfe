// ormend2 interrupted during a drawing by a close request, an exposure, a
// minimise and a resize from the X server, and the shell's answer in the
// trace: the same paths, with the same filtered traces, as the offscreen
// requests of tests/ormend2 give.  Each drawing is slowed to about a fifth
// of a second (--pace), so that a request sent as the caption announces a
// drawing arrives while it runs.  Each test starts the second drawing by
// exposing the whole window once the first has ended.
#include <gtest/gtest.h>
#include <signal.h>

#include "program.h"

namespace {

using xtest::milliseconds;

// The trace from the main loop's first GetMessage on.
std::string after_first_get(const std::string& trace) {
    size_t at = trace.find("GetMessage(");
    return at == std::string::npos ? "" : trace.substr(trace.rfind('\n', at) + 1);
}

struct Ormend2 {
    xtest::XServer x;
    std::unique_ptr<xtest::WindowManager> wm;
    std::string trace = xtest::temp_dir() + "/interrupt.txt";
    std::unique_ptr<xtest::Program> p;

    // Starts ormend2 and waits for the end of its first drawing.
    void start(bool with_wm) {
        ASSERT_TRUE(x.ok()) << x.error();
        if (with_wm) {
            wm = std::make_unique<xtest::WindowManager>(x);
            ASSERT_TRUE(wm->ok()) << wm->error();
        }
        p = std::make_unique<xtest::Program>(x, ORMEND2_EXE, std::vector<std::string>{"--platform=x11", "--pace=2", "--trace=" + trace});
        ASSERT_NE(p->window(), "") << p->no_window();
        ASSERT_TRUE(p->wait_caption(" s."));
    }

    // Runs command (xfix's) as soon as the second drawing has begun; with
    // "wait", returns then.
    void during_second_drawing(const std::vector<std::string>& command) {
        std::unique_ptr<xtest::Process> fix = p->when_caption("Piirret", command);
        ASSERT_EQ(p->xfix({"expose"}, {"0", "0", "640", "480"}).exit_code, 0);
        xtest::Output o = fix->wait(milliseconds(10000));
        ASSERT_EQ(o.exit_code, 0) << o.err;
    }

    // Waits until the server shows the picture and the drawing that made
    // it has ended, then asks the program to close.
    void expect_picture_then_close(const xtest::Picture& expected) {
        EXPECT_TRUE(xtest::wait_until([&] { return xtest::compare(p->pixels(), expected).empty(); },
                                      milliseconds(10000)))
            << xtest::compare(p->pixels(), expected);
        EXPECT_TRUE(p->wait_caption(" s."));
        ASSERT_EQ(p->xfix({"close"}).exit_code, 0);
    }

    std::string end_and_trace(int exit_code = 0) {
        xtest::Output o = p->end();
        EXPECT_EQ(o.exit_code, exit_code);
        EXPECT_EQ(o.err, "");
        return after_first_get(xtest::read_file(trace));
    }
};

TEST(Ormend2Interrupted, CloseDuringDrawingDestroysAfterTheDispatch) {
    Ormend2 o;
    ASSERT_NO_FATAL_FAILURE(o.start(false));
    ASSERT_NO_FATAL_FAILURE(o.during_second_drawing({"close"}));
    std::string t = o.end_and_trace();
    EXPECT_EQ(xtest::lines_with(t, {"GetMessage", "> WM_PAINT", "EndPaint", "> WM_CLOSE", "DestroyWindow",
                                    "> WM_DESTROY", "PostQuitMessage"}),
              "GetMessage(out, 0, 0, 0) = 1\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "          > WM_CLOSE(27, 0, 0)\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "DestroyWindow(27)\n"
              "  > WM_DESTROY(27, 0, 0)\n"
              "    PostQuitMessage(0)\n"
              "= 1\n"
              "GetMessage(out, 0, 0, 0) = 0\n");
}

TEST(Ormend2Interrupted, ExposureDuringDrawingMakesTheNextPaintBigAndItsAreaInvalid) {
    Ormend2 o;
    ASSERT_NO_FATAL_FAILURE(o.start(false));
    ASSERT_NO_FATAL_FAILURE(o.during_second_drawing({"expose", "100", "120", "50", "40"}));
    // the big paint ends the picture: the whole figure once more
    xtest::Picture figure = xtest::offscreen_picture(ORMEND2_EXE, "");
    o.expect_picture_then_close(figure);
    std::string t = o.end_and_trace();
    EXPECT_EQ(xtest::lines_with(t, {"> WM_PAINT", "BeginPaint", "EndPaint", "GetDC", "ReleaseDC"}),
              // stopped by the nested WM_PAINT, which leaves the exposed part invalid
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 29\n"
              "      > WM_PAINT(27, 0, 0)\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              // from the main loop: the exposed part validated, the figure drawn through GetDC
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 30\n"
              "    EndPaint(27, {30, 0, {100, 120, 150, 160}})\n"
              "    GetDC(27) = 31\n"
              "    ReleaseDC(27, 31) = 1\n");
}

TEST(Ormend2Interrupted, MinimiseDuringDrawingStopsItAndRestoreRedraws) {
    Ormend2 o;
    ASSERT_NO_FATAL_FAILURE(o.start(true));
    // once the drawing has begun, the minimise as a taskbar asks for it
    ASSERT_NO_FATAL_FAILURE(o.during_second_drawing({"wait"}));
    ASSERT_EQ(o.p->x({"xdotool", "windowminimize", o.p->window()}).exit_code, 0);
    EXPECT_TRUE(xtest::wait_until(
        [&] { return o.p->property("WM_STATE").find("Iconic") != std::string::npos; }, milliseconds(10000)))
        << "never minimised: " << o.p->property("WM_STATE");
    // read by the program before the restore (the two read together are the
    // case of the test below)
    ASSERT_EQ(o.p->xfix({"ping"}).exit_code, 0);
    // restored as from a taskbar; asked again while openbox may still be
    // busy with the minimise
    EXPECT_TRUE(xtest::wait_until(
        [&] {
            o.p->x({"xdotool", "windowactivate", o.p->window()});
            return o.p->x({"xwininfo", "-id", o.p->window()}).out.find("IsViewable") != std::string::npos;
        },
        milliseconds(10000)))
        << "never restored: " << o.p->property("WM_STATE");
    xtest::Picture figure = xtest::offscreen_picture(ORMEND2_EXE, "");
    o.expect_picture_then_close(figure);
    std::string t = o.end_and_trace();
    EXPECT_EQ(xtest::lines_with(t, {"> WM_SIZE", "> WM_PAINT", "BeginPaint", "EndPaint", "GetDC"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 29\n"
              "          > WM_SIZE(27, 1, 0x00000000)\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              // the restore leaves next_big_paint clear: an ordinary paint
              "      > WM_SIZE(27, 0, 0x01E00280)\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 30\n"
              "    EndPaint(27, {30, 0, {0, 0, 640, 480}})\n");
}

TEST(Ormend2Interrupted, AMinimiseAndARestoreReadTogetherLeaveTheWindowAsTheServerShowsIt) {
    // The window manager minimises and restores the window (and then the
    // other way round) while the program is stopped; it reads both at once,
    // and the property it reads then already has the last state.  The
    // program must end as the server shows the window: restored and
    // repainted in the first case, minimised in the second.
    Ormend2 o;
    ASSERT_NO_FATAL_FAILURE(o.start(true));
    const std::string w = o.p->window();
    auto state_is = [&](const char* state) {
        return xtest::wait_until([&] { return o.p->property("WM_STATE").find(state) != std::string::npos; },
                                 milliseconds(10000));
    };
    auto restore = [&] {
        return xtest::wait_until(
            [&] {
                o.p->x({"xdotool", "windowactivate", w});
                return o.p->x({"xwininfo", "-id", w}).out.find("IsViewable") != std::string::npos;
            },
            milliseconds(10000));
    };
    pid_t pid = o.p->process().pid();
    kill(pid, SIGSTOP);
    ASSERT_EQ(o.p->x({"xdotool", "windowminimize", w}).exit_code, 0);
    EXPECT_TRUE(state_is("Iconic"));
    EXPECT_TRUE(restore());
    kill(pid, SIGCONT);
    ASSERT_EQ(o.p->xfix({"ping"}).exit_code, 0);
    xtest::Picture figure = xtest::offscreen_picture(ORMEND2_EXE, "");
    ASSERT_EQ(o.p->xfix({"expose"}, {"0", "0", "640", "480"}).exit_code, 0);
    EXPECT_TRUE(xtest::wait_until([&] { return xtest::compare(o.p->pixels(), figure).empty(); },
                                  milliseconds(10000)))
        << "not repainted: the program holds its window minimised";

    kill(pid, SIGSTOP);
    EXPECT_TRUE(restore());
    ASSERT_EQ(o.p->x({"xdotool", "windowminimize", w}).exit_code, 0);
    EXPECT_TRUE(state_is("Iconic"));
    EXPECT_TRUE(restore());
    ASSERT_EQ(o.p->x({"xdotool", "windowminimize", w}).exit_code, 0);
    EXPECT_TRUE(state_is("Iconic"));
    kill(pid, SIGCONT);
    ASSERT_EQ(o.p->xfix({"ping"}).exit_code, 0);
    ASSERT_EQ(o.p->xfix({"close"}).exit_code, 0);
    std::string t = o.end_and_trace();
    std::string sizes = xtest::lines_with(t, {"> WM_SIZE"});
    // the last size the program was told is the minimised one
    EXPECT_EQ(sizes.substr(sizes.rfind("> WM_SIZE")), "> WM_SIZE(27, 1, 0x00000000)\n") << sizes;
}

TEST(Ormend2Interrupted, ResizeByTheUserGivesTheOffscreenPicture) {
    Ormend2 o;
    ASSERT_NO_FATAL_FAILURE(o.start(false));
    ASSERT_EQ(o.p->x({"xdotool", "windowsize", o.p->window(), "700", "500"}).exit_code, 0);
    // the class has no redraw styles: only the uncovered parts are painted
    xtest::Picture expected = xtest::offscreen_picture(ORMEND2_EXE, "resize 700 500\n");
    // The picture is whole before the repaint's drawing ends; the trace,
    // written out when the program waits, tells when it has.
    EXPECT_TRUE(xtest::wait_until(
        [&] { return xtest::read_file(o.trace).find("EndPaint(27, {29, 0, {0, 0, 700, 500}})") != std::string::npos; },
        milliseconds(10000)));
    o.expect_picture_then_close(expected);
    std::string t = o.end_and_trace();
    EXPECT_EQ(xtest::lines_with(t, {"> WM_SYSCOMMAND", "> WM_SIZE", "EndPaint"}),
              "  > WM_SYSCOMMAND(27, 0xF000, 0x01F402BC)\n"  // SC_SIZE
              "          > WM_SIZE(27, 0, 0x01F402BC)\n"
              "    EndPaint(27, {29, 0, {0, 0, 700, 500}})\n"
              "  > WM_SYSCOMMAND(27, 0xF060, 0x00000000)\n");  // SC_CLOSE
}

}  // namespace
