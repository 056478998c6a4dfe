// program.cpp: running our executables under a test's X server.  The
// window is found by _NET_WM_PID through xdotool; its properties come from
// xprop, its place and size from xwininfo, its pixels from xwd.
#include "program.h"

#include <fstream>
#include <sstream>

namespace xtest {

namespace {

// The number after "label" in text, or -1.
int number_after(const std::string& text, const std::string& label) {
    // atoi skips the blanks after the label and stops at the first character that is no digit, so
    // "Width: 592" gives 592.
    size_t at = text.find(label);
    return at == std::string::npos ? -1 : atoi(text.c_str() + at + label.size());
}

size_t indent(const std::string& line) {
    size_t n = line.find_first_not_of(' ');
    // A blank line gives its length and not npos, because callers pass the result to line.compare,
    // which throws for a position past the end.
    return n == std::string::npos ? line.size() : n;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// The constructor does not throw or fail the test by itself; when openbox does not come up the
// reason is left in error_.
WindowManager::WindowManager(const XServer& x) {
    wm_ = std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"}, x.display());
    // openbox takes the screen early in its start but loses windows mapped
    // before its start is over, when it sets the work area; after that, a
    // probe window of ours must become viewable through it
    bool up = wait_until(
        [&] {
            // xprop prints " = " only when the property is set. An openbox that has ended stops
            // the wait early, and the check at the end reports it.
            return run({"xprop", "-root", "_NET_WORKAREA"}, x.display()).out.find(" = ") != std::string::npos ||
                   !wm_->running();
        },
        milliseconds(10000));
    // a probe whose map openbox lost is followed by another
    bool managed = false;
    // Up to five probes get 2 seconds each. None is started when the work area never appeared or
    // openbox has ended.
    for (int attempt = 0; up && !managed && attempt < 5 && wm_->running(); ++attempt) {
        Process probe({"xlogo"}, x.display());
        managed = wait_until(
            [&] {
                return run({"xdotool", "search", "--onlyvisible", "--class", "xlogo"}, x.display()).exit_code == 0;
            },
            milliseconds(2000));
    }
    up = up && managed;
    if (!up || !wm_->running()) error_ = "openbox did not start: " + wm_->err_so_far();
}

namespace {

std::vector<std::string> joined(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

// display_ is kept for the X tools in either case. With display_in_env false the program itself
// gets an empty display, so args have to tell it where to go.
Program::Program(const XServer& x, const std::string& exe, const std::vector<std::string>& args,
                 bool display_in_env)
    : display_(x.display()), proc_(joined(exe, args), display_in_env ? x.display() : "") {}

Program::Program(const std::string& display, const std::string& exe, const std::vector<std::string>& args)
    : display_(display), proc_(joined(exe, args), display) {}

// The id is looked up until found and then kept, so later calls cost nothing and go on naming the
// same window even if the program opens others. The result is empty when the time is up or the
// program ended without showing one; no_window then tells which.
const std::string& Program::window(milliseconds timeout) {
    if (!window_.empty()) return window_;
    wait_until(
        [&] {
            Output o = x({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(proc_.pid())});
            if (o.exit_code == 0 && !o.out.empty()) window_ = o.out.substr(0, o.out.find('\n'));
            return !window_.empty() || !proc_.running();
        },
        timeout);
    return window_;
}

std::string Program::no_window() {
    if (proc_.running())
        return "no window of pid " + std::to_string(proc_.pid()) + " showed; standard error: " + proc_.err_so_far() +
               "; the server's windows:\n" + x({"xwininfo", "-root", "-tree"}).out;
    // The program has already ended, so a wait of zero only collects its exit code and output.
    Output o = proc_.wait(milliseconds(0));
    return "the program ended with exit code " + std::to_string(o.exit_code) + " (signal " +
           std::to_string(o.signal) + "); standard error: " + o.err;
}

Output Program::x(const std::vector<std::string>& argv, milliseconds timeout) const {
    return run(argv, display_, timeout);
}

Output Program::xfix(std::vector<std::string> args, const std::vector<std::string>& after, milliseconds timeout) {
    return start_xfix(std::move(args), after)->wait(timeout);
}

// The command line is the tool, args, the window's id, then after. The verb is therefore the last
// of args and its operands go in after. The call to window() may itself wait for the window to
// show.
std::unique_ptr<Process> Program::start_xfix(std::vector<std::string> args, const std::vector<std::string>& after) {
    args.insert(args.begin(), XFIX_EXE);
    args.push_back(window());
    args.insert(args.end(), after.begin(), after.end());
    return std::make_unique<Process>(args, display_);
}

bool Program::wait_caption(const std::string& text, milliseconds timeout) {
    // The tool gets the caller's timeout and we wait 5 seconds longer, so that it can give up by
    // itself and report that through its exit code.
    return xfix({"--when-caption=" + text, "--timeout=" + std::to_string(timeout.count()), "wait"}, {},
                timeout + milliseconds(5000))
               .exit_code == 0;
}

std::unique_ptr<Process> Program::when_caption(const std::string& text, const std::vector<std::string>& command) {
    // command[0] is the verb and belongs before the window's id, the rest after it, so command
    // must not be empty. {"click", "5", "9"} becomes "click", the id, "5", "9".
    std::vector<std::string> after(command.begin() + 1, command.end());
    std::unique_ptr<Process> fix = start_xfix({"--when-caption=" + text, command[0]}, after);
    // Returns only when the tool says that it is waiting, so a caption that the caller brings
    // about next is not missed. The caller gets the process still running and has to wait for it.
    wait_until([&] { return fix->out_so_far().find("waiting") != std::string::npos || !fix->running(); },
               milliseconds(10000));
    return fix;
}

std::string Program::property(const std::string& name) {
    std::string out = x({"xprop", "-id", window(), name}).out;
    // Cuts the newlines at the end. If nothing else was printed, npos + 1 is 0 and the result is
    // empty.
    return out.substr(0, out.find_last_not_of('\n') + 1);
}

Geometry Program::geometry() {
    // The absolute position counts from the root window; the relative one would be the place
    // inside a window manager's frame. A value that xwininfo did not print comes out as -1.
    std::string info = x({"xwininfo", "-id", window()}).out;
    return {number_after(info, "Absolute upper-left X:"), number_after(info, "Absolute upper-left Y:"),
            number_after(info, "Width:"), number_after(info, "Height:")};
}

Picture Program::pixels() {
    Output o = x({"xwd", "-id", window(), "-silent"});
    if (o.exit_code != 0) {
        Picture p;
        p.error = "xwd failed: " + o.err;
        return p;
    }
    return parse_xwd(o.out);
}

bool Program::wait_for_change(const Picture& before, milliseconds timeout) {
    return wait_until([&] { return compare(before, pixels()) != ""; }, timeout);
}

// Takes dumps until two in a row are readable and equal, which shows that drawing has settled.
// When the time runs out the last dump is returned anyway, so the caller's own comparison has to
// decide.
Picture Program::stable_pixels(milliseconds timeout) {
    Picture last = pixels(), now;
    wait_until(
        [&] {
            now = pixels();
            bool same = now.ok() && compare(last, now).empty();
            last = now;
            return same;
        },
        timeout);
    return last;
}

Picture offscreen_picture(const std::string& exe, const std::string& script) {
    std::string script_path = temp_dir() + "/offscreen_script.txt", shot = temp_dir() + "/offscreen.png";
    // The temporary stream closes the file at the end of this statement, before the program is
    // started to read it.
    std::ofstream(script_path) << script;
    Output o = run({exe, "--platform=offscreen", "--script=" + script_path, "--screenshot=" + shot}, "");
    Picture p = read_png(shot);
    // Set after reading the picture on purpose: a failed run replaces the reader's error with the
    // program's own output, and makes a screenshot it did write count as unreadable.
    if (o.exit_code != 0) p.error = "offscreen run failed: " + o.err;
    return p;
}

// Copies whole messages: from a line "> NAME(" to the next "< " line at the same indentation, with
// everything nested between them. A named message inside one being copied is not started again, so
// its lines come out once.
std::string messages(const std::string& trace, const std::vector<std::string>& names) {
    std::string out;
    size_t open_at = std::string::npos;  // the indentation of the message being copied
    for (const std::string& line : split_lines(trace)) {
        size_t d = indent(line);
        if (open_at != std::string::npos) {
            out += line + "\n";
            if (d == open_at && line.compare(d, 2, "< ") == 0) open_at = std::string::npos;
            continue;
        }
        // The parenthesis is part of the comparison, so WM_PAINT does not also pick WM_PAINTICON.
        for (const std::string& n : names)
            if (line.compare(d, n.size() + 3, "> " + n + "(") == 0) {
                out += line + "\n";
                open_at = d;
            }
    }
    return out;
}

// Keeps the lines that begin with one of starts, after their indentation, and the result of each
// kept call even when nested lines separate the two. A kept "Foo(1)" at indentation 2 waits on the
// stack, deeper lines pass, and "= 5" at indentation 2 is then kept as its result.
std::string lines_with(const std::string& trace, const std::vector<std::string>& starts) {
    std::string out;
    std::vector<size_t> awaiting;  // indentations of kept calls whose result comes on a line of its own
    for (const std::string& line : split_lines(trace)) {
        size_t d = indent(line);
        bool result = line.compare(d, 2, "= ") == 0;
        // a call with no result line (void) is over once its level goes on
        while (!awaiting.empty() && (awaiting.back() > d || (awaiting.back() == d && !result))) awaiting.pop_back();
        if (result) {
            if (!awaiting.empty() && awaiting.back() == d) {
                out += line + "\n";
                awaiting.pop_back();
            }
            // The result of a call that was not kept is dropped here and is never compared with
            // starts.
            continue;
        }
        for (const std::string& s : starts)
            if (line.compare(d, s.size(), s) == 0) {
                out += line + "\n";
                // A call that ends at its parenthesis has no result yet, so its level is
                // remembered. Lines of messages ("> " and "< ") are left out, as no "= " line is
                // expected for them.
                bool call = line.compare(d, 2, "> ") != 0 && line.compare(d, 2, "< ") != 0;
                if (call && line.back() == ')') awaiting.push_back(d);
                // One match is enough; going on could write the line twice and wait for its result
                // twice.
                break;
            }
    }
    return out;
}

}  // namespace xtest
