// bench_window.h: a fresh offscreen desktop with one shown, painted window
// of default size, whose procedure is the default one.
#pragma once

#include "desktop.h"
#include "windows.h"

inline HWND bench_window() {
    plat::desktop_init();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = plat::program_instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "Bench";
    RegisterClass(&wc);
    HWND hwnd = CreateWindow("Bench", "bench", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, 0, 0, plat::program_instance(), nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return hwnd;
}
