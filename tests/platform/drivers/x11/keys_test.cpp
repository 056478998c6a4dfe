// The keyboard and the other buttons under a real server, through XTEST:
// each reaches the program as the original's message with its values, and
// Alt+F4 closes a window that no window manager frames.
#include <gtest/gtest.h>

#include "program.h"

namespace {

TEST(X11Keys, KeysAndTheRightAndMiddleButtonsArriveWithTheOriginalsValues) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/keys.txt";
    xtest::Program p(x, TAVIK_EXE, {"--platform=x11", "--trace=" + trace});
    const std::string w = p.window();
    ASSERT_NE(w, "") << p.no_window();
    // The pointer in the window gives it the keyboard: no window manager sets a focus.
    ASSERT_EQ(p.x({"xdotool", "mousemove", "--window", w, "20", "30"}).exit_code, 0);
    ASSERT_EQ(p.x({"xdotool", "key", "shift+a", "Left", "click", "3"}).exit_code, 0);
    ASSERT_EQ(p.x({"xdotool", "keydown", "ctrl", "click", "2", "keyup", "ctrl"}).exit_code, 0);
    ASSERT_EQ(p.xfix({"ping"}).exit_code, 0);  // all of it is read
    ASSERT_EQ(p.x({"xdotool", "key", "alt+F4"}).exit_code, 0);
    xtest::Output o = p.end();
    EXPECT_EQ(o.exit_code, 0) << o.err;
    // As they arrived (xdotool lets Shift go before the A), each dispatched from the main loop.
    EXPECT_EQ(xtest::lines_with(xtest::read_file(trace), {"> WM_KEY", "> WM_CHAR", "> WM_SYS", "> WM_RBUTTON",
                                                          "> WM_MBUTTON", "> WM_CLOSE", "> WM_DESTROY"}),
              "  > WM_KEYDOWN(27, 0x0010, 0x002A0001)\n"  // Shift
              "  > WM_KEYDOWN(27, 0x0041, 0x001E0001)\n"  // A, typed as a capital
              "  > WM_CHAR(27, 0x0041, 0x001E0001)\n"
              "  > WM_KEYUP(27, 0x0010, 0xC02A0001)\n"
              "  > WM_KEYUP(27, 0x0041, 0xC01E0001)\n"
              "  > WM_KEYDOWN(27, 0x0025, 0x014B0001)\n"  // an extended key
              "  > WM_KEYUP(27, 0x0025, 0xC14B0001)\n"
              "  > WM_RBUTTONDOWN(27, 0x0002, 0x001E0014)\n"
              "  > WM_RBUTTONUP(27, 0x0000, 0x001E0014)\n"
              "  > WM_KEYDOWN(27, 0x0011, 0x001D0001)\n"
              "  > WM_MBUTTONDOWN(27, 0x0018, 0x001E0014)\n"  // Control held
              "  > WM_MBUTTONUP(27, 0x0008, 0x001E0014)\n"
              "  > WM_KEYUP(27, 0x0011, 0xC01D0001)\n"
              "  > WM_SYSKEYDOWN(27, 0x0012, 0x20380001)\n"
              "  > WM_SYSKEYDOWN(27, 0x0073, 0x203E0001)\n"
              "  > WM_SYSCOMMAND(27, 0xF060, 0x00000000)\n"
              "      > WM_CLOSE(27, 0, 0)\n"
              "          > WM_DESTROY(27, 0, 0)\n");
}

// During ormend2's drawing, Alt+F4 is taken by the inner loop like the
// mouse, stops the drawing, and the program ends with 0 by its own path.
TEST(X11Keys, AltF4DuringADrawingEndsOrmend2WithZero) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/drawing.txt";
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=200", "--trace=" + trace});
    const std::string w = p.window();
    ASSERT_NE(w, "") << p.no_window();
    ASSERT_TRUE(p.wait_caption("Piirret")) << "no drawing under way";
    ASSERT_EQ(p.x({"xdotool", "mousemove", "--window", w, "20", "30", "key", "alt+F4"}).exit_code, 0);
    xtest::Output o = p.end();
    EXPECT_EQ(o.exit_code, 0) << o.err;
    std::string close = xtest::lines_with(xtest::read_file(trace), {"> WM_SYSCOMMAND", "> WM_CLOSE", "DestroyWindow"});
    EXPECT_NE(close.find("      > WM_SYSCOMMAND(27, 0xF060"), std::string::npos) << "dispatched at the nested level: "
                                                                                  << close;
    EXPECT_NE(close.find("\nDestroyWindow(27)"), std::string::npos) << "by the main loop, afterwards: " << close;
}

}  // namespace
