// browser_clipboard.h: the browser's clipboard for the web driver.
#pragma once

#include "shared.h"

namespace plat::web {

// The program is about to look at the clipboard: another owner's formats
// from what the browser's clipboard holds now (see browser_clipboard.cpp).
void clipboard_sync(Shared& s);
// The program changed the clipboard, and closed it: what it placed goes to
// the browser's clipboard.
void clipboard_changed();
void clipboard_closed();

}  // namespace plat::web
