/*
 * VESSIK.cpp: the drawing module of ormend2.
 *
 * MyDraw draws the figure, a tree of downward-pointing triangles made by
 * kolmio, and shows in the caption that it is drawing and then how many
 * seconds it took.  kolmio asks CheckMessage before every triangle whether
 * to go on, so the window keeps answering while it draws and a stop unwinds
 * the recursion at once.  MyDown, MyMove and MyUp draw the mouse lines: a
 * fan of lines from where the left button went down.
 */
#include <math.h>
#include <stdio.h>
#include <windows.h>

#include "TIMER.h"

/* ORMEND.cpp */
int16_t CheckMessage(void);

const char* WindowName = "vessik";

static POINT old;        /* where the left button last went down */
static int16_t pen_down; /* 1 between a button-down and the next button-up */

/*
 * One triangle with its lower vertex at (x, y) and height h, then its three
 * children of half the height: left, right, above.  The coordinates stay
 * doubles; each is truncated only as it is passed, so no rounding error
 * builds up down the levels.
 */
void kolmio(HDC hdc, double x, double y, double h)
{
    double s2;

    if (CheckMessage()) return;

    s2 = h / sqrt(3.0);

    /* no CheckMessage between these four: an outline is always drawn whole */
    MoveTo(hdc, (int16_t)x, (int16_t)y);
    LineTo(hdc, (int16_t)(x - s2), (int16_t)(y - h));
    LineTo(hdc, (int16_t)(x + s2), (int16_t)(y - h));
    LineTo(hdc, (int16_t)x, (int16_t)y);

    /* written so that a height that is not a number ends the recursion too */
    if (!(h >= 0.5)) return;

    kolmio(hdc, x - s2, y, h / 2);
    kolmio(hdc, x + s2, y, h / 2);
    kolmio(hdc, x, y - h, h / 2);
}

void MyDraw(HWND hWnd, HDC hDC)
{
    char s[100];

    SetWindowText(hWnd, "vessik: Piirret\xE4\xE4n...");
    start_timer(1);
    kolmio(hDC, 300.0, 400.0, 200.0);
    sprintf(s, "vessik: %4.2lf s.", stop_timer(1));
    SetWindowText(hWnd, s);
}

void MyDown(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    (void)hWnd;
    (void)wParam;
    old.x = (int16_t)LOWORD(lParam);
    old.y = (int16_t)HIWORD(lParam);
    pen_down = 1;
}

void MyMove(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    POINT p;
    HDC hdc;

    (void)wParam;
    p.x = (int16_t)LOWORD(lParam);
    p.y = (int16_t)HIWORD(lParam);
    if (!pen_down) return;

    hdc = GetDC(hWnd);
    if (!hdc) return;
    MoveTo(hdc, old.x, old.y);
    LineTo(hdc, p.x, p.y);
    ReleaseDC(hWnd, hdc);
}

void MyUp(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    (void)hWnd;
    (void)wParam;
    (void)lParam;
    pen_down = 0;
}
