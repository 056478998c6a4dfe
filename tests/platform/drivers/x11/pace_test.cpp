// ormend2 with a pace on a real display: the drawing lasts long enough to
// be watched and interrupted by hand, its picture grows on the screen as it
// goes, the caption's stopwatch shows its real time, and a close or a
// minimise in the middle does what it does without a pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "program.h"

namespace {

using std::chrono::steady_clock;
using xtest::milliseconds;

struct Paced {
    xtest::XServer x;
    std::unique_ptr<xtest::WindowManager> wm;
    std::string trace = xtest::temp_dir() + "/paced.txt";
    std::unique_ptr<xtest::Program> p;

    // Starts ormend2 with that pace, traced unless told not to (a trace
    // costs time of its own, which the stopwatch would count).
    void start(int pace_us, bool with_wm = false, bool traced = true) {
        ASSERT_TRUE(x.ok()) << x.error();
        if (with_wm) {
            wm = std::make_unique<xtest::WindowManager>(x);
            ASSERT_TRUE(wm->ok()) << wm->error();
        }
        std::vector<std::string> args = {"--platform=x11", "--pace=" + std::to_string(pace_us)};
        if (traced) args.push_back("--trace=" + trace);
        p = std::make_unique<xtest::Program>(x, ORMEND2_EXE, args);
        ASSERT_NE(p->window(), "") << p->no_window();
    }

