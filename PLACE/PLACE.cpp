/*
 * PLACE.cpp: tavik-place, a program that places text and named formats on
 * the clipboard and holds them.
 *
 * WinMain reads the items of its command line (ITEMS.cpp), and only when
 * every one is good opens a window and places them all in one open/close
 * bracket with the helper library.  The caption then says what the
 * clipboard holds.  The program ends when another program takes the
 * clipboard (WM_DESTROYCLIPBOARD) or its window is closed; what it placed
 * outlives it as the platform keeps a clipboard at a program's end.
 *
 * Exit codes: 0 placed and held; 1 the clipboard could not be opened or
 * took the data only in part (then it is left empty); 2 a bad command line.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CLIPBOARD.h"
#include "PLACE.h"

#define EXIT_REFUSED 1
#define EXIT_USAGE   2

static const char Usage[] =
    "usage: tavik-place [PLATFORM OPTIONS] -- ITEM...\n"
    "Places the items on the clipboard, in order, in place of what it held, and\n"
    "holds them until another program takes the clipboard or the window is closed.\n"
    "  text:TEXT             TEXT as text (CF_TEXT)\n"
    "  text-file:FILE        the text of FILE (- is standard input)\n"
    "  text-1252:TEXT        TEXT that is Windows-1252 already, as text\n"
    "  text-1252-file:FILE   the text of FILE, Windows-1252 already\n"
    "  name:NAME:DATA        the bytes of DATA under the format named NAME\n"
    "  name-file:NAME:FILE   the bytes of FILE under the format named NAME\n"
    "  link:NAME:SERVER|TOPIC!ITEM  a link under NAME, its text beside it as CF_DSPTEXT\n"
    "Text is UTF-8, placed as Windows-1252 with CR LF line ends; a byte that is\n"
    "not UTF-8 is taken as a Windows-1252 byte, with a warning that says where the\n"
    "first is.  In TEXT, DATA, NAME and FILE, \\x20 is a blank; also\n"
    "\\xHH, \\n, \\r, \\t and \\\\.  tavik-place --help tells the platform options.\n"
    "exit code: 0 placed; 1 the clipboard refused; 2 a bad item\n";

static tItem Items[MAXITEMS];
static int16_t NItems;
static BOOL Holding; /* the clipboard holds our items */

static void FreeItems(void)
{
    int16_t i;
    for (i = 0; i < MAXITEMS; ++i) {
        free(Items[i].data);
        Items[i].data = NULL;
    }
}

static int16_t Say(const char* line, int16_t code)
{
    fprintf(stderr, "tavik-place: %s\n", line);
    return code;
}

/* One warning for each item whose text was not all UTF-8. */
static void WarnNotUtf8(void)
{
    char line[200];
    int16_t i;
    for (i = 0; i < NItems; ++i) {
        if (Items[i].badutf8 < 0) continue;
        snprintf(line, sizeof line,
                 "warning: '%.40s%s': bytes that are not UTF-8, the first at offset %ld, are taken as Windows-1252",
                 Items[i].word, strlen(Items[i].word) > 40 ? "..." : "", Items[i].badutf8);
        Say(line, 0);
    }
}

/* A block of any size under fmt: AddToClipboard takes at most 32767 bytes. */
static int16_t PlaceBlock(UINT fmt, const char* data, DWORD len)
{
    HGLOBAL h;
    char* p;
    if (len <= 0x7FFF) return AddToClipboard(0, fmt, data, (int16_t)len, 0);
    h = GlobalAlloc(GMEM_MOVEABLE, len);
    if (!h) return -1;
    p = (char*)GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return -2;
    }
    memcpy(p, data, len);
    GlobalUnlock(h);
    if (!SetClipboardData(fmt, h)) {
        GlobalFree(h);
        return -1;
    }
    return 0;
}

/* One item on the open clipboard; 0 or the library's failure code. */
static int16_t PlaceItem(const tItem* item)
{
    UINT fmt = CF_TEXT;
    if (item->kind->link) return AddLinkToClipboard(0, item->data, item->name, 0);
    if (item->name[0]) fmt = RegisterClipboardFormat(item->name);
    if (!fmt) return -3;
    return PlaceBlock(fmt, item->data, item->len);
}

/* "tavik-place: 3 formats, 12 bytes" */
static void ShowHeld(HWND hWnd)
{
    char caption[64];
    int16_t i, formats = 0;
    DWORD bytes = 0;
    for (i = 0; i < NItems; ++i) {
        formats += ItemFormats(&Items[i]);
        bytes += ItemBytes(&Items[i]);
    }
    snprintf(caption, sizeof caption, "tavik-place: %d format%s, %lu byte%s", formats, formats == 1 ? "" : "s",
             (unsigned long)bytes, bytes == 1 ? "" : "s");
    SetWindowText(hWnd, caption);
}

/* Every item in one bracket, or none: a failure empties the clipboard again. */
static int16_t PlaceAll(HWND hWnd)
{
    char why[160];
    int16_t i, r = 0;
    if (!OpenClipboard(hWnd)) return Say("the clipboard is held open by another program: nothing placed", EXIT_REFUSED);
    EmptyClipboard();
    for (i = 0; i < NItems && r == 0; ++i) r = PlaceItem(&Items[i]);
    if (r != 0) {
        EmptyClipboard();
        CloseClipboard();
        snprintf(why, sizeof why, "the clipboard took item %d only in part (%s): it is left empty", i,
                 r == -1 ? "no memory" : "a block could not be locked");
        return Say(why, EXIT_REFUSED);
    }
    CloseClipboard();
    Holding = TRUE;
    ShowHeld(hWnd);
    return 0;
}

LRESULT CALLBACK PLACEWNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROYCLIPBOARD:
        /* another program took the clipboard: nothing is left to hold */
        if (Holding) {
            Holding = FALSE;
            DestroyWindow(hWnd);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}

/* The window that owns the clipboard; 0 when it could not be made. */
static HWND OpenPlaceWindow(HINSTANCE hInstance, HINSTANCE hPrevInstance, int16_t nCmdShow)
{
    WNDCLASS wc;
    HWND hWnd;
    if (!hPrevInstance) {
        memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = PLACEWNDPROC;
        wc.hInstance = hInstance;
        wc.hIcon = LoadIcon(0, IDI_APPLICATION);
        wc.hCursor = LoadCursor(0, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = "PlaceClass";
        if (!RegisterClass(&wc)) return 0;
    }
    hWnd = CreateWindow("PlaceClass", "tavik-place", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 320, 80, 0, 0,
                        hInstance, NULL);
    if (hWnd) ShowWindow(hWnd, nCmdShow);
    return hWnd;
}

int16_t PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int16_t nCmdShow)
{
    char why[200];
    HWND hWnd;
    MSG msg;
    int16_t r;

    if (strcmp(lpszCmdLine, "--help") == 0 || strcmp(lpszCmdLine, "-h") == 0) {
        fputs(Usage, stdout);
        return 0;
    }
    NItems = ReadItems(lpszCmdLine, Items, why, sizeof why);
    if (NItems < 0) {
        FreeItems();
        return Say(why, EXIT_USAGE);
    }
    WarnNotUtf8();
    hWnd = OpenPlaceWindow(hInstance, hPrevInstance, nCmdShow);
    r = hWnd ? PlaceAll(hWnd) : Say("no window could be made: nothing placed", EXIT_REFUSED);
    FreeItems();
    if (r != 0) {
        if (hWnd) DestroyWindow(hWnd);
        return r;
    }
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return (int16_t)msg.wParam;
}
