// api_user.cpp: the public USER operations for windows, messages and
// painting.  Each traces its call, counts it (script triggers, injected
// faults) and calls the core; see platform/README.md for what each sends.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "farptr.h"
#include "trace.h"

using namespace plat;

ATOM WINAPI RegisterClass(const WNDCLASS* lpWndClass) {
    trace::call(Op::RegisterClass, lpWndClass);
    // The fault is taken before the class is stored, so a CreateWindow that names this class later
    // finds nothing from this call.
    if (enter(Op::RegisterClass)) return trace::result<ATOM>(0);
    return trace::result(register_class(lpWndClass));
}

HWND WINAPI CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int16_t x, int16_t y,
                         int16_t nWidth, int16_t nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                         LPVOID lpParam) {
    trace::call(Op::CreateWindow, trace::Text{lpClassName}, trace::Text{lpWindowName}, trace::Hex{dwStyle, 8}, x, y,
                nWidth, nHeight,
                hWndParent, hMenu, hInstance, trace::Ptr{lpParam});
    // Returning here means that create_window never runs, so a failed creation leaves no window
    // behind.
    if (enter(Op::CreateWindow)) return trace::result<HWND>(0);
    return trace::result(
        create_window(lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam));
}

BOOL WINAPI ShowWindow(HWND hWnd, int16_t nCmdShow) {
    trace::call(Op::ShowWindow, hWnd, nCmdShow);
    // The answer of enter is dropped on purpose of counting alone: the return value tells the
    // earlier state, not success, so a fault here has no failure value to give and the window is
    // shown all the same.
    enter(Op::ShowWindow);
    // Stays FALSE when the handle names no window, since window_show is then not called to fill
    // it.
    BOOL was = FALSE;
    if (Window* w = window_get(hWnd)) window_show(w, nCmdShow, &was);
    return trace::result(was);
}

void WINAPI UpdateWindow(HWND hWnd) {
    trace::call(Op::UpdateWindow, hWnd);
    enter(Op::UpdateWindow);
    update_window(hWnd);
    trace::result_void();
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    trace::call(Op::DestroyWindow, hWnd);
    // A fault leaves the window alive and its handle valid, so the caller can try again.
    if (enter(Op::DestroyWindow)) return trace::result<BOOL>(FALSE);
    return trace::result(window_destroy(hWnd));
}

LRESULT WINAPI DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    trace::call(Op::DefWindowProc, hWnd, trace::MsgArgs{message, wParam, lParam});
    enter(Op::DefWindowProc);
    return trace::result(def_window_proc(hWnd, message, wParam, lParam));
}

void WINAPI SetWindowText(HWND hWnd, LPCSTR lpString) {
    trace::call(Op::SetWindowText, hWnd, trace::Text{lpString});
    // enter stands first in the condition so that the call is counted even when the handle is
    // dead. After a fault or with a dead handle no message is sent, and the text stays as it was.
    if (!enter(Op::SetWindowText) && window_get(hWnd)) {
        // A null text is sent as an empty one. The FarPtr supplies the token that carries the
        // pointer in lParam, and it has to stay in scope until send_message returns, because the
        // window procedure works from that token.
        FarPtr p(const_cast<char*>(lpString ? lpString : ""));
        send_message(hWnd, WM_SETTEXT, 0, p.token);
    }
    trace::result_void();
}

int16_t WINAPI GetWindowText(HWND hWnd, LPSTR lpString, int16_t nMaxCount) {
    trace::call(Op::GetWindowText, hWnd, trace::Out{lpString}, nMaxCount);
    // The buffer is not written on any of these exits, not even with a NUL, so a caller must go by
    // the returned 0. The tests also keep a negative nMaxCount from turning into a large WPARAM in
    // the cast below.
    if (enter(Op::GetWindowText) || !lpString || nMaxCount <= 0 || !window_get(hWnd)) return trace::result<int16_t>(0);
    FarPtr p(lpString);
    // The length is whatever the window procedure answers to WM_GETTEXT, cut to 16 bits; a program
    // that handles the message itself decides it.
    return trace::result(static_cast<int16_t>(send_message(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), p.token)));
}

