// choose.cpp: the choice of the desktop, and the opening of the display.
#include "choose.h"

#include <cstdlib>

#include "x11.h"

namespace plat {

namespace {

bool has_script(const RunOptions& o) { return !o.script_path.empty() || !o.script_text.empty(); }

// A run offscreen that nobody asked for shows nothing and writes nothing:
// the user is told why, and how to get the picture.
void say_offscreen(const RunOptions& o, const std::string& why,
                   const std::function<void(const std::string&)>& warn) {
    if (!o.platform.empty() || has_script(o) || asks_output(o)) return;
    warn(why + ": the run was offscreen (--screenshot=FILE saves its picture, --platform=x11 asks for a window)");
}

}  // namespace

bool choose_platform(const RunOptions& o, const std::function<void(const std::string&)>& warn, Platform* out,
                     std::string* err) {
    *out = Platform::Offscreen;
    if (o.platform == "offscreen") return true;
    if (o.platform.empty() && has_script(o)) return true;
    if (o.platform == "x11" && has_script(o)) {
        *err = "a script is input for the offscreen desktop: --script cannot go with --platform=x11";
        return false;
    }
    // A display named on the command line is asked for as much as the platform is.
    bool asked = o.platform == "x11" || !o.display.empty();
    if (!asked && !getenv("DISPLAY")) {
        say_offscreen(o, "no display (DISPLAY is not set)", warn);
        return true;
    }
    std::string why;
    if (!x11::open(x11::Config{o.display, o.module_name, warn}, &why)) {
        if (!asked) {
            say_offscreen(o, why, warn);
            return true;
        }
        *err = why;
        return false;
    }
    *out = Platform::X11;
    return true;
}

}  // namespace plat
