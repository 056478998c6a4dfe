// api_gdi.cpp: the public GDI operations.  MoveTo and LineTo are called
// once per point of a long drawing: while nothing traces or watches them
// they are inline in the program (windows.h), and come here only for what
// their quiet path does not do.
#include "core.h"
#include "draw.h"
#include "pace.h"
#include "trace.h"

using namespace plat;

HGDIOBJ WINAPI GetStockObject(int16_t fnObject) {
    trace::call(Op::GetStockObject, fnObject);
    if (enter(Op::GetStockObject)) return trace::result<HGDIOBJ>(0);
    return trace::result(stock_object(fnObject));
}

BOOL WINAPI TextOut(HDC hDC, int16_t x, int16_t y, LPCSTR lpString, int16_t nCount) {
    trace::call(Op::TextOut, hDC, x, y, trace::TextN{lpString, nCount}, nCount);
    if (enter(Op::TextOut)) return trace::result<BOOL>(FALSE);
    BOOL r = text_out(hDC, x, y, lpString, nCount);
    if (r) pace_charge();
    return trace::result(r);
}

// The out-of-line parts of the inline MoveTo and LineTo in windows.h.  A
// pace keeps the calls on the watched paths, so that they pay it here.
namespace {

[[gnu::noinline]] DWORD move_to_watched(HDC hDC, int16_t x, int16_t y) {
    trace::call(Op::MoveTo, hDC, x, y);
    if (enter(Op::MoveTo)) return trace::result_point(0);
    return trace::result_point(move_to(hDC, x, y));
}

[[gnu::noinline]] BOOL line_to_watched(HDC hDC, int16_t x, int16_t y) {
    trace::call(Op::LineTo, hDC, x, y);
    if (enter(Op::LineTo)) return trace::result<BOOL>(FALSE);
    BOOL r = line_to(hDC, x, y);
    if (r) pace_charge();
    return trace::result(r);
}

}  // namespace

DWORD plat_detail::move_to_call(HDC hDC, int16_t x, int16_t y) {
    if (quiet_call(Op::MoveTo)) return move_to(hDC, x, y);
    return move_to_watched(hDC, x, y);
}

BOOL plat_detail::line_to_call(HDC hDC, int16_t x, int16_t y) {
    if (quiet_call(Op::LineTo)) return line_to(hDC, x, y);
    return line_to_watched(hDC, x, y);
}

BOOL plat_detail::line_to_rest(QuickDC* q, int x0, int y0, int x1, int y1) {
    DC* dc = static_cast<DC*>(q);
    if (in_step_box(q->step, x0, y0)) return line_from_step_box(dc, x0, y0, x1, y1);
    // The line started outside the step box, where the box fell short: it
    // is made again to cover what is damaged now.
    line_from(dc, x0, y0, x1, y1);
    dc_restep(dc);
    return TRUE;
}
