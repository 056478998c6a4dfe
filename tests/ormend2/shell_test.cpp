// The shell's state machine: what a repaint, a close, a minimise, a resize
// or a failed paint does while the figure is drawn and while the program is
// idle.  Requests are placed by the poll they arrive at ("at PeekMessage N")
// and the trace, filtered to the paint and window operations, is compared.
// The first drawing runs inside UpdateWindow and polls 29524 times.
#include <gtest/gtest.h>

#include "desktop.h"
#include "harness.h"
#include "ormend2_test.h"

namespace {

class Ormend2Shell : public o2::ProgramTest {};
class Ormend2Startup : public o2::ProgramTest {};

constexpr int kFigure = 29524;

TEST_F(Ormend2Shell, RepaintDuringOrdinaryPaintMakesNextPaintBig) {
    harness::Run r = harness::run("at PeekMessage 100: invalidate\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(r.trace, {"WM_PAINT", "BeginPaint", "EndPaint", "GetDC", "ReleaseDC"}),
              // the first paint, ordinary, stopped by a nested WM_PAINT that it leaves invalid
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 28\n"
              "      > WM_PAINT(27, 0, 0)\n"
              "      < 0\n"
              "    EndPaint(27, {28, 0, {0, 0, 640, 480}})\n"
              "  < 0\n"
              // from the main loop: validated first, then drawn through GetDC
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 29\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "    GetDC(27) = 30\n"
              "    ReleaseDC(27, 30) = 1\n"
              "  < 0\n");
    EXPECT_EQ(o2::count_calls(r.trace, "MoveTo"), 99 + kFigure);
}

TEST_F(Ormend2Shell, InterruptedBigPaintKeepsNextBigPaint) {
    harness::Run r = harness::run(
        "at PeekMessage 100: invalidate\n"
        "at PeekMessage 200: invalidate\n"  // inside the first big paint
        "invalidate\n");                    // idle after the second one
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(r.trace, {"WM_PAINT", "BeginPaint", "EndPaint", "GetDC", "ReleaseDC"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 28\n"
              "      > WM_PAINT(27, 0, 0)\n"
              "      < 0\n"
              "    EndPaint(27, {28, 0, {0, 0, 640, 480}})\n"
              "  < 0\n"
              // big, stopped: next_big_paint stays set
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 29\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "    GetDC(27) = 30\n"
              "      > WM_PAINT(27, 0, 0)\n"
              "      < 0\n"
              "    ReleaseDC(27, 30) = 1\n"
              "  < 0\n"
              // big again, to its end: next_big_paint cleared
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 31\n"
              "    EndPaint(27, {31, 0, {0, 0, 640, 480}})\n"
              "    GetDC(27) = 32\n"
              "    ReleaseDC(27, 32) = 1\n"
              "  < 0\n"
              // so the next is ordinary
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 33\n"
              "    EndPaint(27, {33, 0, {0, 0, 640, 480}})\n"
              "  < 0\n");
    EXPECT_EQ(o2::count_calls(r.trace, "MoveTo"), 99 + 99 + kFigure + kFigure);
}

TEST_F(Ormend2Shell, CloseDuringDrawingDestroysAfterTheDispatch) {
    harness::Run r = harness::run(
        "invalidate\n"                     // a second drawing, from the main loop
        "at PeekMessage 30000: close\n");  // the 476th triangle of it
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(o2::after(r.trace, "GetMessage("),
                              {"GetMessage", "WM_PAINT", "EndPaint", "WM_CLOSE", "DestroyWindow", "WM_DESTROY",
                               "PostQuitMessage"}),
              "GetMessage(out, 0, 0, 0)\n"  // the script's line runs while it waits
              "= 1\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "          > WM_CLOSE(27, 0, 0)\n"
              "          < 0\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "  < 0\n"
              "DestroyWindow(27)\n"
              "  > WM_DESTROY(27, 0, 0)\n"
              "    PostQuitMessage(0)\n"
              "  < 0\n"
              "= 1\n"
              "GetMessage(out, 0, 0, 0) = 0\n");
    EXPECT_EQ(o2::count_calls(r.trace, "MoveTo"), kFigure + 475);
}

// Keys reach the drawing's inner loop as the mouse does: Alt+F4 there is
// dispatched at the nested level, its SC_CLOSE too, and the close ends
// the drawing and then the program with 0 by its own path.
TEST_F(Ormend2Shell, AltF4DuringDrawingClosesAtTheNestedLevelAndDestroysAfterIt) {
    harness::Run r = harness::run(
        "invalidate\n"
        "at PeekMessage 30000: key alt+f4\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(o2::after(r.trace, "GetMessage("),
                              {"WM_PAINT", "WM_SYSKEYDOWN", "WM_SYSCOMMAND", "WM_CLOSE", "EndPaint", "DestroyWindow",
                               "WM_DESTROY"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "      > WM_SYSKEYDOWN(27, 0x0012, 0x20380001)\n"
              "      < 0\n"
              "      > WM_SYSKEYDOWN(27, 0x0073, 0x203E0001)\n"
              "      < 0\n"
              "      > WM_SYSCOMMAND(27, 0xF060, 0x00000000)\n"
              "          > WM_CLOSE(27, 0, 0)\n"
              "          < 0\n"
              "      < 0\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "  < 0\n"
              "DestroyWindow(27)\n"
              "  > WM_DESTROY(27, 0, 0)\n"
              "  < 0\n"
              "= 1\n");
}

TEST_F(Ormend2Shell, CloseDuringFirstDrawingWaitsForTheMainLoop) {
    harness::Run r = harness::run(
        "at PeekMessage 100: close\n"
        "mouse-move 5 5\n");  // the main loop's first message
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(harness::filter(r.trace, {"UpdateWindow", "GetMessage", "WM_CLOSE", "WM_MOUSEMOVE", "DestroyWindow",
                                        "WM_DESTROY", "PostQuitMessage"}),
              "UpdateWindow(27)\n"
              "          > WM_CLOSE(27, 0, 0)\n"
              "          < 0\n"
              "GetMessage(out, 0, 0, 0)\n"  // the script's line runs while it waits
              "= 1\n"
              "  > WM_MOUSEMOVE(27, 0x0000, 0x00050005)\n"
              "  < 0\n"
              "DestroyWindow(27)\n"
              "  > WM_DESTROY(27, 0, 0)\n"
              "    PostQuitMessage(0)\n"
              "  < 0\n"
              "= 1\n"
              "GetMessage(out, 0, 0, 0) = 0\n");
}

TEST_F(Ormend2Shell, CloseWhileIdlePostsQuit) {
    harness::Run r = harness::run("close\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(r.trace, {"GetMessage", "WM_CLOSE", "DestroyWindow", "WM_DESTROY", "PostQuitMessage"}),
              "GetMessage(out, 0, 0, 0)\n"  // the script's line runs while it waits
              "= 1\n"
              "      > WM_CLOSE(27, 0, 0)\n"
              "        PostQuitMessage(0)\n"
              "      < 0\n"
              "GetMessage(out, 0, 0, 0) = 0\n");
}

TEST_F(Ormend2Shell, MinimiseDuringDrawingStopsItAndRestoreRedraws) {
    harness::Run r = harness::run(
        "at PeekMessage 100: minimize\n"
        "restore\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(o2::after(r.trace, "UpdateWindow("),
                              {"WM_SIZE", "WM_PAINT", "BeginPaint", "EndPaint", "GetDC"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 28\n"
              "          > WM_SIZE(27, 1, 0x00000000)\n"
              "          < 0\n"
              "    EndPaint(27, {28, 0, {0, 0, 640, 480}})\n"
              "  < 0\n"
              // the restore leaves next_big_paint clear: an ordinary paint
              "      > WM_SIZE(27, 0, 0x01E00280)\n"
              "      < 0\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 29\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "  < 0\n");
    EXPECT_EQ(o2::count_calls(r.trace, "MoveTo"), 99 + kFigure);
}

TEST_F(Ormend2Shell, MinimiseWhileIdleChangesNothingVisible) {
    harness::Run r = harness::run(
        "minimize\n"
        "restore\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // the Stop that the minimise left is cleared by the next paint, which draws it all
    EXPECT_EQ(harness::filter(o2::after(r.trace, "GetMessage("),
                              {"WM_SIZE", "WM_PAINT", "BeginPaint", "EndPaint", "GetDC"}),
              "      > WM_SIZE(27, 1, 0x00000000)\n"
              "      < 0\n"
              "      > WM_SIZE(27, 0, 0x01E00280)\n"
              "      < 0\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 29\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "  < 0\n");
    EXPECT_EQ(o2::count_calls(r.trace, "MoveTo"), 2 * kFigure);
}

TEST_F(Ormend2Shell, ResizeDuringDrawingLetsItGoOn) {
    harness::Run r = harness::run("at PeekMessage 100: resize 600 400\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(o2::after(r.trace, "UpdateWindow("), {"WM_SIZE", "WM_PAINT", "EndPaint"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "              > WM_SIZE(27, 0, 0x01900258)\n"
              "              < 0\n"
              "    EndPaint(27, {28, 0, {0, 0, 640, 480}})\n"
              "  < 0\n");
    EXPECT_EQ(o2::count_calls(r.trace, "MoveTo"), kFigure);
    // after the dispatch CheckMessage read on and found the queue empty
    EXPECT_EQ(o2::count_calls(r.trace, "PeekMessage"), kFigure + 1);
}

TEST_F(Ormend2Shell, FailedGetDCInBigPaintDrawsNothingAndStaysBig) {
    harness::Run r = harness::run(
        "at PeekMessage 100: invalidate\n"
        "at BeginPaint 2: fail GetDC\n"  // the big paint's GetDC
        "invalidate\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(o2::after(r.trace, "GetMessage("),
                              {"WM_PAINT", "BeginPaint", "EndPaint", "GetDC", "ReleaseDC", "SetWindowText"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 29\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "    GetDC(27) = 0\n"
              "  < 0\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 30\n"
              "    EndPaint(27, {30, 0, {0, 0, 640, 480}})\n"
              "    GetDC(27) = 31\n"
              "    SetWindowText(27, \"vessik: Piirret\\xe4\\xe4n...\")\n"
              "    SetWindowText(27, \"vessik: 0.00 s.\")\n"
              "    ReleaseDC(27, 31) = 1\n"
              "  < 0\n");
}

TEST_F(Ormend2Shell, FailedBeginPaintDrawsNothingAndKeepsTheFlags) {
    harness::Run r = harness::run(
        "at PeekMessage 100: invalidate\n"
        "at BeginPaint 2: fail BeginPaint\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // the region stays invalid, so WM_PAINT comes again, still a big paint
    EXPECT_EQ(harness::filter(o2::after(r.trace, "GetMessage("),
                              {"WM_PAINT", "BeginPaint", "EndPaint", "GetDC", "ReleaseDC", "SetWindowText"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"  // the fault is asked for in the call
              "    = 0\n"
              "  < 0\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "    BeginPaint(27, out)\n"
              "    = 29\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "    GetDC(27) = 30\n"
              "    SetWindowText(27, \"vessik: Piirret\\xe4\\xe4n...\")\n"
              "    SetWindowText(27, \"vessik: 0.00 s.\")\n"
              "    ReleaseDC(27, 30) = 1\n"
              "  < 0\n");
}

TEST_F(Ormend2Startup, RegistersCreatesShowsAndPaints) {
    harness::Run r = harness::run("");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(r.trace, {"LoadIcon", "LoadCursor", "GetStockObject", "RegisterClass", "CreateWindow",
                                        "ShowWindow", "UpdateWindow"}),
              "LoadIcon(0, 32512) = 16\n"
              "LoadCursor(0, 32512) = 21\n"
              "GetStockObject(0) = 1\n"
              "RegisterClass({0x0000, MainWndProcS, 0, 0, 26, 16, 21, 1, NULL, \"OrmendWMClass\"}) = 49152\n"
              "CreateWindow(\"OrmendWMClass\", \"vessik\", 0x00CF0000, -32768, -32768, -32768, -32768, 0, 0, 26, NULL)\n"
              "= 27\n"
              "ShowWindow(27, 1)\n"
              "= 0\n"
              "UpdateWindow(27)\n");
}

// A failure at the start ends WinMain with 0 before the next step.
struct StartFailure {
    const char* op;
    const char* not_called;
};

class Ormend2StartupFailure : public o2::ProgramTest, public testing::WithParamInterface<StartFailure> {};

TEST_P(Ormend2StartupFailure, ReturnsZero) {
    harness::Run r = harness::run(std::string("at start: fail ") + GetParam().op + "\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(o2::count_calls(r.trace, GetParam().op), 1);
    EXPECT_EQ(o2::count_calls(r.trace, GetParam().not_called), 0);
    EXPECT_EQ(o2::count_calls(r.trace, "GetMessage"), 0);
}

INSTANTIATE_TEST_SUITE_P(Ops, Ormend2StartupFailure,
                         testing::Values(StartFailure{"RegisterClass", "CreateWindow"},
                                         StartFailure{"CreateWindow", "ShowWindow"}),
                         [](const auto& info) { return std::string(info.param.op); });

// A paint that can never be validated does not hold the script up: its
// lines still run, and the close request after them still ends the program.
TEST_F(Ormend2Shell, APaintThatIsNeverValidatedStillLetsTheScriptRunToItsClose) {
    harness::Run r = harness::run("at start: fail BeginPaint 4294967295\nmouse-move 3 4\nmouse-move 5 6\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("WM_PAINT again and again without validating it"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("never ran"), std::string::npos) << r.err;
    // both moves, then the close request, then the quit message
    std::string seen = harness::filter(r.trace, {"WM_MOUSEMOVE", "WM_SYSCOMMAND", "PostQuitMessage"});
    size_t moves = seen.find("> WM_MOUSEMOVE("), second = seen.find("> WM_MOUSEMOVE(", moves + 1);
    size_t close = seen.find("> WM_SYSCOMMAND("), quit = seen.find("PostQuitMessage(0)");
    ASSERT_NE(quit, std::string::npos) << seen;
    EXPECT_LT(moves, second) << seen;
    EXPECT_LT(second, close) << seen;
    EXPECT_LT(close, quit) << seen;
}

}  // namespace
