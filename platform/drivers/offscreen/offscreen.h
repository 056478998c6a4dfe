// offscreen.h: the headless desktop's driver.  Its input is a script, run
// line by line in file order; its output is PNG screenshots.
//
// A plain line runs when the program waits with an empty queue, one line a
// wait; an `at OPERATION N:` line runs from the operation's trigger hook just
// before that call does its work.  Only the first line not yet run is armed.
// When the program waits and no plain line is next, the script is done: the
// screenshot is taken and a close request delivered, once; waiting again
// after that with nothing to run tells the core that no input will come.
#pragma once

#include <functional>
#include <string>

#include "driver.h"
#include "script.h"

namespace plat::offscreen {

struct Config {
    std::string screenshot_path;  // taken when the script is done or the run ends; "" for none
    // Receives each warning, one line without its newline.
    std::function<void(const std::string&)> warn;
    // Receives the line about an output that could not be written.
    std::function<void(const std::string&)> lost;
    // --follow-clipboard: a clipboard line that changed the clipboard
    // uncovers the windows (the script is another program).
    bool follow_clipboard = false;
    uint32_t ms_per_wait = 10;    // the virtual clock's step
    bool scripted = false;        // a script was given: it plays the other programs
};

// The driver table (wait, now_ms; nothing to present).
const Driver* driver();

// The table of another driver, under with the script's wait over its own:
// the lines run at the program's waits, as offscreen, and once the script
// is done (the screenshot taken and the close request sent) the waits are
// under's.  A line waiting for a call waits through under's waits, as the
// display's input may yet make that call.  Input and time are under's
// throughout.
const Driver* played_on(const Driver* under);

// As a row of the drivers' table: it runs anywhere, and opening it opens
// nothing (start() takes the run's script); close has nothing to let go.
bool probe(const DriverConfig& config, std::string* why);
const Driver* open(const DriverConfig& config, std::string* err);
void close();

// Takes the script for this run, installs the trigger hook and runs the
// `at start:` lines.  Call after desktop_init() and before WinMain.
void start(Script script, Config config);

// After WinMain: the screenshot if not taken yet (of the window's last
// picture), a warning for every line that never ran, the hook removed.
void finish();

// A warning, with the reason, for every line that has not run, and for
// every fault that a line asked for and no call used (idempotent).
void warn_unrun();


}  // namespace plat::offscreen
