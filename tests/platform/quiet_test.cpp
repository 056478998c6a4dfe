// The hot operations with the trace off, where they take their quiet path:
// calls are still counted, faults and script triggers still reach them, an
// empty queue still answers, and lines through a context draw what the
// rasteriser's general path draws while the window changes under them.
#include <cstdint>
#include <vector>

#include "fixture.h"
#include "ops.h"
#include "raster.h"
#include "trace.h"

namespace {

using fixture::Desktop;
using plat::Framebuffer;
using plat::Op;
using plat::Rect;

uint64_t calls(Op op) { return plat::g_op_state[static_cast<int>(op)].calls; }

class Quiet : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        hwnd = shown_window();
        plat::trace::set_output(nullptr, nullptr);
    }
    void TearDown() override {
        plat::g_trigger_hook = nullptr;
        Desktop::TearDown();
    }
    HWND hwnd = 0;
};

TEST_F(Quiet, CallsAreCountedAndFaultsStillFail) {
    ASSERT_FALSE(plat::g_watched);
    HDC hdc = GetDC(hwnd);
    const uint64_t moves = calls(Op::MoveTo), lines = calls(Op::LineTo), peeks = calls(Op::PeekMessage);
    MSG msg;
    EXPECT_EQ(MoveTo(hdc, 10, 10), 0u);
    EXPECT_TRUE(LineTo(hdc, 20, 10));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(calls(Op::MoveTo), moves + 1);
    EXPECT_EQ(calls(Op::LineTo), lines + 1);
    EXPECT_EQ(calls(Op::PeekMessage), peeks + 1);

    // Two failures: nothing drawn and the current position kept, then the quiet path again.
    plat::fail_next(Op::LineTo, 2);
    EXPECT_FALSE(LineTo(hdc, 20, 30));
    EXPECT_FALSE(LineTo(hdc, 20, 30));
    EXPECT_EQ(pixels(hwnd).at(20, 15), plat::kWhite);
    EXPECT_FALSE(plat::g_watched);
    EXPECT_TRUE(LineTo(hdc, 20, 30));
    EXPECT_EQ(pixels(hwnd).at(20, 15), plat::kBlack);
    EXPECT_EQ(calls(Op::LineTo), lines + 4);
    ReleaseDC(hwnd, hdc);
}

TEST_F(Quiet, ATriggerRunsJustBeforeItsCall) {
    HDC hdc = GetDC(hwnd);
    static uint64_t ran_at;
    ran_at = 0;
    plat::g_trigger_hook = [](Op, uint64_t call) { ran_at = call; };
    const uint64_t at = calls(Op::LineTo) + 3;
    plat::set_trigger(Op::LineTo, at);
    EXPECT_TRUE(plat::g_watched);
    for (int i = 0; i < 5; ++i) LineTo(hdc, static_cast<int16_t>(i), 0);
    EXPECT_EQ(ran_at, at);
    EXPECT_FALSE(plat::g_watched);
    // One armed at a call already past never runs, and does not keep the calls off the quiet path.
    plat::set_trigger(Op::LineTo, calls(Op::LineTo));
    EXPECT_FALSE(plat::g_watched);
    ReleaseDC(hwnd, hdc);
}

TEST_F(Quiet, TheQueueAnswersAfterPostsAndDroppedMessages) {
    HWND other = make_window();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    // Messages of a window destroyed are dropped: they must not be found, nor block what follows.
    PostMessage(other, WM_USER, 1, 0);
    DestroyWindow(other);
    pump();
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    PostMessage(hwnd, WM_USER, 2, 0);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 2);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    PostQuitMessage(5);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

// Random lines as MoveTo and LineTo pairs, starting in and around a w by h
// client area: a third of a step at most (the first one among them, so that
// a context's change shows at once), a third short, a third long or far.
struct Lines {
    uint32_t seed = 99;
    int next(int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    }
    // Draws n lines through hdc and the same into ref, clipped to clip.
    void draw(HDC hdc, Framebuffer& ref, const std::vector<Rect>& clip, int n, int w = 640, int h = 480) {
        for (int i = 0; i < n; ++i) {
            const int r = i % 3 == 0 ? 1 : i % 3 == 1 ? 40 : i % 2 ? 300 : 30000;
            int16_t x0 = static_cast<int16_t>(next(-20, w + 20)), y0 = static_cast<int16_t>(next(-20, h + 20));
            int16_t x1 = static_cast<int16_t>(x0 + next(-r, r)), y1 = static_cast<int16_t>(y0 + next(-r, r));
            MoveTo(hdc, x0, y0);
            LineTo(hdc, x1, y1);
            if (!clip.empty())
                plat::raster_line_clipped(ref, x0, y0, x1, y1, plat::kBlack, clip.data(), static_cast<int>(clip.size()));
        }
    }
};

void expect_same(const Framebuffer& got, const Framebuffer& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(got.at(x, y), want.at(x, y)) << "first difference at " << x << "," << y;
}

TEST_F(Quiet, ContextLinesFollowTheWindowAsItChanges) {
    HDC hdc = GetDC(hwnd);
    Lines lines;
    Framebuffer ref = pixels(hwnd);
    lines.draw(hdc, ref, {{0, 0, 640, 480}}, 3000);
    expect_same(pixels(hwnd), ref);

    // Smaller: the framebuffer is a new one, and the context's clip follows it.
    MoveWindow(hwnd, 0, 0, 300 + 8, 200 + 27, FALSE);
    ref.resize(300, 200, plat::kWhite);
    lines.draw(hdc, ref, {{0, 0, 300, 200}}, 3000, 300, 200);
    expect_same(pixels(hwnd), ref);

    // Minimised nothing is drawn; restored, the whole client area again.
    ShowWindow(hwnd, SW_MINIMIZE);
    lines.draw(hdc, ref, {}, 500, 300, 200);
    expect_same(pixels(hwnd), ref);
    ShowWindow(hwnd, SW_RESTORE);
    pump();
    ref = pixels(hwnd);
    lines.draw(hdc, ref, {{0, 0, ref.width, ref.height}}, 3000, ref.width, ref.height);
    expect_same(pixels(hwnd), ref);
    ReleaseDC(hwnd, hdc);
}

TEST_F(Quiet, PaintContextLinesKeepToTheUpdateRegion) {
    const std::vector<Rect> region = {{100, 40, 300, 60}, {50, 200, 120, 400}};
    Framebuffer ref;
    on_message = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_PAINT) return DefWindowProc(h, m, w, l);
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        ref = pixels(h);  // after the erase
        Lines lines;
        lines.draw(hdc, ref, region, 3000);
        EndPaint(h, &ps);
        return 0;
    };
    for (const Rect& r : region) {
        RECT rc{static_cast<int16_t>(r.x0), static_cast<int16_t>(r.y0), static_cast<int16_t>(r.x1),
                static_cast<int16_t>(r.y1)};
        InvalidateRect(hwnd, &rc, TRUE);
    }
    UpdateWindow(hwnd);
    expect_same(pixels(hwnd), ref);
}

}  // namespace
