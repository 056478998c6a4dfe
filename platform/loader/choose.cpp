// choose.cpp: the choice of the desktop from the drivers' table, and its opening.
#include "choose.h"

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

// The driver named by --platform: it opens, or the run does not start.
bool open_named(const RunOptions& o, const DriverConfig& config, const DriverRow& r, const Driver** driver,
                std::string* err) {
    if (has_script(o) && !r.plays_script) {
        *err = "a script is input for the offscreen desktop: --script cannot go with --platform=" + std::string(r.name);
        return false;
    }
    *driver = r.open(config, err);
    return *driver != nullptr;
}

}  // namespace

bool choose_platform(const RunOptions& o, const std::function<void(const std::string&)>& warn,
                     const DriverRow** row, const Driver** driver, std::string* err) {
    DriverConfig config{o.display, o.module_name, warn, o.follow_clipboard};
    if (!o.platform.empty()) {
        *row = find_driver(o.platform);  // the options let through only the table's names
        return open_named(o, config, **row, driver, err);
    }
    std::string passed_over;  // why the first driver passed over was not the run's
    for (const DriverRow& r : driver_rows()) {
        if (has_script(o) && !r.takes_script) continue;
        std::string why;
        if (r.probe(config, &why) && (*driver = r.open(config, &why))) {
            *row = &r;
            if (!passed_over.empty()) say_offscreen(o, passed_over, warn);
            return true;
        }
        // A display named on the command line asks for its driver as much as --platform does.
        if (r.takes_display && !o.display.empty()) {
            *err = why;
            return false;
        }
        if (passed_over.empty()) passed_over = why;
    }
    *err = "no driver can run here";
    return false;
}

bool script_plays_on(const offscreen::Script& script, const DriverRow& row, std::string* err) {
    for (const offscreen::Line& l : script.lines) {
        if (row.plays_clipboard_lines || !offscreen::clipboard_action(l.action)) continue;
        *err = script.name + ":" + std::to_string(l.number) + ": " + offscreen::action_name(l.action) +
               ": the offscreen desktop's alone: on " + row.name +
               " the clipboard is " + row.clipboard + ", where another program places data itself";
        return false;
    }
    return true;
}

}  // namespace plat
