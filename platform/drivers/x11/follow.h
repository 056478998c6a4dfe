// follow.h: --follow-clipboard on a display.  A new owner of CLIPBOARD, as
// the server tells it through XFixes, invalidates the program's windows as
// an uncover does, so that the program's next WM_PAINT lists the new
// contents.  An owner that changes all the time costs at most one repaint
// every kFollowGapMs; the last change is always shown, when the gap since
// the one before has passed (the wait's deadline), and never while the
// program holds the clipboard open.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace plat::x11 {

// At most four repaints a second for clipboard changes.
constexpr uint32_t kFollowGapMs = 250;

// After clipboard_init: on when asked for and the server has XFixes; else
// off, with one line saying so.
void follow_init(bool asked);

// The server said that owner (None for none) took CLIPBOARD from another
// client: the change is shown now or held for the deadline.
void follow_owner(xcb_window_t owner);

// When a held change is to be shown (now_ms()), UINT64_MAX for none.
uint64_t follow_deadline();
// Shows a held change whose time has come.
void follow_due();

}  // namespace plat::x11
