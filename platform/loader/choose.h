// choose.h: which desktop a run gets.
#pragma once

#include <functional>
#include <string>

#include "drivers.h"
#include "run.h"
#include "script.h"

namespace plat {

// A script is offscreen input, so it means the driver that takes one,
// unless --platform names one that plays it; --platform names the driver
// otherwise; with neither, the drivers' rows in
// order, the first that opens (x11 when a display opens, else offscreen),
// with one line to warn when one was passed over and nothing else was asked
// of the run (no output option).  The driver is open when this returns.
// False with a one-line message (exit 2): a script for a driver that plays
// none, a driver that does not open when it was asked for by name or by its
// display (--display).  warn receives the driver's messages to the user
// during the run.
bool choose_platform(const RunOptions& o, const std::function<void(const std::string&)>& warn,
                     const DriverRow** row, const Driver** driver, std::string* err);

// Whether every line of the script can be played on the driver of row;
// false with the first line that cannot, named with its action (exit 2).
bool script_plays_on(const offscreen::Script& script, const DriverRow& row, std::string* err);

}  // namespace plat
