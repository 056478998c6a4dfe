// The hot operations with the trace off, where they take their quiet path:
// calls are still counted, faults and script triggers still reach them, an
// empty queue still answers, and lines through a context draw what the
// rasteriser's general path draws while the window changes under them.
#include <cstdint>
#include <string>
#include <utility>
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

// Lines on the edges of a context's one clip rectangle, where the inline
// path's step box ends: one step across each edge both ways and along it,
// and longer lines along and across, each followed by a step from where it
// ended, so that the current position the quick path leaves shows too.
struct Segment {
    int x0, y0, x1, y1;
};

std::vector<Segment> edge_segments(const Rect& c) {
    struct Edge {
        int px, py, nx, ny, tx, ty;  // a point inside on the edge, the outward normal, the tangent
        int len;
    };
    const int mx = (c.x0 + c.x1) / 2, my = (c.y0 + c.y1) / 2;
    const Edge edges[] = {
        {c.x1 - 1, my, 1, 0, 0, 1, c.y1 - c.y0},  // right
        {mx, c.y1 - 1, 0, 1, 1, 0, c.x1 - c.x0},  // bottom
        {c.x0, my, -1, 0, 0, 1, c.y1 - c.y0},     // left
        {mx, c.y0, 0, -1, 1, 0, c.x1 - c.x0},     // top
    };
    std::vector<Segment> s;
    for (const Edge& e : edges) {
        const int qx = e.px + e.nx, qy = e.py + e.ny;  // just outside
        // one step: out, in, out and along, along outside, along inside, in and along
        s.push_back({e.px, e.py, qx, qy});
        s.push_back({qx, qy, e.px, e.py});
        s.push_back({e.px, e.py, qx + e.tx, qy + e.ty});
        s.push_back({qx, qy, qx + e.tx, qy + e.ty});
        s.push_back({e.px, e.py, e.px + e.tx, e.py + e.ty});
        s.push_back({qx, qy, e.px + e.tx, e.py + e.ty});
        // longer: along the last row inside and the first outside, past both ends, and across
        const int h = e.len / 2 + 3;
        s.push_back({e.px - h * e.tx, e.py - h * e.ty, e.px + h * e.tx, e.py + h * e.ty});
        s.push_back({qx - h * e.tx, qy - h * e.ty, qx + h * e.tx, qy + h * e.ty});
        s.push_back({e.px - 3 * e.nx, e.py - 3 * e.ny, e.px + 3 * e.nx + 2 * e.tx, e.py + 3 * e.ny + 2 * e.ty});
    }
    // the corners, one step out and in
    s.push_back({c.x1 - 1, c.y1 - 1, c.x1, c.y1});
    s.push_back({c.x1, c.y1, c.x1 - 1, c.y1 - 1});
    s.push_back({c.x0, c.y0, c.x0 - 1, c.y0 - 1});
    s.push_back({c.x0 - 1, c.y0 - 1, c.x0, c.y0});
    s.push_back({c.x1 - 1, c.y0, c.x1, c.y0 - 1});
    s.push_back({c.x0, c.y1 - 1, c.x0 - 1, c.y1});
    return s;
}

// What one run of the segments did: per segment the pixels it turned
// black and the position MoveTo found after it and its follow-up step.
struct EdgeRun {
    std::vector<std::vector<std::pair<int, int>>> drawn;  // (x, y)
    std::vector<DWORD> positions;
    Framebuffer end;
};

