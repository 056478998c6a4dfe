/*
 * POLL.cpp: poll-bench, a program that measures what web_bench.mjs cannot
 * see from outside, with the same code in the native build, under node and
 * in the page:
 *   - the empty poll: the check for messages that a long drawing makes
 *     between two steps, with nothing queued; printed as "empty-poll NS",
 *     the nanoseconds of one check, the median of several rounds;
 *   - then the message loop, where each WM_MOUSEMOVE moves a count in
 *     memory, whose address is printed as "moves ADDRESS": the page's bench
 *     watches it after each pointer event it dispatches.
 * The program ends when its window is closed, or when nothing can come any
 * more (offscreen without a script).
 */
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <windows.h>

#define ROUNDS 9
#define CHECKS 2000000L

LRESULT CALLBACK PollWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

/* CHECK.cpp */
void CheckMessage(void);

/* The WM_MOUSEMOVE messages handled; read by the page from another thread. */
static volatile int32_t Moves;

static double Seconds(void)
{
    struct timespec t;

    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int CompareDoubles(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;

    return (x > y) - (x < y);
}

/* Nanoseconds of one empty check, the median of the rounds. */
static double EmptyPoll(void)
{
    double ns[ROUNDS];
    double start;
    long i;
    int r;

    for (r = 0; r < ROUNDS; r++) {
        start = Seconds();
        for (i = 0; i < CHECKS; i++) CheckMessage();
        ns[r] = (Seconds() - start) * 1e9 / CHECKS;
    }
    qsort(ns, ROUNDS, sizeof ns[0], CompareDoubles);
    return ns[ROUNDS / 2];
}

int16_t PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int16_t nCmdShow)
{
    WNDCLASS wc;
    HWND hWnd;
    MSG msg;

    (void)lpCmdLine;
    if (!hPrevInstance) {
        wc.style = 0;
        wc.lpfnWndProc = PollWndProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = hInstance;
        wc.hIcon = LoadIcon(0, IDI_APPLICATION);
        wc.hCursor = LoadCursor(0, IDC_ARROW);
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszMenuName = NULL;
        wc.lpszClassName = "PollWClass";
        if (!RegisterClass(&wc)) return 1;
    }
    hWnd = CreateWindow("PollWClass", "poll-bench", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, hInstance, NULL);
    if (!hWnd) return 1;
    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);
    CheckMessage(); /* what the window's showing queued */

    printf("empty-poll %.3f\n", EmptyPoll());
    printf("moves %lu\n", (unsigned long)(uintptr_t)&Moves);
    fflush(stdout);

    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return (int16_t)msg.wParam;
}

LRESULT CALLBACK PollWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
        Moves = Moves + 1;
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}
