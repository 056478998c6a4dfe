// Windows: creation and destruction messages in order, frame metrics,
// classes, the frame's commands through the queue.
#include "core.h"
#include "desktop.h"
#include "driver.h"
#include "fixture.h"
#include "input.h"

namespace {

using fixture::Desktop;

// The message lines of a trace, without indentation.
std::string messages_of(const std::string& trace) {
    std::string out;
    size_t pos = 0;
    while (pos < trace.size()) {
        size_t end = trace.find('\n', pos);
        // On a last line without a newline, end is npos and substr stops at the end of the string
        // by itself.
        std::string line = trace.substr(pos, end - pos);
        pos = end == std::string::npos ? trace.size() : end + 1;
        size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 2, "> ") == 0) {
            size_t paren = line.find('(', start);
            // Drops the marker and the arguments: "  > WM_SIZE(27, 1, 0x00000000)" leaves
            // "WM_SIZE". Call and result lines leave nothing.
            out += line.substr(start + 2, paren - start - 2) + "\n";
        }
    }
    return out;
}

TEST_F(Desktop, CreateWindowSendsTheCreationMessagesInOrder) {
    HWND hwnd = make_window();
    ASSERT_NE(hwnd, 0);
    // Each take_trace() empties the trace, so each expectation here holds only the messages of the
    // step before it.
    EXPECT_EQ(messages_of(take_trace()),
              "WM_NCCREATE\nWM_NCCALCSIZE\nWM_CREATE\nWM_SIZE\nWM_MOVE\n");
    ShowWindow(hwnd, SW_SHOWNORMAL);
    EXPECT_EQ(messages_of(take_trace()),
              "WM_SHOWWINDOW\nWM_ACTIVATEAPP\nWM_NCACTIVATE\nWM_ACTIVATE\nWM_SETFOCUS\nWM_NCPAINT\n");
    UpdateWindow(hwnd);
    // WM_ERASEBKGND follows WM_PAINT because BeginPaint sends it while WM_PAINT is being handled.
    EXPECT_EQ(messages_of(take_trace()), "WM_PAINT\nWM_ERASEBKGND\n");
    DestroyWindow(hwnd);
    EXPECT_EQ(messages_of(take_trace()),
              "WM_WINDOWPOSCHANGING\nWM_WINDOWPOSCHANGED\nWM_NCACTIVATE\nWM_ACTIVATE\nWM_ACTIVATEAPP\n"
              "WM_KILLFOCUS\nWM_DESTROY\nWM_NCDESTROY\n");
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Desktop, CreationFailsWhenCreateSaysSo) {
    // A result of -1 from WM_CREATE abandons the window: WM_SIZE and WM_MOVE do not come, but the
    // two destruction messages still do, so a program can release what WM_NCCREATE set up.
    on_message = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
    };
    EXPECT_EQ(make_window(), 0);
    EXPECT_EQ(messages_of(take_trace()), "WM_NCCREATE\nWM_NCCALCSIZE\nWM_CREATE\nWM_DESTROY\nWM_NCDESTROY\n");
}

TEST_F(Desktop, WindowSizeAndClientSizeDifferByTheFrame) {
    HWND hwnd = make_window();
    RECT rc;
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 480);
    MoveWindow(hwnd, 10, 10, 600, 400, FALSE);
    GetClientRect(hwnd, &rc);
    // The frame takes 4 pixels on each side, and 23 above with the caption plus 4 below, so 600 by
    // 400 outside leaves 592 by 373.
    EXPECT_EQ(rc.right, 600 - 8);
    EXPECT_EQ(rc.bottom, 400 - 27);
    EXPECT_EQ(pixels(hwnd).width, 592);
    EXPECT_EQ(pixels(hwnd).height, 373);
}

