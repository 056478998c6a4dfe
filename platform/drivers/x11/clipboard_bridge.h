// clipboard_bridge.h: the core's clipboard bridged to the CLIPBOARD
// selection, both ways.
//
// Another client owning CLIPBOARD is "another program" to the core
// (fetch.h); what the program places is published at CloseClipboard and
// served from the core's blocks (serve.h); at the end a clipboard manager
// is asked to save it.  XFixes, or the SelectionClear of our own, says
// when the owner changed.
#pragma once

#include <xcb/xcb.h>

#include "windows.h"

namespace plat::x11 {

// After the connection opened: our selection window and XFixes.
void clipboard_init();
// Before the connection closes: the handoff to a clipboard manager.
void clipboard_exit();

// The driver table's members (driver.h).
void clipboard_changed();
void clipboard_closed();

// A SelectionClear or XFixes' notice that another owner took CLIPBOARD:
// the core hears that another program emptied the clipboard.
void clipboard_event(const xcb_generic_event_t* e);

}  // namespace plat::x11
