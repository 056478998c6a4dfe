// program.h: one of our executables running on a test's X server, found by
// its window, and what Debian's X clients and our xfix say about it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pixels.h"
#include "xserver.h"

namespace xtest {

// openbox on the test's server, managing windows once the constructor
// returns (ok() false with the reason otherwise); it ends with the object.
class WindowManager {
public:
    explicit WindowManager(const XServer& x);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<Process> wm_;
    std::string error_;
};

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;  // absolute position on the screen
};

class Program {
public:
    // Starts exe with args on the server, with DISPLAY set to it or, with
    // display_in_env false, no DISPLAY at all (for --display=NAME).
    Program(const XServer& x, const std::string& exe, const std::vector<std::string>& args,
            bool display_in_env = true);
    // The same on a display that is not an Xvfb of ours (a compositor's XWayland).
    Program(const std::string& display, const std::string& exe, const std::vector<std::string>& args);

    Process& process() { return proc_; }
    // The program's viewable window (found by its _NET_WM_PID) as a decimal
    // id; "" when none showed before the timeout.
    const std::string& window(milliseconds timeout = milliseconds(10000));
    // Runs an X client with the server's display.
    Output x(const std::vector<std::string>& argv, milliseconds timeout = milliseconds(10000)) const;
    // Runs xfix: args (options and the command), the window's id, then the
    // command's own arguments: xfix({"expose"}, {"0", "0", "640", "480"}).
    Output xfix(std::vector<std::string> args, const std::vector<std::string>& after = {},
                milliseconds timeout = milliseconds(10000));
    // The same, started and not waited for.
    std::unique_ptr<Process> start_xfix(std::vector<std::string> args, const std::vector<std::string>& after = {});
    // xfix started to run a command as soon as the caption contains text;
    // returns once it watches the caption.
    std::unique_ptr<Process> when_caption(const std::string& text, const std::vector<std::string>& command);
    // Waits until the caption contains text.
    bool wait_caption(const std::string& text, milliseconds timeout = milliseconds(10000));
    // What xprop prints for one property of the window, without the last newline.
    std::string property(const std::string& name);
    Geometry geometry();
    Picture pixels();
    // Waits until the window's picture differs from before.
    bool wait_for_change(const Picture& before, milliseconds timeout = milliseconds(10000));
    // Waits until two pictures in a row are the same, and gives that picture.
    Picture stable_pixels(milliseconds timeout = milliseconds(10000));
    // Why no window showed: the end of the run if it ended, else a note.
    std::string no_window();
    // Waits for the end, killing the program at the timeout.
    Output end(milliseconds timeout = milliseconds(15000)) { return proc_.wait(timeout); }

private:
    std::string display_;
    Process proc_;
    std::string window_;
};

// The screenshot of exe run offscreen with the script text given: the
// picture that the same input must give on the X server.
Picture offscreen_picture(const std::string& exe, const std::string& script);

// The lines of a trace for the messages named, each with the lines nested
// in it (the calls it made, the messages it sent) up to its "< result".
std::string messages(const std::string& trace, const std::vector<std::string>& names);

// The lines of a trace that start (after the indentation) with one of the
// texts given, with their indentation, and the "= RESULT" lines of those
// calls whose result came after lines nested in them.
std::string lines_with(const std::string& trace, const std::vector<std::string>& starts);

}  // namespace xtest
