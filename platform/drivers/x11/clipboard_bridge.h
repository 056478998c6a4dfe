// clipboard.h: the core's clipboard bridged to the CLIPBOARD selection.
//
// Another client owning CLIPBOARD is "another program" to the core: its
// targets become offered formats (clipboard_sync), fetched when the
// program asks (clipboard_render) and kept until XFixes says the owner
// changed.  What the program places is published at CloseClipboard and
// served from the core's blocks; at the end a clipboard manager is asked
// to save it.  A clipboard call that waits for another client never runs
// program code: it answers requests for our own selection and pings, and
// keeps a bounded store of other events for the event table.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>

#include "windows.h"

namespace plat::x11 {

// After the connection opened: our selection window, XFixes, the hooks,
// and where warnings go.
void clipboard_init(const std::function<void(const std::string&)>& warn);
// Before the connection closes: the handoff to a clipboard manager.
void clipboard_exit();

// The driver table's members.
void clipboard_sync();
void clipboard_render(UINT fmt);
void clipboard_changed();
void clipboard_closed();

// Waits as every clipboard call does, until done() accepts an event or
// now_ms() reaches until; false then, or when the connection broke.
bool clipboard_wait(const std::function<bool(const xcb_generic_event_t*)>& done, uint64_t until);

// A server time of now, asked as a clipboard wait; CurrentTime when the
// server does not say within the bound.
xcb_timestamp_t clipboard_server_time();

// An event that a clipboard wait kept for the event table, oldest first;
// null when none is left.
xcb_generic_event_t* clipboard_take_kept();

}  // namespace plat::x11