void WINAPI MoveWindow(HWND hWnd, int16_t x, int16_t y, int16_t nWidth, int16_t nHeight, BOOL bRepaint) {
    trace::call(Op::MoveWindow, hWnd, x, y, nWidth, nHeight, bRepaint);
    if (!enter(Op::MoveWindow))
        if (Window* w = window_get(hWnd)) {
            // The program has now chosen a place, so the window no longer counts as one put at a
            // default position. This is cleared before the move, so that window_set_pos already
            // sees it.
            w->default_position = false;
            // Sizes become edges, and a negative size counts as 0: x 100 with width -5 gives a
            // right edge of 100, never one left of x. The sums are made in int, so x 32000 with
            // width 1000 gives 33000 instead of wrapping at 16 bits.
            window_set_pos(w, Rect{x, y, x + std::max<int>(0, nWidth), y + std::max<int>(0, nHeight)}, bRepaint != 0);
        }
    trace::result_void();
}

void WINAPI GetClientRect(HWND hWnd, RECT* lpRect) {
    trace::call(Op::GetClientRect, hWnd, trace::Out{lpRect});
    enter(Op::GetClientRect);
    Window* w = window_get(hWnd);
    // The rectangle is filled even after a fault or for a dead handle, because the function
    // returns nothing by which a caller could tell. A missing or minimized window gives 0, 0, 0,
    // 0.
    if (lpRect) {
        bool none = !w || w->minimized;
        *lpRect = RECT{0, 0, static_cast<int16_t>(none ? 0 : w->client_w), static_cast<int16_t>(none ? 0 : w->client_h)};
    }
    trace::result_void();
}

BOOL WINAPI IsWindow(HWND hWnd) {
    trace::call(Op::IsWindow, hWnd);
    enter(Op::IsWindow);
    return trace::result<BOOL>(window_get(hWnd) ? TRUE : FALSE);
}

HICON WINAPI LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName) {
    trace::call(Op::LoadIcon, hInstance, trace::Res{lpIconName});
    if (enter(Op::LoadIcon)) return trace::result<HICON>(0);
    return trace::result(load_icon(hInstance, lpIconName));
}

HCURSOR WINAPI LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName) {
    trace::call(Op::LoadCursor, hInstance, trace::Res{lpCursorName});
    if (enter(Op::LoadCursor)) return trace::result<HCURSOR>(0);
    return trace::result(load_cursor(hInstance, lpCursorName));
}

BOOL WINAPI GetMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    trace::call(Op::GetMessage, trace::Out{lpMsg}, hWnd, trace::Filter{wMsgFilterMin}, trace::Filter{wMsgFilterMax});
    // A fault is counted but not obeyed: FALSE from GetMessage means WM_QUIT, so a made-up failure
    // would end the program's message loop.
    enter(Op::GetMessage);
    // The message is received into a local, so that a null lpMsg still takes one from the queue
    // and merely loses it.
    MSG m{};
    BOOL r = get_message(&m, hWnd, wMsgFilterMin, wMsgFilterMax);
    if (lpMsg) *lpMsg = m;
    return trace::result(r);
}

// PeekMessage's general path, apart, so that the quiet one needs no stack frame.
[[gnu::noinline]] static BOOL peek_watched(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                          UINT wRemoveMsg) {
    trace::call(Op::PeekMessage, trace::Out{lpMsg}, hWnd, trace::Filter{wMsgFilterMin}, trace::Filter{wMsgFilterMax},
                trace::Hex{wRemoveMsg, 4});
    // enter comes first so that an empty poll is counted too. On each FALSE from this line *lpMsg
    // keeps its old contents.
    if (enter(Op::PeekMessage) || !lpMsg || queue_idle()) return trace::result<BOOL>(FALSE);
    return trace::result(peek_message(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg));
}

