/*
 * TAVIK.cpp: the framework's entry and dispatcher.
 *
 * WinMain registers "TavikClass" on the first copy, creates the main window
 * with the initial caption, shows it and runs the message loop.  Every
 * message for the window goes to MAINWNDPROC, which looks it up in the
 * application's MsgTbl (see TABHAND.h).  Nothing here knows the
 * application: its creation handler sets the real caption and place.
 */
#include "TABHAND.h"

/* The initial caption; the application module keeps a private one of its own. */
LPCSTR WindowName = "Hello World!";

static const char ClassName[] = "TavikClass";

/* Whether row e takes the message; wildcards are looked for on the row's side only. */
static int16_t RowMatches(const tMSGEntry* e, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (e->message != message && e->message != MSG_ANY) return 0;
    if (e->wParam != wParam && e->wParam != MSG_ANY) return 0;
    /* only 0x00007FFF is the wildcard: 0x12347FFF is an ordinary value */
    if (e->lParam != lParam && e->lParam != (LONG)0x00007FFFL) return 0;
    return 1;
}

/* Calls the row's handler with a device context if it asks for one; 0 when none could be had. */
static LRESULT CallRow(const tMSGEntry* e, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    tMSGParam p;
    PAINTSTRUCT ps;
    LRESULT r;

    p.hWnd = hWnd;
    p.message = message;
    p.wParam = wParam;
    p.lParam = lParam;
    p.hDC = 0;

    if (e->make_hDC) {
        if (message == WM_PAINT) {
            if (!BeginPaint(hWnd, &ps)) return 0;
            p.hDC = ps.hdc;
        } else {
            p.hDC = GetDC(hWnd);
            if (!p.hDC) return 0;
        }
    }

    r = e->handler(&p);

    /* the drawing ends before the result is looked at, so default
       processing of a WM_PAINT comes after EndPaint */
    if (e->make_hDC) {
        if (message == WM_PAINT)
            EndPaint(hWnd, &ps);
        else
            ReleaseDC(hWnd, p.hDC);
    }
    return r;
}

LRESULT CALLBACK MAINWNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const tMSGEntry* e;
    LRESULT r;

    for (e = MsgTbl; e->message != 0; e++) {
        if (!RowMatches(e, message, wParam, lParam)) continue;
        r = CallRow(e, hWnd, message, wParam, lParam);
        if (r != MSG_DEFAULT) return r;
        break; /* the first matching row is the only one consulted */
    }

    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}

int16_t PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int16_t nCmdShow)
{
    WNDCLASS wc;
    HWND hWnd;
    MSG msg;

    (void)lpCmdLine;
    if (!hPrevInstance) {
        wc.style = 0;
        wc.lpfnWndProc = MAINWNDPROC;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = hInstance;
        wc.hIcon = LoadIcon(0, IDI_APPLICATION);
        wc.hCursor = LoadCursor(0, IDC_ARROW);
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszMenuName = NULL;
        wc.lpszClassName = ClassName;
        if (!RegisterClass(&wc)) return 0;
    }

    /* WM_CREATE runs the application's creation handler in here */
    hWnd = CreateWindow(ClassName, WindowName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, 0, 0, hInstance, NULL);
    if (!hWnd) return 0;

    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);

    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return (int16_t)msg.wParam;
}