TEST_F(Desktop, MoveWindowSendsSizeAndMoveThroughTheDefaultProcessing) {
    HWND hwnd = make_window();
    take_trace();
    MoveWindow(hwnd, 10, 10, 600, 400, FALSE);
    std::string t = take_trace();
    EXPECT_EQ(messages_of(t), "WM_WINDOWPOSCHANGING\nWM_NCCALCSIZE\nWM_WINDOWPOSCHANGED\nWM_MOVE\nWM_SIZE\n");
    // lParam packs the height over the width: 373 is 0x0175 and 592 is 0x0250.
    std::string size = "> WM_SIZE(" + std::to_string(hwnd) + ", 0, 0x01750250)";  // 592 by 373
    EXPECT_NE(t.find(size), std::string::npos) << t;
}

TEST_F(Desktop, SetWindowTextSetsTheCaptionThroughWmSettext) {
    HWND hwnd = make_window();
    take_trace();
    SetWindowText(hwnd, "zorvic");
    std::string t = take_trace();
    EXPECT_EQ(messages_of(t), "WM_SETTEXT\n");
    char buf[16];
    EXPECT_EQ(GetWindowText(hwnd, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "zorvic");
    // The size counts the terminating zero, the result does not: 4 bytes hold "zor".
    EXPECT_EQ(GetWindowText(hwnd, buf, 4), 3);
    EXPECT_STREQ(buf, "zor");
}

TEST_F(Desktop, ClassNamesIgnoreCaseAndRegisterOnce) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = plat::program_instance();
    wc.lpszClassName = "TESTCLASS";
    // Refused because the name is already taken: the class that CreateWindow finds just below as
    // "testclass" was registered before this test body.
    EXPECT_EQ(RegisterClass(&wc), 0);
    HWND hwnd = CreateWindow("testclass", "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, plat::program_instance(),
                             nullptr);
    EXPECT_NE(hwnd, 0);
    EXPECT_EQ(CreateWindow("NoSuchClass", "x", 0, 0, 0, 100, 100, 0, 0, plat::program_instance(), nullptr), 0);
    wc.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(RegisterClass(nullptr), 0);
}

// CW_USEDEFAULT cascades a caption lower per window: counted by the core,
// or, where the driver knows the other copies' windows, at the step it gives.
int g_step = -1;
// The driver's hook gets only the window, so the test passes the wanted step through a global.
int given_step(HWND) { return g_step; }
const plat::Driver kCascadeDriver = [] {
    // Starts from the null driver so that the hooks other than cascade_step behave as they do
    // there.
    plat::Driver d = plat::kNullDriver;
    d.name = "cascade";
    d.cascade_step = given_step;
    return d;
}();

TEST_F(Desktop, DefaultPlacesCascadeByTheCoresCountOrTheDriversStep) {
    auto left = [](HWND hwnd) {
        const plat::Rect& r = plat::window_get(hwnd)->rect;
        EXPECT_EQ(r.y0, r.x0);
        return r.x0;
    };
    constexpr int kStep = plat::kCaption + plat::kFrame;
    int first = left(make_window());
    EXPECT_EQ(left(make_window()), first + kStep);

    plat::set_driver(&kCascadeDriver);
    struct Case {
        int step;  // the driver's, for the next window
        int left;
    } cases[] = {{3, 3 * kStep}, {0, 0}, {7, 7 * kStep}, {8, 0}, {9, kStep}, {-1, -1}};
    // The step counts modulo 8: 7 is the furthest place, 8 is back at the corner and 9 is one step
    // out. Below zero the driver gives no step.
    for (const Case& c : cases) {
        g_step = c.step;
        int got = left(make_window());
        // The core's own count depends on the windows made so far, so only a whole number of steps
        // can be expected.
        if (c.step < 0) EXPECT_EQ(got % kStep, 0) << "the core counts again";
        else EXPECT_EQ(got, c.left) << c.step;
    }
    // Back to the default driver before the next test, which would otherwise cascade by g_step.
    plat::set_driver(nullptr);
}

TEST_F(Desktop, CloseRequestReachesTheWindowThroughTheQueueAndDestroysIt) {
    HWND hwnd = shown_window();
    plat::input::close(hwnd);
    EXPECT_TRUE(IsWindow(hwnd));  // nothing happens before the program takes its messages
    pump();
    EXPECT_FALSE(IsWindow(hwnd));
    std::string m = messages_of(take_trace());
    // Cuts off the messages of the destruction, which the creation test above spells out.
    EXPECT_EQ(m.substr(0, m.find("WM_WINDOWPOSCHANGING")), "WM_SYSCOMMAND\nWM_CLOSE\n");
}