// The inline PeekMessage of windows.h, when the poll is not an empty one.
BOOL plat_detail::peek_message_call(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    // Programs may poll in a tight loop, so the quiet path goes straight to the queue without
    // trace or enter. The tests for an idle queue and a null lpMsg are repeated there and must
    // stay in step with peek_watched, or tracing would change what the program sees.
    if (!quiet_call(Op::PeekMessage)) return peek_watched(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
    if (queue_idle() || !lpMsg) return FALSE;
    return peek_message(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    trace::call(Op::TranslateMessage, lpMsg);
    enter(Op::TranslateMessage);
    return trace::result(translate_message(lpMsg));
}

LONG WINAPI DispatchMessage(const MSG* lpMsg) {
    trace::call(Op::DispatchMessage, lpMsg);
    enter(Op::DispatchMessage);
    return trace::result(dispatch_message(lpMsg));
}

void WINAPI PostQuitMessage(int16_t nExitCode) {
    trace::call(Op::PostQuitMessage, nExitCode);
    enter(Op::PostQuitMessage);
    // Only records the request; the caller runs on, and the loop ends when GetMessage later
    // returns FALSE.
    post_quit(nExitCode);
    trace::result_void();
}

BOOL WINAPI PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    trace::call(Op::PostMessage, hWnd, trace::MsgArgs{message, wParam, lParam});
    // A fault drops the message before it is queued, and FALSE tells the caller so. SendMessage
    // below delivers regardless, since its result belongs to the window procedure and cannot
    // signal failure.
    if (enter(Op::PostMessage)) return trace::result<BOOL>(FALSE);
    return trace::result(post_message(hWnd, message, wParam, lParam));
}

LRESULT WINAPI SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    trace::call(Op::SendMessage, hWnd, trace::MsgArgs{message, wParam, lParam});
    enter(Op::SendMessage);
    return trace::result(send_message(hWnd, message, wParam, lParam));
}

// Widens the program's 16-bit rectangle to the core's Rect; edges are copied as they are, without
// ordering or clipping.
static Rect to_rect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

void WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    trace::call(Op::InvalidateRect, hWnd, lpRect, bErase);
    enter(Op::InvalidateRect);
    if (Window* w = window_get(hWnd)) {
        // The empty Rect is only a filler for a null lpRect. What the core receives then is a null
        // pointer, meaning the whole client area, and not an empty rectangle, which would cover
        // nothing.
        Rect r = lpRect ? to_rect(*lpRect) : Rect{};
        invalidate(w, lpRect ? &r : nullptr, bErase != 0);
    }
    trace::result_void();
}

void WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
    trace::call(Op::ValidateRect, hWnd, lpRect);
    enter(Op::ValidateRect);
    if (Window* w = window_get(hWnd)) {
        Rect r = lpRect ? to_rect(*lpRect) : Rect{};
        // As in InvalidateRect, a null pointer is handed on to mean the whole client area.
        validate(w, lpRect ? &r : nullptr);
    }
    trace::result_void();
}

HDC WINAPI BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint) {
    trace::call(Op::BeginPaint, hWnd, trace::Out{lpPaint});
    if (enter(Op::BeginPaint)) {
        // A failed paint leaves no stale record for the EndPaint that may follow.
        if (lpPaint) *lpPaint = PAINTSTRUCT{};
        return trace::result<HDC>(0);
    }
    return trace::result(begin_paint(hWnd, lpPaint));
}

void WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    trace::call(Op::EndPaint, hWnd, lpPaint);
    // The paint is ended even when a fault is due, so that a BeginPaint that succeeded is not left
    // without its end.
    enter(Op::EndPaint);
    end_paint(hWnd, lpPaint);
    trace::result_void();
}

HDC WINAPI GetDC(HWND hWnd) {
    trace::call(Op::GetDC, hWnd);
    if (enter(Op::GetDC)) return trace::result<HDC>(0);
    return trace::result(get_dc(hWnd));
}

int16_t WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    trace::call(Op::ReleaseDC, hWnd, hDC);
    // A fault skips release_dc, so the DC remains in use and the caller still has it to release.
    if (enter(Op::ReleaseDC)) return trace::result<int16_t>(0);
    return trace::result(release_dc(hWnd, hDC));
}
