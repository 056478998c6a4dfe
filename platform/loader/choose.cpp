// choose.cpp: the choice of the desktop, and the opening of the display.
#include "choose.h"

#include <cstdlib>

#include "x11.h"

namespace plat {

namespace {

bool has_script(const RunOptions& o) { return !o.script_path.empty() || !o.script_text.empty(); }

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
    bool asked = o.platform == "x11";
    if (!asked && o.display.empty() && !getenv("DISPLAY")) return true;
    std::string why;
    if (!x11::open(x11::Config{o.display, o.module_name, warn}, &why)) {
        if (!asked) return true;
        *err = why;
        return false;
    }
    *out = Platform::X11;
    return true;
}

}  // namespace plat
