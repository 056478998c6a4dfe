// compositor.h: a Wayland desktop of a test's own: weston with its X11
// backend on an Xvfb of the test's own, with XWayland for X clients, in a
// fresh runtime directory.  The X clients (our programs, xdotool, xwd) go
// to XWayland's display; Wayland clients (wl-copy, wl-paste) are run with
// the compositor's socket; the outer Xvfb is where weston's own input
// comes from, as a user's mouse would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xserver.h"

namespace wltest {

using xtest::milliseconds;

class Compositor {
public:
    // Starts the outer Xvfb and weston; returns once weston's socket exists
    // and its log names XWayland's display (ok() false and error() saying
    // why otherwise).  XWayland itself starts on its first client.
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // XWayland's display, ":N".
    const std::string& display() const { return display_; }
    // The Xvfb that weston's output window is on.
    const xtest::XServer& outer() const { return outer_; }
    pid_t pid() const { return weston_ ? weston_->pid() : -1; }
    std::string log() const;

    // A Wayland client started with the compositor's socket (and no DISPLAY).
    std::unique_ptr<xtest::Process> start_client(const std::vector<std::string>& argv) const;
    // The same, waited for.
    xtest::Output client(const std::vector<std::string>& argv, milliseconds timeout = milliseconds(10000)) const;

    // xdotool on the outer Xvfb: weston's own input, as from a user's mouse.
    xtest::Output pointer(const std::vector<std::string>& xdotool_args) const;
    // The pointer from outside weston's output to (x, y) of it, as weston
    // follows the pointer only once it has come into its window.
    void enter(int x, int y) const;
    // A click of button 1 at (x, y) of the output, the pointer come in first.
    void click(int x, int y) const;

    // Ends weston with that signal and waits for it (and XWayland) to go.
    void kill(int signal);

private:
    xtest::XServer outer_;
    std::string runtime_dir_, socket_, log_path_, display_, error_;
    std::unique_ptr<xtest::Process> weston_;
};

// A window of XWayland unmapped (withdrawn) or mapped again by another
// client, waited for until it is so (a map only when wait is true, as the
// program may end before it is looked at): how a window on weston is minimised
// and restored, and made to repaint.  false when it did not come to be.
// weston puts a window mapped again up and left of where it was, by its
// frame's offset, and xwd -id sees only the part left on the output.
bool unmap(const std::string& display, const std::string& window);
bool map(const std::string& display, const std::string& window, bool wait = true);
bool unmap_and_map(const std::string& display, const std::string& window);

}  // namespace wltest