TEST_F(Desktop, MinimiseStopsPaintingAndRestoreRepaintsTheWholeClientArea) {
    HWND hwnd = shown_window();
    plat::input::minimize(hwnd);
    pump();
    std::string t = take_trace();
    EXPECT_NE(t.find("> WM_SIZE(" + std::to_string(hwnd) + ", 1, 0x00000000)"), std::string::npos) << t;
    InvalidateRect(hwnd, nullptr, TRUE);
    take_trace();
    EXPECT_EQ(pump(), 0);  // an icon gets no WM_PAINT
    // A second minimise leaves the icon as it is: still no paint, and one restore brings it back.
    plat::input::minimize(hwnd);
    pump();
    EXPECT_EQ(messages_of(take_trace()), "WM_SYSCOMMAND\n");
    plat::input::restore(hwnd);
    pump();
    t = messages_of(take_trace());
    EXPECT_EQ(t, "WM_SYSCOMMAND\nWM_QUERYOPEN\nWM_SIZE\nWM_PAINT\nWM_ERASEBKGND\n");
    // Restoring a window that is not an icon changes nothing.
    plat::input::restore(hwnd);
    pump();
    EXPECT_EQ(messages_of(take_trace()), "WM_SYSCOMMAND\n");
}

TEST_F(Desktop, ResizeInvalidatesOnlyTheUncoveredPart) {
    HWND hwnd = shown_window();
    PAINTSTRUCT seen{};
    on_message = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_PAINT) return DefWindowProc(h, m, w, l);
        // BeginPaint also validates the region; a handler that skipped it would be sent WM_PAINT
        // again and again, and pump() would not come to an end.
        BeginPaint(h, &seen);
        EndPaint(h, &seen);
        return 0;
    };
    plat::input::resize(hwnd, 700, 480);
    pump();
    EXPECT_EQ(seen.rcPaint.left, 640);
    EXPECT_EQ(seen.rcPaint.top, 0);
    EXPECT_EQ(seen.rcPaint.right, 700);
    EXPECT_EQ(seen.rcPaint.bottom, 480);
    EXPECT_EQ(pixels(hwnd).width, 700);
}

