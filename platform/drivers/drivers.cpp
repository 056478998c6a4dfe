// drivers.cpp: the table of drivers.
#include "drivers.h"

#include <algorithm>
#include <vector>

#include "offscreen.h"
#ifdef __EMSCRIPTEN__
#include "web.h"
#else
#include "x11.h"
#endif

namespace plat {

namespace {

// A real window when a display opens (a page, in the web build); else the
// desktop that needs nothing.
const DriverRow kRows[] = {
#ifdef __EMSCRIPTEN__
    // A script plays in the page's window; the browser's clipboard is every page's and program's, not the script's.
    {.name = "web", .probe = web::probe, .open = web::open, .close = web::close,
     .takes_script = false, .plays_script = true, .plays_clipboard_lines = false, .clipboard = "the browser's",
     .takes_display = false},
#else
    {.name = "x11", .probe = x11::probe, .open = x11::open, .close = x11::close,
     .takes_script = false, .plays_script = true, .plays_clipboard_lines = false, .clipboard = "the display's",
     .takes_display = true},
#endif
    {.name = "offscreen", .probe = offscreen::probe, .open = offscreen::open, .close = offscreen::close,
     .takes_script = true, .plays_script = true, .plays_clipboard_lines = true, .clipboard = "the desktop's own",
     .takes_display = false},
};

}  // namespace

std::span<const DriverRow> driver_rows() { return kRows; }

const DriverRow* find_driver(std::string_view name) {
    for (const DriverRow& r : kRows)
        if (name == r.name) return &r;
    return nullptr;
}

std::string driver_names() {
    std::vector<std::string_view> names;
    for (const DriverRow& r : kRows) names.push_back(r.name);
    std::sort(names.begin(), names.end());
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) s += i + 1 == names.size() ? " or " : ", ";
        s += names[i];
    }
    return s;
}

}  // namespace plat
