// drivers.h: the drivers of this build, one row each.  --platform=NAME
// names a row; without it, the rows are tried in order and the first that
// opens is the run's.  A new driver is a row here and a folder beside.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "driver.h"

namespace plat {

struct DriverRow {
    const char* name;
    // Whether it can run here (a display to open, say); false with the
    // reason, and the next row is tried.
    bool (*probe)(const DriverConfig& config, std::string* why);
    // Opens it: its table, or null with a one-line reason.
    const Driver* (*open)(const DriverConfig& config, std::string* err);
    // Lets go of what open took.
    void (*close)();
    bool takes_script;   // its input is a script: a run with one and no --platform picks it
    // --platform=NAME --script=FILE plays the script there, beside the
    // driver's own input; the clipboard lines only where the clipboard is
    // the desktop's own, not another program's on a display.
    bool plays_script;
    bool plays_clipboard_lines;
    const char* clipboard;  // whose the clipboard is there, for messages ("the display's")
    bool takes_display;  // --display names its display, and so asks for it
};

// In the order that a run asked for nothing in particular tries them.
std::span<const DriverRow> driver_rows();

// The row of that name, or null.
const DriverRow* find_driver(std::string_view name);

// The rows' names for a message, in alphabetical order: "a, b or c".
std::string driver_names();

}  // namespace plat
