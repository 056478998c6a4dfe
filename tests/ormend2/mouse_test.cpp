// The mouse lines: a fan of lines from where the left button went down,
// drawn at once from the main loop and between two triangles of a drawing,
// never stored and never stopping the drawing.
#include <gtest/gtest.h>

#include "desktop.h"
#include "harness.h"
#include "ormend2_test.h"

namespace {

using o2::Pen;

class Ormend2Mouse : public o2::ProgramTest {};

constexpr int kFigure = 29524;

// Whether the picture has a black pixel in row y between x0 and x1.
bool black_in_row(const plat::Framebuffer& fb, int y, int x0, int x1) {
    for (int x = x0; x <= x1; ++x)
        if (fb.at(x, y) == plat::kBlack) return true;
    return false;
}

// Whether columns x0 and right of it are white in every row.
bool white_from_column(const plat::Framebuffer& fb, int x0) {
    for (int y = 0; y < fb.height; ++y)
        for (int x = x0; x < fb.width; ++x)
            if (fb.at(x, y) != plat::kWhite) return false;
    return true;
}

TEST_F(Ormend2Mouse, FanFromTheAnchorWhileThePenIsDown) {
    harness::Run r = harness::run(
        "mouse-move 100 100\n"  // pen up: nothing
        "mouse-down 10 10\n"
        "mouse-move 600 50\n"
        "mouse-move 600 300\n"  // from the same anchor
        "mouse-down 20 30\n"    // a second down moves the anchor
        "mouse-move 620 60\n"
        "mouse-up 620 60\n"
        "mouse-move 630 70\n");  // pen up again: nothing
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(harness::filter(o2::after(r.trace, "GetMessage("),
                              {"WM_MOUSEMOVE", "WM_LBUTTONDOWN", "WM_LBUTTONUP", "GetDC", "MoveTo", "LineTo",
                               "ReleaseDC"}),
              "  > WM_MOUSEMOVE(27, 0x0000, 0x00640064)\n"
              "  < 0\n"
              "  > WM_LBUTTONDOWN(27, 0x0001, 0x000A000A)\n"
              "  < 0\n"
              "  > WM_MOUSEMOVE(27, 0x0001, 0x00320258)\n"
              "    GetDC(27) = 29\n"
              "    MoveTo(29, 10, 10) = {0, 0}\n"
              "    LineTo(29, 600, 50) = 1\n"
              "    ReleaseDC(27, 29) = 1\n"
              "  < 0\n"
              "  > WM_MOUSEMOVE(27, 0x0001, 0x012C0258)\n"
              "    GetDC(27) = 30\n"
              "    MoveTo(30, 10, 10) = {0, 0}\n"
              "    LineTo(30, 600, 300) = 1\n"
              "    ReleaseDC(27, 30) = 1\n"
              "  < 0\n"
              "  > WM_LBUTTONDOWN(27, 0x0001, 0x001E0014)\n"
              "  < 0\n"
              "  > WM_MOUSEMOVE(27, 0x0001, 0x003C026C)\n"
              "    GetDC(27) = 31\n"
              "    MoveTo(31, 20, 30) = {0, 0}\n"
              "    LineTo(31, 620, 60) = 1\n"
              "    ReleaseDC(27, 31) = 1\n"
              "  < 0\n"
              "  > WM_LBUTTONUP(27, 0x0000, 0x003C026C)\n"
              "  < 0\n"
              "  > WM_MOUSEMOVE(27, 0x0000, 0x00460276)\n"
              "  < 0\n");

    const plat::Framebuffer* fb = plat::last_picture();
    ASSERT_NE(fb, nullptr);
    EXPECT_TRUE(black_in_row(*fb, 48, 560, 600));   // (10,10)-(600,50), right of the figure
    EXPECT_TRUE(black_in_row(*fb, 295, 580, 600));  // (10,10)-(600,300)
    EXPECT_TRUE(black_in_row(*fb, 59, 600, 620));   // (20,30)-(620,60)
    EXPECT_TRUE(white_from_column(*fb, 621));       // the move after the up drew nothing
}

TEST_F(Ormend2Mouse, LinesDuringADrawingComeBetweenTrianglesAndItGoesOn) {
    harness::Run r = harness::run(
        "at PeekMessage 100: mouse-down 600 10\n"
        "at PeekMessage 200: mouse-move 620 400\n"
        "at PeekMessage 300: mouse-up 620 400\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // Each dispatch costs one more poll; the move came before the 199th triangle.
    std::vector<Pen> pen = o2::pen_calls(r.trace);
    ASSERT_EQ(pen.size(), 4u * kFigure + 2);
    int dc = pen[0].hdc;
    const size_t at = 4 * 198;
    EXPECT_EQ(pen[at].op, 'M');
    EXPECT_NE(pen[at].hdc, dc);
    EXPECT_EQ(pen[at], (Pen{'M', pen[at].hdc, 600, 10}));
    EXPECT_EQ(pen[at + 1], (Pen{'L', pen[at].hdc, 620, 400}));
    pen.erase(pen.begin() + at, pen.begin() + at + 2);
    EXPECT_TRUE(o2::whole_outlines(pen));
    for (const Pen& p : pen) ASSERT_EQ(p.hdc, dc);

    EXPECT_EQ(o2::count_calls(r.trace, "PeekMessage"), kFigure + 3);
    EXPECT_EQ(o2::count_calls(r.trace, "BeginPaint"), 1);  // the drawing was not stopped
    const plat::Framebuffer* fb = plat::last_picture();
    ASSERT_NE(fb, nullptr);
    EXPECT_TRUE(black_in_row(*fb, 205, 600, 620));
}

TEST_F(Ormend2Mouse, RepaintClearsTheLines) {
    harness::Run r = harness::run(
        "mouse-down 10 10\n"
        "mouse-move 600 50\n"
        "invalidate\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(o2::count_calls(r.trace, "LineTo"), 2 * 3 * kFigure + 1);
    const plat::Framebuffer* fb = plat::last_picture();
    ASSERT_NE(fb, nullptr);
    EXPECT_TRUE(white_from_column(*fb, 531));
}

}  // namespace
