/*
 * windows.h: the one header that program code includes.
 *
 * It declares the 16-bit Windows types, constants, records and operations
 * that the programs call, with the widths of the original: handles, WORD,
 * UINT and WPARAM are 16-bit unsigned, BOOL and the original's int
 * parameters are 16-bit signed, LONG, LPARAM and LRESULT are 32-bit signed.
 * Far pointers are plain pointers.  Strings are 8-bit Windows-1252.
 *
 * Everything behind these declarations lives in platform/core; see
 * platform/README.md for which messages each operation sends.
 */
#ifndef PLATFORM_WINDOWS_H
#define PLATFORM_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

/* Calling-convention and pointer-size words of the original; nothing here. */
#define FAR
#define NEAR
#define PASCAL
#define WINAPI
#define CALLBACK
#define _export

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint16_t UINT;
typedef int16_t BOOL;
typedef int32_t LONG;
typedef uint16_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef uint16_t ATOM;

typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;

typedef uint16_t HANDLE;
typedef uint16_t HWND;
typedef uint16_t HDC;
typedef uint16_t HGLOBAL;
typedef uint16_t HINSTANCE;
typedef uint16_t HMODULE;
typedef uint16_t HICON;
typedef uint16_t HCURSOR;
typedef uint16_t HBRUSH;
typedef uint16_t HMENU;
typedef uint16_t HGDIOBJ;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#ifndef NULL
#define NULL 0
#endif

#define LOWORD(l) ((WORD)((DWORD)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)((WORD)(i)))

/* Messages */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_DESTROYCLIPBOARD 0x0307
#define WM_USER 0x0400

/* WM_SIZE wParam */
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

/* WM_SYSCOMMAND wParam */
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

/* Mouse key state in wParam */
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

/* Virtual-key codes; the letters and digits are their ASCII capitals */
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

/* WM_ACTIVATE wParam */
#define WA_INACTIVE 0
#define WA_ACTIVE 1

/* PeekMessage */
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* Class styles */
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

/* Window styles */
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW 0x00CF0000L

#define CW_USEDEFAULT ((int16_t)0x8000)

/* ShowWindow */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

/* Stock objects */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

/* Standard icons and cursors */
#define IDI_APPLICATION MAKEINTRESOURCE(0x7F00)
#define IDC_ARROW MAKEINTRESOURCE(0x7F00)

/* Global memory */
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

/* Clipboard formats */
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_OWNERDISPLAY 0x0080
#define CF_DSPTEXT 0x0081
#define CF_DSPBITMAP 0x0082
#define CF_DSPMETAFILEPICT 0x0083
#define CF_PRIVATEFIRST 0x0200
#define CF_PRIVATELAST 0x02FF
#define CF_GDIOBJFIRST 0x0300
#define CF_GDIOBJLAST 0x03FF

typedef struct tagPOINT {
    int16_t x;
    int16_t y;
} POINT;

typedef struct tagRECT {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
} RECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef LRESULT (CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int16_t cbClsExtra;
    int16_t cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
} PAINTSTRUCT;

/* The program's entry, defined by the program and called by the loader. */
int16_t PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int16_t nCmdShow);

/* USER: windows and messages */
ATOM WINAPI RegisterClass(const WNDCLASS* lpWndClass);
HWND WINAPI CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int16_t x, int16_t y,
                         int16_t nWidth, int16_t nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                         LPVOID lpParam);
BOOL WINAPI ShowWindow(HWND hWnd, int16_t nCmdShow);
void WINAPI UpdateWindow(HWND hWnd);
BOOL WINAPI DestroyWindow(HWND hWnd);
LRESULT WINAPI DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI SetWindowText(HWND hWnd, LPCSTR lpString);
int16_t WINAPI GetWindowText(HWND hWnd, LPSTR lpString, int16_t nMaxCount);
void WINAPI MoveWindow(HWND hWnd, int16_t x, int16_t y, int16_t nWidth, int16_t nHeight, BOOL bRepaint);
void WINAPI GetClientRect(HWND hWnd, RECT* lpRect);
BOOL WINAPI IsWindow(HWND hWnd);
HICON WINAPI LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR WINAPI LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);
BOOL WINAPI GetMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LONG WINAPI DispatchMessage(const MSG* lpMsg);
void WINAPI PostQuitMessage(int16_t nExitCode);
BOOL WINAPI PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
void WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
HDC WINAPI BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
void WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC WINAPI GetDC(HWND hWnd);
int16_t WINAPI ReleaseDC(HWND hWnd, HDC hDC);