// Draws the segments through hdc; the first line covers the clip, so that
// the damage spans it and, on the quiet path, the step box is all of it.
EdgeRun draw_edges(HDC hdc, const Rect& clip, const Framebuffer& fb) {
    EdgeRun run;
    MoveTo(hdc, static_cast<int16_t>(clip.x0 - 1), static_cast<int16_t>(clip.y0 - 1));
    LineTo(hdc, static_cast<int16_t>(clip.x1 + 1), static_cast<int16_t>(clip.y1 + 1));
    if (!plat::g_watched) {
        const plat_detail::StepBox& b = plat_detail::g_quick_dc[hdc]->step;
        EXPECT_TRUE(b.x0 == clip.x0 && b.y0 == clip.y0 && b.x0 + static_cast<int>(b.w) == clip.x1 &&
                    b.y0 + static_cast<int>(b.h) == clip.y1)
            << "the step box is not the clip: the quick path would not be at its edges";
    }
    for (const Segment& s : edge_segments(clip)) {
        const std::vector<uint32_t> before = fb.px;
        MoveTo(hdc, static_cast<int16_t>(s.x0), static_cast<int16_t>(s.y0));
        LineTo(hdc, static_cast<int16_t>(s.x1), static_cast<int16_t>(s.y1));
        LineTo(hdc, static_cast<int16_t>(s.x1 + 1), static_cast<int16_t>(s.y1));  // from where the line left it
        run.positions.push_back(MoveTo(hdc, 0, 0));
        std::vector<std::pair<int, int>> drawn;
        for (size_t i = 0; i < fb.px.size(); ++i)
            if (fb.px[i] != before[i]) drawn.emplace_back(static_cast<int>(i) % fb.width, static_cast<int>(i) / fb.width);
        run.drawn.push_back(drawn);
    }
    run.end = fb;
    return run;
}

void expect_same_edges(const EdgeRun& quick, const EdgeRun& general, const Rect& clip) {
    const std::vector<Segment> segs = edge_segments(clip);
    for (size_t i = 0; i < segs.size(); ++i) {
        const Segment& s = segs[i];
        const std::string line = "the line (" + std::to_string(s.x0) + "," + std::to_string(s.y0) + ")-(" +
                                 std::to_string(s.x1) + "," + std::to_string(s.y1) + ") then a step right";
        EXPECT_EQ(quick.drawn[i], general.drawn[i]) << line << ": pixels drawn differ";
        EXPECT_EQ(quick.positions[i], general.positions[i]) << line << ": current position differs";
    }
    expect_same(quick.end, general.end);
}

class QuickEdges : public Quiet {
protected:
    // The segments through a window DC (the clip is the client area) of a
    // fresh window, with the trace on (the general path) or off.
    EdgeRun window_run(bool traced) {
        HWND w = shown_window();
        plat::trace::set_output(nullptr, traced ? &trace : nullptr);
        HDC hdc = GetDC(w);
        EdgeRun run = draw_edges(hdc, {0, 0, pixels(w).width, pixels(w).height}, pixels(w));
        ReleaseDC(w, hdc);
        plat::trace::set_output(nullptr, nullptr);
        return run;
    }
    // The segments through BeginPaint's context for one invalid rectangle.
    EdgeRun repaint_run(bool traced, const Rect& r) {
        HWND w = shown_window();
        EdgeRun run;
        on_message = [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m != WM_PAINT) return DefWindowProc(h, m, wp, lp);
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(h, &ps);
            run = draw_edges(hdc, r, pixels(h));
            EndPaint(h, &ps);
            return 0;
        };
        plat::trace::set_output(nullptr, traced ? &trace : nullptr);
        RECT rc{static_cast<int16_t>(r.x0), static_cast<int16_t>(r.y0), static_cast<int16_t>(r.x1),
                static_cast<int16_t>(r.y1)};
        InvalidateRect(w, &rc, TRUE);
        UpdateWindow(w);
        plat::trace::set_output(nullptr, nullptr);
        on_message = nullptr;
        return run;
    }
};

TEST_F(QuickEdges, AtTheWindowsRightAndBottomEdges) {
    EdgeRun general = window_run(true);
    EdgeRun quick = window_run(false);
    expect_same_edges(quick, general, {0, 0, 640, 480});
}

TEST_F(QuickEdges, AtTheEdgesOfAnInvalidRectangle) {
    const Rect r = {200, 100, 330, 221};
    EdgeRun general = repaint_run(true, r);
    EdgeRun quick = repaint_run(false, r);
    expect_same_edges(quick, general, r);
}

}  // namespace