    std::string caption() { return p->property("_NET_WM_NAME"); }
};

// The figure as the offscreen desktop draws it, once per test process.
const xtest::Picture& figure() {
    static xtest::Picture f = xtest::offscreen_picture(ORMEND2_EXE, "");
    return f;
}

// The whole seconds of a caption "vessik: N.00 s.", or -1.
int caption_seconds(const std::string& c) {
    size_t at = c.find("vessik: ");
    if (at == std::string::npos || c.find(".00 s.", at) == std::string::npos) return -1;
    return std::atoi(c.c_str() + at + 8);
}

TEST(Ormend2Paced, TheFigureGrowsOnTheScreenAndTheCaptionTellsItsTime) {
    Paced o;
    const auto started = steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(o.start(30, false, false));  // 88572 lines: about 2.7 s
    // Some of the figure on the screen, and the drawing still going on.
    xtest::Picture part;
    EXPECT_TRUE(xtest::wait_until(
        [&] {
            part = o.p->pixels();
            return part.ok() && xtest::count_not_white(part) > 1000;
        },
        milliseconds(10000)));
    ASSERT_TRUE(part.ok()) << part.error;
    EXPECT_NE(o.caption().find("Piirret"), std::string::npos) << o.caption();
    EXPECT_LT(xtest::count_not_white(part), xtest::count_not_white(figure()));
    // Later, more of it; at the end, all of it, and the seconds it took.
    ASSERT_TRUE(o.p->wait_for_change(part, milliseconds(3000)));
    ASSERT_TRUE(o.p->wait_caption(" s.", milliseconds(10000)));
    const auto elapsed = std::chrono::duration_cast<milliseconds>(steady_clock::now() - started).count();
    EXPECT_TRUE(xtest::wait_until([&] { return xtest::compare(o.p->pixels(), figure()).empty(); },
                                  milliseconds(5000)))
        << xtest::compare(o.p->pixels(), figure());
    // The pace is a floor; a loaded machine may take longer, never longer
    // than the test saw.
    const std::string c = o.caption();
    EXPECT_GE(caption_seconds(c), 2) << c;
    EXPECT_LE(caption_seconds(c), elapsed / 1000 + 1) << c << " after " << elapsed << " ms";
    ASSERT_EQ(o.p->xfix({"close"}).exit_code, 0);
    EXPECT_EQ(o.p->end().exit_code, 0);
}

TEST(Ormend2Paced, UnpacedTheCaptionSaysNoTimeAtAll) {
    Paced o;
    ASSERT_NO_FATAL_FAILURE(o.start(0, false, false));
    ASSERT_TRUE(o.p->wait_caption(" s."));
    const std::string c = o.caption();
    // Under a second, so no boundary of the clock or one.
    EXPECT_TRUE(c.find("vessik: 0.00 s.") != std::string::npos || c.find("vessik: 1.00 s.") != std::string::npos)
        << c;
    ASSERT_EQ(o.p->xfix({"close"}).exit_code, 0);
    EXPECT_EQ(o.p->end().exit_code, 0);
}

TEST(Ormend2Paced, CloseInTheMiddleEndsItAtOnce) {
    Paced o;
    ASSERT_NO_FATAL_FAILURE(o.start(30));
    ASSERT_TRUE(o.p->wait_caption(" s.", milliseconds(10000)));
    // The second drawing, from the main loop: closed while it draws.
    ASSERT_EQ(o.p->xfix({"expose"}, {"0", "0", "640", "480"}).exit_code, 0);
    ASSERT_TRUE(o.p->wait_caption("Piirret"));
    ASSERT_EQ(o.p->xfix({"close"}).exit_code, 0);
    xtest::Output end = o.p->end(milliseconds(15000));
    EXPECT_EQ(end.exit_code, 0) << end.err;
    std::string t = xtest::read_file(o.trace);
    t = t.substr(t.find("GetMessage("));
    t = t.substr(t.rfind('\n', t.find("> WM_PAINT")) + 1);
    // At once: not a line of the figure after the close.
    size_t close = t.find("> WM_CLOSE"), end_paint = t.find("EndPaint(", close);
    ASSERT_NE(end_paint, std::string::npos) << t.substr(0, 2000);
    EXPECT_EQ(t.substr(close, end_paint - close).find("LineTo("), std::string::npos)
        << t.substr(close, std::min<size_t>(end_paint - close, 2000));
    EXPECT_EQ(xtest::lines_with(t, {"> WM_PAINT", "EndPaint", "> WM_CLOSE", "DestroyWindow", "> WM_DESTROY",
                                    "PostQuitMessage", "GetMessage"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "          > WM_CLOSE(27, 0, 0)\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "DestroyWindow(27)\n"
              "  > WM_DESTROY(27, 0, 0)\n"
              "    PostQuitMessage(0)\n"
              "= 1\n"
              "GetMessage(out, 0, 0, 0) = 0\n");
}

TEST(Ormend2Paced, MinimiseInTheMiddleStopsItAndRestoreDrawsItAll) {
    Paced o;
    ASSERT_NO_FATAL_FAILURE(o.start(10, true));  // about 0.9 s a drawing
    ASSERT_TRUE(o.p->wait_caption(" s.", milliseconds(10000)));
    // asked as soon as the second drawing has begun
    std::unique_ptr<xtest::Process> iconify = o.p->when_caption("Piirret", {"iconify"});
    ASSERT_EQ(o.p->xfix({"expose"}, {"0", "0", "640", "480"}).exit_code, 0);
    xtest::Output asked = iconify->wait(milliseconds(10000));
    ASSERT_EQ(asked.exit_code, 0) << asked.err;
    EXPECT_TRUE(xtest::wait_until(
        [&] { return o.p->property("WM_STATE").find("Iconic") != std::string::npos; }, milliseconds(10000)));
    ASSERT_TRUE(o.p->wait_caption(" s."));  // stopped: the time of the unfinished drawing
    ASSERT_EQ(o.p->x({"xdotool", "windowactivate", o.p->window()}).exit_code, 0);
    EXPECT_TRUE(xtest::wait_until([&] { return xtest::compare(o.p->pixels(), figure()).empty(); },
                                  milliseconds(10000)))
        << xtest::compare(o.p->pixels(), figure());
    ASSERT_EQ(o.p->xfix({"close"}).exit_code, 0);
    EXPECT_EQ(o.p->end().exit_code, 0);
    std::string t = xtest::read_file(o.trace);
    t = t.substr(t.find("GetMessage("));
    // Stopped by the minimise inside the second drawing, then a whole one after the restore.
    EXPECT_EQ(xtest::lines_with(t, {"> WM_SIZE", "> WM_PAINT", "EndPaint"}),
              "  > WM_PAINT(27, 0, 0)\n"
              "          > WM_SIZE(27, 1, 0x00000000)\n"
              "    EndPaint(27, {29, 0, {0, 0, 640, 480}})\n"
              "      > WM_SIZE(27, 0, 0x01E00280)\n"
              "  > WM_PAINT(27, 0, 0)\n"
              "    EndPaint(27, {30, 0, {0, 0, 640, 480}})\n");
}

}  // namespace
