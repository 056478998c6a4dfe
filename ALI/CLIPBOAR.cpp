/*
 * CLIPBOAR.cpp: the clipboard helper library (see CLIPBOARD.h for the
 * operations, the window rule and the choices made at the interface's gaps).
 *
 * Reading allocates nothing: data is copied into the caller's buffer or into
 * pText.  Writing allocates one moveable block, which the clipboard takes
 * over; a block that never reaches the clipboard is freed here.  A block got
 * from the clipboard is locked only for one copy and never freed.
 */
#include <string.h>

#include "CLIPBOARD.h"

/* The formats whose data is NUL-terminated text; 0 ends the table. */
static const int16_t textfmts[] = {CF_TEXT, CF_SYLK, CF_OEMTEXT, CF_DSPTEXT, 0};

/* CopyFromClipboardN's destination; TakeLinkFromClipboard's strings point into it. */
static char pText[500];
/* The link text that TakeLinkFromClipboard rebuilt last. */
static char ltext[100];

/* 1 when fmt's data is text; the end mark is tested first, so TextFmt(0) is 0. */
static int16_t TextFmt(UINT fmt)
{
    const int16_t* t;

    for (t = textfmts; *t != 0; t++)
        if ((UINT)*t == fmt) return 1;
    return 0;
}

DWORD ClipboardDatasize(HWND hWnd, UINT fmt)
{
    HANDLE hClipData;
    DWORD gsize = 0xFFFFFFFFUL;

    if (hWnd && !OpenClipboard(hWnd)) return 0xFFFFFFFFUL;
    if (IsClipboardFormatAvailable(fmt)) {
        hClipData = GetClipboardData(fmt);
        if (hClipData) gsize = GlobalSize(hClipData);
    }
    if (hWnd) CloseClipboard();
    return gsize;
}

LPSTR DataFromClipboardN(HWND hWnd, UINT fmt, WORD* n, LPSTR buf, WORD bufm)
{
    DWORD size = (WORD)(bufm - 1);
    DWORD gsize = 0;
    HANDLE hClipData;
    const char* lpClipData;

    if (n) *n = 0;
    /* bufm - 1 would wrap to 65535: refuse before buf is written */
    if (bufm == 0) return NULL;
    buf[0] = 0;
    if (fmt == 0) return NULL;
    if (hWnd && !OpenClipboard(hWnd)) return NULL;

    lpClipData = NULL;
    hClipData = 0;
    if (IsClipboardFormatAvailable(fmt)) hClipData = GetClipboardData(fmt);
    if (hClipData) {
        gsize = GlobalSize(hClipData);
        lpClipData = (const char*)GlobalLock(hClipData);
    }
    if (!lpClipData) {
        if (hWnd) CloseClipboard();
        return NULL;
    }

    if (gsize < size) size = gsize;
    memcpy(buf, lpClipData, (WORD)size);
    buf[(WORD)size] = 0;
    GlobalUnlock(hClipData);
    if (hWnd) CloseClipboard();

    /* bounded: buf[size] is a NUL */
    if (TextFmt(fmt)) size = strlen(buf);
    if (n) *n = (WORD)size;
    return buf;
}

LPSTR CopyFromClipboardN(HWND hWnd, UINT fmt, WORD* n)
{
    return DataFromClipboardN(hWnd, fmt, n, pText, sizeof pText);
}

int16_t AddToClipboard(HWND hWnd, UINT fmt, LPCSTR Text, int16_t len, int16_t empty)
{
    HGLOBAL hData;
    char* lpData;

    /* a negative len is widened with its sign: a request the platform refuses */
    hData = GlobalAlloc(GMEM_MOVEABLE, (DWORD)(LONG)len);
    if (!hData) return -1;

    lpData = (char*)GlobalLock(hData);
    if (!lpData || (hWnd && !OpenClipboard(hWnd))) {
        if (lpData) GlobalUnlock(hData);
        GlobalFree(hData);
        return -2;
    }

    if (len > 0) memcpy(lpData, Text, (size_t)len);
    GlobalUnlock(hData);
    if (empty) EmptyClipboard();
    SetClipboardData(fmt, hData);
    if (hWnd) CloseClipboard();
    return 0;
}

/* The byte with a to z taken as A to Z; nothing else folds. */
static unsigned char UpperAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 'a' + 'A') : c;
}

/* 1 when the names are equal but for the case of ASCII letters. */
static int16_t SameName(LPCSTR a, LPCSTR b)
{
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;

    while (*p && UpperAscii(*p) == UpperAscii(*q)) {
        p++;
        q++;
    }
    return UpperAscii(*p) == UpperAscii(*q);
}

UINT FindClipboardFormat(LPCSTR name)
{
    UINT fmt = 0;
    char n[50];

    /* lists formats only while the clipboard is open (hWnd 0 callers) */
    while ((fmt = EnumClipboardFormats(fmt)) != 0) {
        if (GetClipboardFormatName(fmt, n, sizeof n) == 0) continue;
        n[sizeof n - 1] = 0;
        if (SameName(n, name)) return fmt;
    }
    return RegisterClipboardFormat(name);
}

int16_t AddLinkToClipboard(HWND hWnd, LPCSTR linkText, LPCSTR linkType, int16_t empty)
{
    UINT linkFmt;
    char buf[100];
    int16_t plen;
    int16_t ret;
    char* sep;

    linkFmt = FindClipboardFormat(linkType);
    if (!linkFmt) return -3;
    if (hWnd && !OpenClipboard(hWnd)) return -2;

    /* at most 98 characters, NULs behind them */
    strncpy(buf, linkText, 99);
    buf[98] = 0;
    plen = (int16_t)(strlen(buf) + 1);
    buf[plen] = 0; /* the final extra NUL */
    plen++;

    /* the bar counts only in front of the first '!': strchr stops at that NUL */
    sep = strchr(buf, '!');
    if (sep) *sep = 0;
    sep = strchr(buf, '|');
    if (sep) *sep = 0;

    ret = AddToClipboard(0, linkFmt, buf, plen, empty);
    if (ret == 0) ret = AddToClipboard(0, CF_DSPTEXT, linkText, (int16_t)(strlen(linkText) + 1), 0);
    if (hWnd) CloseClipboard();
    return ret;
}

/* The string after s in a copy whose data ends at the NUL *end; past that
   NUL there is nothing to read, so a missing string is the empty one at end. */
static LPSTR NextString(LPSTR s, LPSTR end)
{
    LPSTR next = s + strlen(s) + 1;

    return next > end ? end : next;
}

LPSTR TakeLinkFromClipboard(HWND hWnd, LPCSTR linkType, LPSTR* ser, LPSTR* top, LPSTR* item)
{
    UINT linkFmt;
    WORD got;
    LPSTR p, t, i;
    size_t sl, tl, il;

    linkFmt = FindClipboardFormat(linkType);
    p = CopyFromClipboardN(hWnd, linkFmt, &got);
    if (!p) return NULL;

    /* another program's block: bounded by the bytes copied and their NUL */
    t = NextString(p, p + got);
    i = NextString(t, p + got);
    sl = strlen(p);
    tl = strlen(t);
    il = strlen(i);
    if (sl + 1 + tl + 1 + il >= sizeof ltext) return NULL;

    if (ser) *ser = p;
    if (top) *top = t;
    if (item) *item = i;
    memcpy(ltext, p, sl);
    ltext[sl] = '|';
    memcpy(ltext + sl + 1, t, tl);
    ltext[sl + 1 + tl] = '!';
    memcpy(ltext + sl + 2 + tl, i, il + 1);
    return ltext;
}