/* USER: clipboard */
BOOL WINAPI OpenClipboard(HWND hWnd);
BOOL WINAPI CloseClipboard(void);
BOOL WINAPI EmptyClipboard(void);
BOOL WINAPI IsClipboardFormatAvailable(UINT wFormat);
HANDLE WINAPI GetClipboardData(UINT wFormat);
HANDLE WINAPI SetClipboardData(UINT wFormat, HANDLE hMem);
UINT WINAPI EnumClipboardFormats(UINT wFormat);
int16_t WINAPI GetClipboardFormatName(UINT wFormat, LPSTR lpszFormatName, int16_t cchMaxCount);
UINT WINAPI RegisterClipboardFormat(LPCSTR lpszFormat);

/* This platform's own, which no Windows had: nonzero when programs other
 * than this one can read the clipboard (a display's; on the offscreen
 * desktop, the script's), 0 when it is this run's alone. */
BOOL WINAPI PlatClipboardShared(void);

/* The platform's records behind the inline quiet paths below; program
 * code names nothing in them. */
#include "../core/quick_paths.h"

/* The empty poll between two triangles of a long drawing: loads and
 * compares.  The quiet paths of these calls are marked likely: the compiler
 * then lays them out with no taken branch, which costs a long drawing more
 * than the instructions do.  The builtin bit cast: emscripten's libc++
 * has no std::bit_cast. */
inline BOOL WINAPI PeekMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (__builtin_expect(__builtin_bit_cast(uint64_t, plat_detail::g_poll_words) == 0 &&
                             !plat_detail::g_poll_due.load(std::memory_order_relaxed),
                         1)) {
        ++plat_detail::g_op_state[plat_detail::kOpPeekMessage].calls;
        return FALSE;
    }
    return plat_detail::peek_message_call(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
}

/* GDI */
HGDIOBJ WINAPI GetStockObject(int16_t fnObject);
BOOL WINAPI TextOut(HDC hDC, int16_t x, int16_t y, LPCSTR lpString, int16_t nCount);

inline DWORD WINAPI MoveTo(HDC hDC, int16_t x, int16_t y) {
    plat_detail::QuickDC* dc = plat_detail::g_quick_dc[hDC];
    if (__builtin_expect(plat_detail::g_watched || !dc, 0)) return plat_detail::move_to_call(hDC, x, y);
    ++plat_detail::g_op_state[plat_detail::kOpMoveTo].calls;
    DWORD old = static_cast<DWORD>(MAKELONG(dc->cur_x, dc->cur_y));
    dc->cur_x = x;
    dc->cur_y = y;
    return old;
}

/* A line of at most one step from inside the step box, most of a small
 * figure's, is drawn here; any other goes to line_to_rest. */
inline BOOL WINAPI LineTo(HDC hDC, int16_t x, int16_t y) {
    plat_detail::QuickDC* dc = plat_detail::g_quick_dc[hDC];
    if (__builtin_expect(plat_detail::g_watched || !dc, 0)) return plat_detail::line_to_call(hDC, x, y);
    ++plat_detail::g_op_state[plat_detail::kOpLineTo].calls;
    const int x0 = dc->cur_x, y0 = dc->cur_y;
    dc->cur_x = x;
    dc->cur_y = y;
    /* Unsigned differences: a step is one of -1, 0 and 1 on each axis. */
    const plat_detail::StepBox& b = dc->step;
    const unsigned udx = static_cast<unsigned>(x) - static_cast<unsigned>(x0);
    const unsigned udy = static_cast<unsigned>(y) - static_cast<unsigned>(y0);
    if (__builtin_expect(plat_detail::in_step_box(b, x0, y0) && udx + 1 <= 2 && udy + 1 <= 2, 1)) {
        if (udx | udy) b.px[y0 * b.stride + x0] = b.color;
        return TRUE;
    }
    return plat_detail::line_to_rest(dc, x0, y0, x, y);
}

/* KERNEL: global memory */
HGLOBAL WINAPI GlobalAlloc(UINT wFlags, DWORD dwBytes);
void FAR* WINAPI GlobalLock(HGLOBAL hMem);
BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
DWORD WINAPI GlobalSize(HGLOBAL hMem);

#endif
