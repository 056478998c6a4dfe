/*
 * TABHAND.h: the table-driven window framework.
 *
 * The application module defines MsgTbl, an array of rows ending at the
 * first row whose message is 0.  MAINWNDPROC hands every message to the
 * handler of the first row that matches it, with a device context obtained
 * and released around the call when the row asks for one.  A handler
 * returns the window procedure's result, or MSG_DEFAULT for the default
 * processing (WM_DESTROY posts the quit message, the rest DefWindowProc).
 */
#ifndef TABHAND_H
#define TABHAND_H

#include <windows.h>

/* Wildcard of a row's message and wParam; as lParam exactly 0x00007FFF. */
#define MSG_ANY 0x7FFF
/* Handler result asking for default processing; only this exact value. */
#define MSG_DEFAULT ((LRESULT)0x1234FFFFL)

typedef struct tagMSGParam {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    HDC hDC; /* 0 unless the row's make_hDC is set */
} tMSGParam;

typedef LRESULT (*tMSGHandler)(tMSGParam*);

typedef struct tagMSGEntry {
    WORD message; /* 0 ends the table */
    WORD wParam;
    LONG lParam;
    tMSGHandler handler;
    signed char make_hDC; /* nonzero: BeginPaint (WM_PAINT) or GetDC around the call */
} tMSGEntry;

/* Defined by the application module. */
extern tMSGEntry MsgTbl[];

LRESULT CALLBACK MAINWNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

#endif
