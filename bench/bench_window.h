// bench_window.h: a shown, painted window of default size on the current
// desktop, and the same on a fresh offscreen desktop with the default
// procedure.
#pragma once

#include "desktop.h"
#include "windows.h"

inline HWND shown_window(WNDPROC proc, const char* class_name, const char* caption) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = plat::program_instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = class_name;
    RegisterClass(&wc);
    HWND hwnd = CreateWindow(class_name, caption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, 0, 0, plat::program_instance(), nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return hwnd;
}

inline HWND bench_window() {
    plat::desktop_init();
    return shown_window(DefWindowProc, "Bench", "bench");
}
