// choose.h: which desktop a run gets.
#pragma once

#include <functional>
#include <string>

#include "run.h"

namespace plat {

enum class Platform { Offscreen, X11 };

// A script is offscreen input, so it means offscreen; --platform decides
// otherwise; with neither, x11 when a display opens and offscreen when none
// does, with one line to warn when nothing else was asked of the run (no
// output option).  For x11 the display is open when this returns.  False
// with a one-line message (exit 2): a script for x11, a display that does
// not open when x11 or that display (--display) was asked for.
// warn receives the driver's messages to the user during the run.
bool choose_platform(const RunOptions& o, const std::function<void(const std::string&)>& warn, Platform* out,
                     std::string* err);

}  // namespace plat
