// Painting: UpdateWindow paints at once, BeginPaint clips to the update
// region and GetDC does not, the background is erased with the class brush,
// a line includes its first point and excludes its last.
#include <cstring>

#include "fixture.h"
#include "ops.h"

namespace {

using fixture::Desktop;

TEST_F(Desktop, UpdateWindowPaintsAtOnce) {
    HWND hwnd = make_window();
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // Drops the trace of creating and showing the window, since the check below needs
    // UpdateWindow's entry at the very start.
    take_trace();
    UpdateWindow(hwnd);
    std::string t = take_trace();
    std::string h = std::to_string(hwnd);
    // rfind from position 0 is a prefix test: WM_PAINT must be nested directly under UpdateWindow,
    // so sent and not queued, while whatever the default processing traces after it is left open.
    EXPECT_EQ(t.rfind("UpdateWindow(" + h + ")\n  > WM_PAINT(" + h + ", 0, 0)\n", 0), 0u) << t;
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));  // validated by the default processing
    take_trace();
    UpdateWindow(hwnd);
    EXPECT_EQ(take_trace(), "UpdateWindow(" + h + ")\n");  // nothing invalid: nothing sent
}

// Draws a horizontal line across the client area at y, through hdc.
void line_across(HDC hdc, int16_t y) {
    // The end point is not drawn, so going to 640 paints x 0 to 639.
    MoveTo(hdc, 0, y);
    LineTo(hdc, 640, y);
}

TEST_F(Desktop, BeginPaintClipsToTheUpdateRegionAndGetDcDoesNot) {
    HWND hwnd = shown_window();
    on_message = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_PAINT) return DefWindowProc(h, m, w, l);
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        line_across(hdc, 50);
        EndPaint(h, &ps);
        return 0;
    };
    // Right and bottom are exclusive: of the line at y 50 only x 100 to 199 may turn black, hence
    // the checks at 99, 100, 199 and 200.
    RECT r{100, 40, 200, 60};
    InvalidateRect(hwnd, &r, TRUE);
    UpdateWindow(hwnd);
    const plat::Framebuffer& fb = pixels(hwnd);
    EXPECT_EQ(fb.at(99, 50), plat::kWhite);
    EXPECT_EQ(fb.at(100, 50), plat::kBlack);
    EXPECT_EQ(fb.at(199, 50), plat::kBlack);
    EXPECT_EQ(fb.at(200, 50), plat::kWhite);

    HDC hdc = GetDC(hwnd);
    ASSERT_NE(hdc, 0);
    // y 70 lies outside the rectangle invalidated above, so a context still clipped to it would
    // draw nothing here.
    line_across(hdc, 70);
    EXPECT_EQ(ReleaseDC(hwnd, hdc), 1);
    EXPECT_EQ(fb.at(0, 70), plat::kBlack);
    EXPECT_EQ(fb.at(639, 70), plat::kBlack);
}

TEST_F(Desktop, ALineIncludesItsFirstPointAndExcludesItsLast) {
    HWND hwnd = shown_window();
    HDC hdc = GetDC(hwnd);
    MoveTo(hdc, 10, 10);
    LineTo(hdc, 20, 10);
    // Starts at (20, 10), where the previous LineTo left the position, and paints y 10 to 19. That
    // fills the corner the first line left out.
    LineTo(hdc, 20, 20);
    ReleaseDC(hwnd, hdc);
    const plat::Framebuffer& fb = pixels(hwnd);
    EXPECT_EQ(fb.at(9, 10), plat::kWhite);
    EXPECT_EQ(fb.at(10, 10), plat::kBlack);
    EXPECT_EQ(fb.at(19, 10), plat::kBlack);
    EXPECT_EQ(fb.at(20, 10), plat::kBlack);  // the second line's first point
    EXPECT_EQ(fb.at(20, 19), plat::kBlack);
    EXPECT_EQ(fb.at(20, 20), plat::kWhite);
}

TEST_F(Desktop, TheEraseFillsTheUpdateRegionWithTheClassBrush) {
    HWND hwnd = shown_window();
    HDC hdc = GetDC(hwnd);
    line_across(hdc, 30);
    line_across(hdc, 300);
    ReleaseDC(hwnd, hdc);
    // Covers the line at y 30 but not the one at y 300, so only the first is erased.
    RECT r{0, 0, 640, 100};
    InvalidateRect(hwnd, &r, TRUE);
    UpdateWindow(hwnd);
    EXPECT_EQ(pixels(hwnd).at(5, 30), plat::kWhite);
    EXPECT_EQ(pixels(hwnd).at(5, 300), plat::kBlack);
}

TEST_F(Desktop, OnlyFiveCommonContextsAreOutAtOnce) {
    HWND hwnd = shown_window();
    HDC dcs[5];
    for (HDC& dc : dcs) {
        dc = GetDC(hwnd);
        EXPECT_NE(dc, 0);
    }
    EXPECT_EQ(GetDC(hwnd), 0);
    ReleaseDC(hwnd, dcs[0]);
    EXPECT_NE(GetDC(hwnd), 0);
}

TEST_F(Desktop, ContextsOfADestroyedWindowAreGone) {
    HWND hwnd = shown_window();
    HDC hdc = GetDC(hwnd);
    DestroyWindow(hwnd);
    EXPECT_EQ(LineTo(hdc, 5, 5), FALSE);
    EXPECT_EQ(ReleaseDC(hwnd, hdc), 0);
}

TEST_F(Desktop, AFailedBeginPaintLeavesAZeroRecord) {
    enum Fault { Injected, NotAWindow, NoContextLeft, EraseDestroysTheWindow };
    const char* names[] = {"injected fault", "not a window", "no context left", "the erase destroys the window"};
    for (Fault f : {Injected, NotAWindow, NoContextLeft, EraseDestroysTheWindow}) {
        // Starts each case afresh; the five contexts taken for NoContextLeft must not still be out
        // when the next case runs.
        SetUp();
        HWND hwnd = shown_window();
        // TRUE asks for an erase, which is what makes BeginPaint send the WM_ERASEBKGND that the
        // last case hooks.
        InvalidateRect(hwnd, nullptr, TRUE);
        if (f == Injected) plat::fail_next(plat::Op::BeginPaint, 1);
        if (f == NotAWindow) hwnd = 0x7777;
        // Five is the whole supply of common contexts, so BeginPaint finds none.
        if (f == NoContextLeft)
            for (int i = 0; i < 5; ++i) GetDC(hwnd);
        if (f == EraseDestroysTheWindow)
            on_message = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == WM_ERASEBKGND) DestroyWindow(h);
                return DefWindowProc(h, m, w, l);
            };
        PAINTSTRUCT ps;
        // Filled with a non-zero pattern so that a record BeginPaint never wrote cannot pass for a
        // zeroed one. The memcmp covers the full size, padding included.
        memset(&ps, 0xAB, sizeof ps);
        EXPECT_EQ(BeginPaint(hwnd, &ps), 0) << names[f];
        PAINTSTRUCT zero{};
        EXPECT_EQ(memcmp(&ps, &zero, sizeof ps), 0) << names[f];
        on_message = nullptr;
    }
}

}  // namespace
