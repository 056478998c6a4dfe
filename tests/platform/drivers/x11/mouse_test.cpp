// The rubber-line fan under a real pointer: the mouse is not captured, so
// a release outside the window never reaches ormend2, motion outside is
// not delivered, and a move over the window with the button up still
// draws a line from the anchor; moves that reach the program together are
// one move, to the last point.  The picture must be the one that the same
// lines give offscreen.  A _NET_WM_PING answered tells that the program has
// read everything sent before it.
#include <gtest/gtest.h>
#include <signal.h>

#include "program.h"

namespace {

TEST(Ormend2Mouse, AReleaseOutsideTheWindowLeavesThePenDown) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/mouse.txt", shot = xtest::temp_dir() + "/mouse.png";
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--trace=" + trace, "--screenshot=" + shot});
    const std::string w = p.window();
    ASSERT_NE(w, "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    xtest::Picture figure = p.stable_pixels();

    // press at (100, 100), drag to (200, 300): the first line of the fan
    ASSERT_EQ(p.x({"xdotool", "mousemove", "--window", w, "100", "100", "mousedown", "1", "mousemove", "--window", w,
                   "200", "300"})
                  .exit_code,
              0);
    // on a failure the run goes on, so that the trace says what arrived
    EXPECT_TRUE(p.wait_for_change(figure)) << "no first line";
    xtest::Picture one_line = p.stable_pixels();
    // out over the root (the screen is 1280 by 1024), released there, and
    // back over the window with the button up
    ASSERT_EQ(p.x({"xdotool", "mousemove", "1100", "900", "mouseup", "1"}).exit_code, 0);
    ASSERT_EQ(p.x({"xdotool", "mousemove", "--window", w, "300", "50"}).exit_code, 0);
    EXPECT_TRUE(p.wait_for_change(one_line)) << "no second line: the release reached the program";
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    xtest::Output o = p.end();
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.err, "");

    // no release and no motion outside reached it; the last move, with
    // the button up, drew from the anchor all the same
    EXPECT_EQ(xtest::messages(xtest::read_file(trace), {"WM_LBUTTONDOWN", "WM_MOUSEMOVE", "WM_LBUTTONUP"}),
              "  > WM_MOUSEMOVE(27, 0x0000, 0x00640064)\n"
              "  < 0\n"
              "  > WM_LBUTTONDOWN(27, 0x0001, 0x00640064)\n"
              "  < 0\n"
              "  > WM_MOUSEMOVE(27, 0x0001, 0x012C00C8)\n"
              "    GetDC(27) = 29\n"
              "    MoveTo(29, 100, 100) = {0, 0}\n"
              "    LineTo(29, 200, 300) = 1\n"
              "    ReleaseDC(27, 29) = 1\n"
              "  < 0\n"
              "  > WM_MOUSEMOVE(27, 0x0000, 0x0032012C)\n"
              "    GetDC(27) = 30\n"
              "    MoveTo(30, 100, 100) = {0, 0}\n"
              "    LineTo(30, 300, 50) = 1\n"
              "    ReleaseDC(27, 30) = 1\n"
              "  < 0\n");
    EXPECT_EQ(xtest::compare(xtest::read_png(shot),
                             xtest::offscreen_picture(ORMEND2_EXE, "mouse-down 100 100\n"
                                                                   "mouse-move 200 300\n"
                                                                   "mouse-move 300 50\n")),
              "");
}

TEST(Ormend2Mouse, MovesThatArriveTogetherAreMergedIntoTheLast) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/merged.txt", shot = xtest::temp_dir() + "/merged.png";
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--trace=" + trace, "--screenshot=" + shot});
    const std::string w = p.window();
    ASSERT_NE(w, "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    ASSERT_EQ(p.x({"xdotool", "mousemove", "--window", w, "100", "100", "mousedown", "1"}).exit_code, 0);
    ASSERT_EQ(p.xfix({"ping"}).exit_code, 0);  // the press is read
    // three moves wait in the socket of a stopped program, then come at once
    kill(p.process().pid(), SIGSTOP);
    xtest::Output moves = p.x({"xdotool", "mousemove", "--window", w, "200", "100", "mousemove", "--window", w, "300",
                               "200", "mousemove", "--window", w, "400", "300"});
    kill(p.process().pid(), SIGCONT);
    ASSERT_EQ(moves.exit_code, 0);
    ASSERT_EQ(p.xfix({"ping"}).exit_code, 0);
    ASSERT_EQ(p.x({"xdotool", "mouseup", "1"}).exit_code, 0);
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    EXPECT_EQ(p.end().exit_code, 0);
    // one move, to where the last one went, and one line
    EXPECT_EQ(xtest::messages(xtest::read_file(trace), {"WM_LBUTTONDOWN", "WM_MOUSEMOVE", "WM_LBUTTONUP"}),
              "  > WM_MOUSEMOVE(27, 0x0000, 0x00640064)\n"
              "  < 0\n"
              "  > WM_LBUTTONDOWN(27, 0x0001, 0x00640064)\n"
              "  < 0\n"
              "  > WM_MOUSEMOVE(27, 0x0001, 0x012C0190)\n"
              "    GetDC(27) = 29\n"
              "    MoveTo(29, 100, 100) = {0, 0}\n"
              "    LineTo(29, 400, 300) = 1\n"
              "    ReleaseDC(27, 29) = 1\n"
              "  < 0\n"
              "  > WM_LBUTTONUP(27, 0x0000, 0x012C0190)\n"
              "  < 0\n");
    EXPECT_EQ(xtest::compare(xtest::read_png(shot), xtest::offscreen_picture(ORMEND2_EXE, "mouse-down 100 100\n"
                                                                                         "mouse-move 400 300\n")),
              "");
}

}  // namespace
