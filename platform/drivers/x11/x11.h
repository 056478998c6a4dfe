// x11.h: the driver for a real X display: a top-level X window per
// window of the program, the pointer as the original delivered it, and
// progressive presentation of the framebuffers.
#pragma once

#include <string>

#include "driver.h"

namespace plat::x11 {

// The display and the module name (WM_CLASS's instance part).
using Config = DriverConfig;

// Whether a display may open here: one is named, or DISPLAY is set; false
// with the reason.
bool probe(const Config& config, std::string* why);

// Opens the display and returns the driver table; null with a one-line
// reason naming the display.
const Driver* open(const Config& config, std::string* err);

// The driver table; valid between open() and close().
const Driver* driver();

// Windows, the watching thread and the connection, all let go.
void close();

}  // namespace plat::x11
