/*
 * ZORVIC.cpp: the clipboard viewer, the application module of the framework.
 *
 * MsgTbl has two rows: on WM_CREATE the window takes its caption, place and
 * size (MyCreate); on every WM_PAINT it lists the formats now on the
 * clipboard, one line each: the number in hex, the registered name and the
 * first bytes of the data (MyDraw).  Other messages get the framework's
 * default processing.  The list is only as fresh as the last repaint: the
 * program does not watch the clipboard.
 */
#include <stdio.h>
#include <string.h>

#include "CLIPBOARD.h"
#include "TABHAND.h"

/* Our own caption, not the framework's initial one. */
static LPCSTR WindowName = "zorvic";

LRESULT MyDraw(tMSGParam* p);
LRESULT MyCreate(tMSGParam* p);

/* clang-format off */
tMSGEntry MsgTbl[] = {
    /* message     wParam    lParam    handler    make_hDC */
    { WM_PAINT,    MSG_ANY,  MSG_ANY,  MyDraw,    1 },
    { WM_CREATE,   MSG_ANY,  MSG_ANY,  MyCreate,  0 },
    { 0,           0,        0,        NULL,      0 },  /* end */
};
/* clang-format on */

/* Runs while CreateWindow does, so the window is first shown in this place. */
LRESULT MyCreate(tMSGParam* p)
{
    SetWindowText(p->hWnd, WindowName);
    MoveWindow(p->hWnd, 10, 10, 600, 400, FALSE);
    return 0;
}

/* Draws one line per clipboard format into the paint context; a clipboard
   held by someone else leaves the area blank. */
LRESULT MyDraw(tMSGParam* p)
{
    UINT fmt = 0;
    int16_t y = 0;
    int16_t ln;
    WORD size;
    char n[100];
    char cl[100];
    char s[20];

    if (!OpenClipboard(p->hWnd)) return 0;
    while ((fmt = EnumClipboardFormats(fmt)) != 0) {
        ln = GetClipboardFormatName(fmt, n, sizeof n);
        /* window 0: the clipboard is ours already and must stay open */
        DataFromClipboardN(0, fmt, &size, cl, sizeof cl);
        snprintf(s, sizeof s, " %x ", fmt);
        y += 20;
        TextOut(p->hDC, 10, y, s, (int16_t)strlen(s));
        TextOut(p->hDC, 70, y, n, ln);
        TextOut(p->hDC, 150, y, cl, (int16_t)size);
    }
    CloseClipboard();
    return 0;
}
