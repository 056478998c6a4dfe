// The figure: its outlines and their order, the number of calls of a
// complete drawing, the recursion threshold, where a stopped drawing ends,
// the picture's extent, and the captions around a drawing.
#include <gtest/gtest.h>

#include "desktop.h"
#include "fake_clock.h"
#include "harness.h"
#include "ormend2_test.h"
#include "trace.h"
#include "windows.h"

void kolmio(HDC hdc, double x, double y, double h);
void MyDraw(HWND hWnd, HDC hDC);

namespace {

using o2::Pen;

class Ormend2Figure : public o2::ProgramTest {};

// The outline of one triangle as kolmio draws it, on context dc.
std::vector<Pen> outline(int dc, int x0, int y0, int x1, int y1, int x2, int y2) {
    return {{'M', dc, x0, y0}, {'L', dc, x1, y1}, {'L', dc, x2, y2}, {'L', dc, x0, y0}};
}

// Calls [4 i, 4 i + 4): the i-th outline.
std::vector<Pen> nth_outline(const std::vector<Pen>& v, size_t i) {
    return std::vector<Pen>(v.begin() + 4 * i, v.begin() + 4 * i + 4);
}

TEST_F(Ormend2Figure, CompleteDrawing) {
    harness::Run r = harness::run("");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    std::vector<Pen> pen = o2::pen_calls(r.trace);
    ASSERT_EQ(pen.size(), 4u * 29524);
    EXPECT_TRUE(o2::whole_outlines(pen));
    int dc = pen[0].hdc;
    EXPECT_EQ(nth_outline(pen, 0), outline(dc, 300, 400, 184, 200, 415, 200));
    EXPECT_EQ(nth_outline(pen, 1), outline(dc, 184, 400, 126, 300, 242, 300));
    // the tenth call: the first of the deepest level
    EXPECT_EQ(nth_outline(pen, 9), outline(dc, 69, 400, 69, 399, 69, 399));
    EXPECT_EQ(nth_outline(pen, 29523), outline(dc, 300, 0, 299, 0, 300, 0));

    EXPECT_EQ(o2::count_calls(r.trace, "MoveTo"), 29524);
    EXPECT_EQ(o2::count_calls(r.trace, "LineTo"), 88572);
    EXPECT_EQ(o2::count_calls(r.trace, "PeekMessage"), 29524);
    EXPECT_EQ(o2::g_check_calls, 29524);
}

TEST_F(Ormend2Figure, PictureExtent) {
    harness::Run r = harness::run("");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const plat::Framebuffer* fb = plat::last_picture();
    ASSERT_NE(fb, nullptr);
    ASSERT_EQ(fb->width, 640);
    ASSERT_EQ(fb->height, 480);

    int x0 = fb->width, y0 = fb->height, x1 = -1, y1 = -1;
    for (int y = 0; y < fb->height; ++y)
        for (int x = 0; x < fb->width; ++x) {
            uint32_t c = fb->at(x, y);
            ASSERT_TRUE(c == plat::kBlack || c == plat::kWhite) << x << "," << y;
            if (c != plat::kBlack) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    EXPECT_EQ(x0, 69);
    EXPECT_EQ(x1, 530);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 400);
    // the vertices where the figure touches its extent
    EXPECT_EQ(fb->at(69, 400), plat::kBlack);
    EXPECT_EQ(fb->at(530, 400), plat::kBlack);
    EXPECT_EQ(fb->at(300, 0), plat::kBlack);
}

// A stop at the N-th poll, and the calls of kolmio that then return at once.
struct StopAt {
    int poll;
    int unwinding;
};

class Ormend2StoppedDrawing : public o2::ProgramTest, public testing::WithParamInterface<StopAt> {};

// A minimise stops the drawing, and nothing is drawn after it.
TEST_P(Ormend2StoppedDrawing, EndsBetweenWholeOutlines) {
    const StopAt p = GetParam();
    harness::Run r = harness::run("at PeekMessage " + std::to_string(p.poll) + ": minimize\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    std::vector<Pen> pen = o2::pen_calls(r.trace);
    EXPECT_EQ(pen.size(), 4u * (p.poll - 1));
    EXPECT_TRUE(o2::whole_outlines(pen));
    EXPECT_EQ(o2::count_calls(r.trace, "PeekMessage"), p.poll);
    EXPECT_EQ(o2::g_check_calls - p.poll, p.unwinding);
    EXPECT_LE(p.unwinding, 18);
}

INSTANTIATE_TEST_SUITE_P(Polls, Ormend2StoppedDrawing,
                         testing::Values(StopAt{1, 0},      // the first triangle
                                         StopAt{2, 2},      // first of level 1
                                         StopAt{10, 18},    // first of the deepest level: the most
                                         StopAt{11, 17},    //
                                         StopAt{100, 12},   //
                                         StopAt{29524, 0}), // the last triangle
                         [](const auto& info) { return "Poll" + std::to_string(info.param.poll); });

TEST_F(Ormend2Figure, StopAtFirstCallStillSetsBothCaptions) {
    harness::Run r = harness::run("at PeekMessage 1: invalidate\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // the first drawing, up to the EndPaint of its paint
    std::string first = r.trace.substr(0, r.trace.find("EndPaint("));
    EXPECT_EQ(o2::count_calls(first, "MoveTo"), 0);
    EXPECT_EQ(o2::captions(first),
              (std::vector<std::string>{"\"vessik: Piirret\\xe4\\xe4n...\"", "\"vessik: 0.00 s.\""}));
}

// A window of a class that takes every message's default, painted, and a
// context for its whole client area.
struct Canvas {
    HWND hwnd;
    HDC hdc;
};

Canvas canvas() {
    plat::desktop_init();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = plat::program_instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "Canvas";
    EXPECT_NE(RegisterClass(&wc), 0);
    HWND hwnd = CreateWindow("Canvas", "canvas", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, 0, 0, plat::program_instance(), nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    HDC hdc = GetDC(hwnd);
    EXPECT_NE(hdc, 0);
    return {hwnd, hdc};
}

// kolmio called on its own, and the lower vertices of the outlines it drew.
struct Height {
    double x, y, h;
    std::vector<std::pair<int, int>> vertices;
};

TEST_F(Ormend2Figure, RecursionThreshold) {
    const Height cases[] = {
        {300, 400, 0.5, {{300, 400}, {299, 400}, {300, 400}, {300, 399}}},  // recurses: left, right, upper
        {300, 400, 0.4999999, {{300, 400}}},
        {300, 400, 0.390625, {{300, 400}}},
        {-10.5, 5.5, 0.4, {{-10, 5}}},  // truncated toward zero, not down
    };
    Canvas c = canvas();
    for (const Height& t : cases) {
        SCOPED_TRACE(t.h);
        std::string text;
        plat::trace::set_output(nullptr, &text);
        kolmio(c.hdc, t.x, t.y, t.h);
        plat::trace::set_output(nullptr, nullptr);

        std::vector<Pen> pen = o2::pen_calls(text);
        ASSERT_TRUE(o2::whole_outlines(pen));
        std::vector<std::pair<int, int>> lower;
        for (size_t i = 0; i < pen.size(); i += 4) lower.push_back({pen[i].x, pen[i].y});
        EXPECT_EQ(lower, t.vertices);
    }
}

TEST_F(Ormend2Figure, OneLevelAboveThresholdDrawsThirteen) {
    Canvas c = canvas();
    std::string text;
    plat::trace::set_output(nullptr, &text);
    kolmio(c.hdc, 300, 400, 1.0);  // 1, then 0.5, then 0.25
    plat::trace::set_output(nullptr, nullptr);
    EXPECT_EQ(o2::pen_calls(text).size(), 4u * 13);
}

// Seconds of the drawing as the stopwatch reads them, and the end caption.
struct Caption {
    int seconds;
    const char* text;
};

TEST_F(Ormend2Figure, Captions) {
    const Caption cases[] = {{0, "vessik: 0.00 s."}, {3, "vessik: 3.00 s."}, {12, "vessik: 12.00 s."}};
    Canvas c = canvas();
    for (const Caption& t : cases) {
        SCOPED_TRACE(t.seconds);
        fake_clock::set(INT64_C(1700000000000), t.seconds * INT64_C(1000));
        std::string text;
        plat::trace::set_output(nullptr, &text);
        MyDraw(c.hwnd, c.hdc);
        plat::trace::set_output(nullptr, nullptr);

        EXPECT_EQ(fake_clock::reads, 2);
        EXPECT_EQ(o2::captions(text),
                  (std::vector<std::string>{"\"vessik: Piirret\\xe4\\xe4n...\"", std::string("\"") + t.text + "\""}));
        ASSERT_NE(plat::window_caption(c.hwnd), nullptr);
        EXPECT_STREQ(plat::window_caption(c.hwnd), t.text);
        EXPECT_EQ(o2::count_calls(text, "MoveTo"), 29524);
    }
}

}  // namespace