// What a change of place or size leaves to paint on a shown, painted window
// with a 640 by 480 client area: MoveWindow without repaint nothing at all;
// with repaint, and a sizing drag, what the change exposed (all of the client
// area for a class that redraws on a change in that direction).
TEST_F(Desktop, MoveWindowRepaintsOnlyWhenAskedAndOnlyWhatTheChangeExposed) {
    // The way the size changes: MoveWindow with its repaint argument false or true, or a user's
    // resize that arrives as WM_SYSCOMMAND.
    enum How { NoRepaint, Repaint, Drag };
    struct Case {
        UINT class_style;
        How how;
        int dx, cw, ch;           // move right by dx; the new client size
        RECT left_to_paint;       // {0, 0, 0, 0}: nothing
    };
    const Case cases[] = {
        {0, NoRepaint, 0, 700, 480, {0, 0, 0, 0}},
        {CS_HREDRAW | CS_VREDRAW, NoRepaint, 0, 700, 500, {0, 0, 0, 0}},
        {0, Repaint, 0, 700, 480, {640, 0, 700, 480}},
        {0, Repaint, 30, 640, 480, {0, 0, 0, 0}},
        {0, Repaint, 0, 600, 400, {0, 0, 0, 0}},
        {CS_HREDRAW, Repaint, 0, 700, 480, {0, 0, 700, 480}},
        {CS_HREDRAW, Repaint, 0, 600, 480, {0, 0, 600, 480}},
        {CS_VREDRAW, Repaint, 0, 700, 480, {640, 0, 700, 480}},
        {CS_VREDRAW, Repaint, 0, 640, 300, {0, 0, 640, 300}},
        {0, Drag, 0, 640, 500, {0, 480, 640, 500}},
        {CS_HREDRAW, Drag, 0, 700, 480, {0, 0, 700, 480}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        WNDCLASS wc{};
        wc.style = c.class_style;
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = plat::program_instance();
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        // The redraw styles belong to the class, so each case registers one under a new name; a
        // name used twice would be refused.
        std::string name = "Style" + std::to_string(n++);
        wc.lpszClassName = name.c_str();
        ASSERT_NE(RegisterClass(&wc), 0);
        // 648 by 507 outside is 640 by 480 of client area, the size that the cases start from.
        HWND hwnd = CreateWindow(name.c_str(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 648, 507, 0, 0,
                                 plat::program_instance(), nullptr);
        UpdateWindow(hwnd);
        if (c.how == Drag) {
            plat::input::resize(hwnd, c.cw, c.ch);
            MSG msg;
            // Takes just the one message: pumping the queue empty would also dispatch the WM_PAINT
            // and use up the region to be measured.
            ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
            ASSERT_EQ(msg.message, WM_SYSCOMMAND);
            DispatchMessage(&msg);
        } else {
            MoveWindow(hwnd, static_cast<int16_t>(10 + c.dx), 10, static_cast<int16_t>(c.cw + 8),
                       static_cast<int16_t>(c.ch + 27), c.how == Repaint);
        }
        PAINTSTRUCT ps;
        // BeginPaint gives the invalid region as rcPaint even outside WM_PAINT, and {0, 0, 0, 0}
        // when nothing is invalid. It also validates, so the region can be read once.
        ASSERT_NE(BeginPaint(hwnd, &ps), 0);
        EndPaint(hwnd, &ps);
        EXPECT_EQ(ps.rcPaint.left, c.left_to_paint.left);
        EXPECT_EQ(ps.rcPaint.top, c.left_to_paint.top);
        EXPECT_EQ(ps.rcPaint.right, c.left_to_paint.right);
        EXPECT_EQ(ps.rcPaint.bottom, c.left_to_paint.bottom);
        DestroyWindow(hwnd);
    }
}

TEST_F(Desktop, ShrinkingAwayTheInvalidPartLeavesNothingToPaint) {
    HWND hwnd = shown_window();
    // The corner lies wholly outside the new 300 by 300 client area, so clipping the region to it
    // leaves it empty.
    RECT corner{600, 400, 640, 480};
    InvalidateRect(hwnd, &corner, TRUE);
    plat::input::resize(hwnd, 300, 300);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_SYSCOMMAND);
    DispatchMessage(&msg);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "a WM_PAINT for a region that is gone";
}

TEST_F(Desktop, ASizingDragStopsAtTheDesktopAndProgramSizesDoNotWrap) {
    HWND hwnd = shown_window();
    plat::input::resize(hwnd, 32760, 32760);
    pump();
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Adding the frame back gives 1032 by 776 outside: the 1024 by 768 desktop plus 8 each way.
    EXPECT_EQ(rc.right, 1024);
    EXPECT_EQ(rc.bottom, 768 + 4 - 23);
    // MoveWindow is not held to the desktop. 32767 is the largest 16-bit signed value, where a sum
    // with the frame would turn negative.
    MoveWindow(hwnd, 0, 0, 32767, 32767, FALSE);
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 32767 - 8);
    EXPECT_EQ(rc.bottom, 32767 - 27);
    // Pixels are kept only for what a screen could show.
    EXPECT_EQ(pixels(hwnd).width, 4096);
    EXPECT_EQ(pixels(hwnd).height, 4096);
    HDC hdc = GetDC(hwnd);
    MoveTo(hdc, 4000, 10);
    EXPECT_TRUE(LineTo(hdc, 30000, 10));
    // The line runs past the kept pixels to x 30000 and is clipped there; 4095 is the last column
    // kept.
    EXPECT_EQ(pixels(hwnd).at(4095, 10), plat::kBlack);
    ReleaseDC(hwnd, hdc);
}

}  // namespace
