/*
 * ORMEND.cpp: the shell of ormend2: WinMain with the main loop, the window
 * procedure MainWndProcS and the inner message pump CheckMessage.
 *
 * The figure is drawn inside WM_PAINT, and before each triangle the drawing
 * calls CheckMessage, which dispatches whatever is queued.  So MainWndProcS
 * runs at two levels: the outer one (main loop, or sent outside such a
 * dispatch) and the nested one (CM.Checking set).  At the nested level a
 * repaint, a minimise or a close only sets flags and stops the drawing; the
 * repaint (as a big paint) or the destruction happens afterwards at the
 * outer level.  Start reading at WinMain.
 */
#include <windows.h>

/* VESSIK.cpp */
extern const char* WindowName;
void MyDraw(HWND hWnd, HDC hDC);
void MyDown(HWND hWnd, WPARAM wParam, LPARAM lParam);
void MyMove(HWND hWnd, WPARAM wParam, LPARAM lParam);
void MyUp(HWND hWnd, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK MainWndProcS(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

/* What the two levels of MainWndProcS tell each other. */
static struct {
    int16_t Stop;     /* end the current drawing now */
    int16_t Close;    /* close asked at the nested level: main loop destroys */
    int16_t Checking; /* inside CheckMessage's DispatchMessage */
} CM;

/* The next outer paint redraws the whole client area through GetDC. */
static int16_t next_big_paint;

int16_t PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int16_t nCmdShow)
{
    WNDCLASS wc;
    HWND hWnd;
    MSG msg;

    (void)lpCmdLine;
    if (!hPrevInstance) {
        wc.style = 0;
        wc.lpfnWndProc = MainWndProcS;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = hInstance;
        wc.hIcon = LoadIcon(0, IDI_APPLICATION);
        wc.hCursor = LoadCursor(0, IDC_ARROW);
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszMenuName = NULL;
        wc.lpszClassName = "OrmendWMClass";
        if (!RegisterClass(&wc)) return 0;
    }

    hWnd = CreateWindow("OrmendWMClass", WindowName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, hInstance, NULL);
    if (!hWnd) return 0;

    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd); /* the first drawing runs in here */

    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        /* a close asked during a drawing: the drawing has unwound by now */
        if (CM.Close) {
            CM.Close = 0;
            DestroyWindow(hWnd);
        }
    }
    return (int16_t)msg.wParam;
}

/*
 * Dispatches every queued message without waiting.  Returns 1 when the
 * drawing is to stop, 0 when the queue is empty.  CM.Stop is tested after
 * each dispatch: a nested WM_PAINT leaves its region invalid and would be
 * offered again and again.
 */
int16_t CheckMessage(void)
{
    MSG msg;

    if (CM.Stop) return 1;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        CM.Checking = 1;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        CM.Checking = 0;
        if (CM.Stop) return 1;
    }
    return 0;
}

/*
 * A paint from the outer level.  Ordinary: the figure clipped to the invalid
 * region.  Big: validate first, then the whole figure unclipped through
 * GetDC; next_big_paint stays set until one runs to its end.
 */
static void OuterPaint(HWND hWnd)
{
    PAINTSTRUCT ps;
    HDC hdc;

    CM.Stop = 0;
    if (!BeginPaint(hWnd, &ps)) return;

    if (!next_big_paint) {
        MyDraw(hWnd, ps.hdc);
        EndPaint(hWnd, &ps);
        return;
    }

    EndPaint(hWnd, &ps);
    hdc = GetDC(hWnd);
    if (!hdc) return;
    MyDraw(hWnd, hdc);
    ReleaseDC(hWnd, hdc);
    if (!CM.Stop) next_big_paint = 0;
}

LRESULT CALLBACK MainWndProcS(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;

    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) CM.Stop = 1;
        return DefWindowProc(hWnd, message, wParam, lParam);

    case WM_PAINT:
        if (CM.Checking) {
            /* no BeginPaint: the region stays invalid and comes back */
            CM.Stop = 1;
            next_big_paint = 1;
        } else {
            OuterPaint(hWnd);
        }
        return 0;

    case WM_CLOSE:
        if (CM.Checking) {
            /* never destroy the window under a running drawing */
            CM.Close = 1;
            CM.Stop = 1;
        } else {
            PostQuitMessage(0);
        }
        return 0;

    case WM_MOUSEMOVE:
        MyMove(hWnd, wParam, lParam);
        return 0;

    case WM_LBUTTONDOWN:
        MyDown(hWnd, wParam, lParam);
        return 0;

    case WM_LBUTTONUP:
        MyUp(hWnd, wParam, lParam);
        return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}
