// x11.h: the driver for a real X display: a top-level X window per
// window of the program, the pointer as the original delivered it, and
// progressive presentation of the framebuffers.
#pragma once

#include <functional>
#include <string>

#include "driver.h"

namespace plat::x11 {

struct Config {
    std::string display;         // "" for $DISPLAY
    std::string module_name;     // WM_CLASS's instance part
    // Receives each message for the user, one line without its newline.
    std::function<void(const std::string&)> warn;
};

// Opens the display; false with a one-line reason naming it.
bool open(const Config& config, std::string* err);

// The driver table; valid between open() and close().
const Driver* driver();

// Windows, the watching thread and the connection, all let go.
void close();

}  // namespace plat::x11
