// api_clipboard.cpp: the public USER clipboard operations.  Each traces its
// call, counts it (script triggers, injected faults) and calls
// clipboard.cpp; an injected fault gives the failure value and changes
// nothing.
#include "clipboard.h"
#include "driver.h"
#include "trace.h"

using namespace plat;

// The same window may open again while it holds the clipboard and gets TRUE, but no count is kept:
// one CloseClipboard ends the hold. A second window gets FALSE meanwhile.
BOOL WINAPI OpenClipboard(HWND hWnd) {
    trace::call(Op::OpenClipboard, hWnd);
    if (enter(Op::OpenClipboard)) return trace::result<BOOL>(FALSE);
    return trace::result(clip::open(hWnd));
}

BOOL WINAPI CloseClipboard(void) {
    trace::call(Op::CloseClipboard);
    if (enter(Op::CloseClipboard)) return trace::result<BOOL>(FALSE);
    return trace::result(clip::close());
}

// Needs the clipboard open. The old owner gets WM_DESTROYCLIPBOARD before the data is freed, then
// the opener becomes the owner.
BOOL WINAPI EmptyClipboard(void) {
    trace::call(Op::EmptyClipboard);
    if (enter(Op::EmptyClipboard)) return trace::result<BOOL>(FALSE);
    return trace::result(clip::empty());
}

BOOL WINAPI IsClipboardFormatAvailable(UINT wFormat) {
    trace::call(Op::IsClipboardFormatAvailable, wFormat);
    if (enter(Op::IsClipboardFormatAvailable)) return trace::result<BOOL>(FALSE);
    return trace::result(clip::is_available(wFormat));
}

HANDLE WINAPI GetClipboardData(UINT wFormat) {
    trace::call(Op::GetClipboardData, wFormat);
    if (enter(Op::GetClipboardData)) return trace::result<HANDLE>(0);
    // This can reach the driver: a format that was only offered is rendered on its first request.
    // The handle stays the clipboard's, so the caller must not free it.
    return trace::result(clip::get_data(wFormat));
}

// On success the block belongs to the clipboard. On 0, from a fault or a refusal, its ownership is
// unchanged, so a caller still has its own block to free.
HANDLE WINAPI SetClipboardData(UINT wFormat, HANDLE hMem) {
    trace::call(Op::SetClipboardData, wFormat, hMem);
    if (enter(Op::SetClipboardData)) return trace::result<HANDLE>(0);
    return trace::result(clip::set_data(wFormat, hMem));
}

// Start with 0 and pass each answer back in: with formats 1 and 2 placed, 0 gives 1, 1 gives 2,
// and 2 gives 0, the end.
UINT WINAPI EnumClipboardFormats(UINT wFormat) {
    trace::call(Op::EnumClipboardFormats, wFormat);
    if (enter(Op::EnumClipboardFormats)) return trace::result<UINT>(0);
    return trace::result(clip::enum_formats(wFormat));
}

int16_t WINAPI GetClipboardFormatName(UINT wFormat, LPSTR lpszFormatName, int16_t cchMaxCount) {
    trace::call(Op::GetClipboardFormatName, wFormat, trace::Out{lpszFormatName}, cchMaxCount);
    if (enter(Op::GetClipboardFormatName)) return trace::result<int16_t>(0);
    // The count leaves out the NUL: a cchMaxCount of 50 copies at most 49 characters. Formats
    // without a registered name give 0 and leave the buffer untouched.
    return trace::result(clip::get_format_name(wFormat, lpszFormatName, cchMaxCount));
}

UINT WINAPI RegisterClipboardFormat(LPCSTR lpszFormat) {
    trace::call(Op::RegisterClipboardFormat, trace::Text{lpszFormat});
    if (enter(Op::RegisterClipboardFormat)) return trace::result<UINT>(0);
    return trace::result(clip::register_format(lpszFormat));
}

BOOL WINAPI PlatClipboardShared(void) {
    trace::call(Op::PlatClipboardShared);
    enter(Op::PlatClipboardShared);
    return trace::result<BOOL>(driver().clipboard_shared() ? TRUE : FALSE);
}
