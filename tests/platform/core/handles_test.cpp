// Stale and invented handles passed to every operation that takes one: the
// failure value, never a crash (the sanitizer run would see a bad access).
#include "fixture.h"

namespace {

using fixture::Desktop;

// Passes five kinds of bad handle to window, drawing and memory calls and expects the failure
// value, or a plain return where a call gives none. Each test gets its handle from bad() in its
// body, after the fixture has set up the desktop that some kinds need. The last test turns this
// round, with a live window but null pointers and bad arguments.
class BadHandles : public Desktop, public ::testing::WithParamInterface<int> {
protected:
    // The handle of the case: 0, an invented value, a freed window, a live
    // handle of the wrong kind (a brush), a released device context.
    uint16_t bad() {
        switch (GetParam()) {
            case 0: return 0;
            case 1: return 0xFFFF;
            case 2: {
                HWND w = make_window();
                DestroyWindow(w);
                return w;
            }
            // A live handle, so a lookup that checked only for existence, not for kind, would
            // accept it.
            case 3: return GetStockObject(WHITE_BRUSH);
            default: {
                // The window stays alive, so only the context is stale.
                HWND w = shown_window();
                HDC dc = GetDC(w);
                ReleaseDC(w, dc);
                return dc;
            }
        }
    }
};

TEST_P(BadHandles, WindowOperationsFail) {
    HWND h = bad();
    EXPECT_EQ(ShowWindow(h, SW_SHOWNORMAL), FALSE);
    UpdateWindow(h);
    EXPECT_EQ(DestroyWindow(h), FALSE);
    EXPECT_EQ(DefWindowProc(h, WM_CLOSE, 0, 0), 0);
    SetWindowText(h, "x");
    // A failed call must leave the buffer as it was, without even a terminator written.
    char buf[8] = "keep";
    EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "keep");
    MoveWindow(h, 0, 0, 10, 10, TRUE);
    // Starts at ones so that the 0 below proves the rectangle was written, unlike the text buffer
    // above.
    RECT rc{1, 1, 1, 1};
    GetClientRect(h, &rc);
    EXPECT_EQ(rc.right, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    InvalidateRect(h, nullptr, TRUE);
    ValidateRect(h, nullptr);
    PAINTSTRUCT ps;
    EXPECT_EQ(BeginPaint(h, &ps), 0);
    EndPaint(h, &ps);
    EXPECT_EQ(GetDC(h), 0);
    // Here the bad handle travels inside the message, not as an argument.
    MSG msg{};
    msg.hwnd = h;
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_EQ(OpenClipboard(h), FALSE);
}

TEST_P(BadHandles, DrawingAndMemoryOperationsFail) {
    uint16_t h = bad();
    EXPECT_EQ(MoveTo(h, 1, 1), 0u);
    EXPECT_EQ(LineTo(h, 2, 2), FALSE);
    EXPECT_EQ(TextOut(h, 0, 0, "abc", 3), FALSE);
    EXPECT_EQ(ReleaseDC(0, h), 0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalUnlock(h), FALSE);
    EXPECT_EQ(GlobalSize(h), 0u);
    // GlobalFree returns 0 on success and the handle itself on failure; for the handle 0 the two
    // look alike.
    EXPECT_EQ(GlobalFree(h), h);
}

// The end is exclusive, giving 0 to 4, with 4 reaching the default branch; a further kind needs a
// larger end.
INSTANTIATE_TEST_SUITE_P(Kinds, BadHandles, ::testing::Range(0, 5));

TEST_F(Desktop, NullPointersAreRefused) {
    HWND hwnd = shown_window();
    EXPECT_EQ(BeginPaint(hwnd, nullptr), 0);
    EndPaint(hwnd, nullptr);
    EXPECT_EQ(PeekMessage(nullptr, 0, 0, 0, PM_REMOVE), FALSE);
    EXPECT_EQ(DispatchMessage(nullptr), 0);
    HDC hdc = GetDC(hwnd);
    EXPECT_EQ(TextOut(hdc, 0, 0, nullptr, 3), FALSE);
    // The string is good here, so the negative length alone must cause the refusal.
    EXPECT_EQ(TextOut(hdc, 0, 0, "abc", -1), FALSE);
    EXPECT_EQ(CreateWindow(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(LoadIcon(0, "NAMED"), 0);
    // The counterpart to the refusal above: a predefined icon does load.
    EXPECT_NE(LoadIcon(0, IDI_APPLICATION), 0);
}

}  // namespace
