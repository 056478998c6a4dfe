// copies_probe: a program on the platform for the tests of copies.  It
// says on standard error what it is given and what it gets, one line each:
//
//   instance H previous P     WinMain's instance and hPrevInstance
//   registered A              the first copy's RegisterClass (its atom, 0 failed)
//   window N H                its N-th window of the class, H its handle (0 failed)
//   clipboard open R          OpenClipboard's result ("hold" only)
//   clipboard closed
//
// Each window's caption is "probe H N".  A click in a window creates
// another window of the class; with the command line "hold" the first
// window opens the clipboard at its creation instead, and each click
// closes it if it is open and else opens it again.
// Closing the last window ends the program with exit code 0.
#include <cstdio>
#include <cstring>

#include "windows.h"

static HINSTANCE hInst;
static int windows_open, windows_made;
static BOOL hold_mode, holding;

LRESULT CALLBACK PROBEWNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

static HWND OpenProbeWindow(void) {
    char caption[40];
    HWND hWnd;
    ++windows_made;
    snprintf(caption, sizeof caption, "probe %u %d", hInst, windows_made);
    hWnd = CreateWindow("ProbeClass", caption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 200, 150, 0, 0,
                        hInst, NULL);
    fprintf(stderr, "window %d %u\n", windows_made, hWnd);
    if (!hWnd) return 0;
    ++windows_open;
    ShowWindow(hWnd, SW_SHOWNORMAL);
    UpdateWindow(hWnd);
    return hWnd;
}

LRESULT CALLBACK PROBEWNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            if (!hold_mode) {
                OpenProbeWindow();
            } else if (holding) {
                holding = FALSE;
                CloseClipboard();
                fprintf(stderr, "clipboard closed\n");
            } else {
                holding = OpenClipboard(hWnd);
                fprintf(stderr, "clipboard open %d\n", holding);
            }
            return 0;
        case WM_DESTROY:
            if (--windows_open == 0) PostQuitMessage(0);
            return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}

int16_t PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int16_t nCmdShow) {
    MSG msg;
    HWND hWnd;
    (void)nCmdShow;
    hInst = hInstance;
    fprintf(stderr, "instance %u previous %u\n", hInstance, hPrevInstance);
    if (!hPrevInstance) {
        WNDCLASS wc;
        memset(&wc, 0, sizeof wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PROBEWNDPROC;
        wc.cbWndExtra = 4;
        wc.hInstance = hInstance;
        wc.hIcon = LoadIcon(0, IDI_APPLICATION);
        wc.hCursor = LoadCursor(0, IDC_ARROW);
        wc.hbrBackground = GetStockObject(BLACK_BRUSH);
        wc.lpszClassName = "ProbeClass";
        fprintf(stderr, "registered %u\n", RegisterClass(&wc));
    }
    hWnd = OpenProbeWindow();
    if (!hWnd) return 0;
    hold_mode = lpCmdLine && strcmp(lpCmdLine, "hold") == 0;
    if (hold_mode) {
        holding = OpenClipboard(hWnd);
        fprintf(stderr, "clipboard open %d\n", holding);
    }
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return (int16_t)msg.wParam;
}
