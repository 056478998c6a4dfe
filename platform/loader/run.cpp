// run.cpp: one run of the program: everything that can stop a run is
// checked first (platform, script, output files), then the desktop is set
// up, the script's start lines run, WinMain is called, and the run is
// wound up (screenshot, warnings, trace).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "choose.h"
#include "desktop.h"
#include "driver.h"
#include "offscreen.h"
#include "ops.h"
#include "outfile.h"
#include "json_writer.h"
#include "module.h"
#include "page_writer.h"
#include "run.h"
#include "samefile.h"
#include "pace.h"
#include "text_helpers.h"
#include "trace.h"
#include "windows.h"

namespace plat {

namespace {

// The exit code of a run that went on while an output was lost.
constexpr int kOutputLost = 4;

// What the hooks of a run in progress need.
struct Active {
    FILE* trace_file = nullptr;  // owned unless it is stderr
    std::string trace_name;      // the trace file as messages name it
    std::string* messages = nullptr;
    std::string program;
    bool output_lost = false;
};

Active g_run;

// The trace page, attached to the trace while the run goes, and its name in messages.
std::unique_ptr<tracepage::PageWriter> g_page;
std::string g_page_name;
// The same for the trace's JSON.
std::unique_ptr<tracepage::JsonWriter> g_json;
std::string g_json_name;

void say(const std::string& line) {
    std::string s = (g_run.program.empty() ? "" : g_run.program + ": ") + line + "\n";
    if (g_run.messages) {
        *g_run.messages += s;
        return;
    }
    // A trace on standard error must not get a warning in the middle of its line.
    if (g_run.trace_file == stderr) trace::break_line();
    fputs(s.c_str(), stderr);
}

// An output that could not be written: said, and the exit code tells.
void lose(const std::string& line) {
    g_run.output_lost = true;
    say(line);
}

int exit_code(int rc) { return g_run.output_lost ? kOutputLost : rc; }

// Reads the script whole; false with err, reading no further than the
// largest script allows (a regular file by its size, before any of it).
bool read_script(FILE* f, const std::string& name, std::string* text, std::string* err) {
    struct stat st {};
    bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && static_cast<uint64_t>(st.st_size) > offscreen::kMaxScriptBytes) {
        *err = offscreen::too_large(name);
        return false;
    }
    char buf[65536];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        if (text->size() + n > offscreen::kMaxScriptBytes) {
            *err = offscreen::too_large(name);
            return false;
        }
        text->append(buf, n);
    }
    if (!ferror(f)) return true;
    *err = name + ": cannot read the script: " + strerror(errno);
    return false;
}

// The script's text and the name that messages give it; false with err.
bool load_script(const RunOptions& o, std::string* text, std::string* name, std::string* err) {
    if (o.script_path.empty()) {
        *text = o.script_text;
        *name = "<script>";
        return true;
    }
    bool from_stdin = o.script_path == "-";
    *name = from_stdin ? "<stdin>" : shown(o.script_path);
    FILE* f = from_stdin ? stdin : fopen(o.script_path.c_str(), "rb");
    if (!f) {
        *err = *name + ": cannot read the script: " + strerror(errno);
        return false;
    }
    bool ok = read_script(f, *name, text, err);
    if (!from_stdin) fclose(f);
    return ok;
}

// The files of the run, in the order in which a message about two of them
// names the later one.
std::vector<RunFile> run_files(const RunOptions& o, const offscreen::Script& script) {
    std::vector<RunFile> files;
    if (!o.script_path.empty()) files.push_back({o.script_path, 0, "", "the script"});
    if (!o.trace_path.empty()) files.push_back({o.trace_path, 2, "", "the trace"});
    if (!o.screenshot_path.empty()) files.push_back({o.screenshot_path, -1, "", "the screenshot"});
    if (!o.trace_page_path.empty()) files.push_back({o.trace_page_path, -1, "", "the trace page"});
    if (!o.trace_json_path.empty()) files.push_back({o.trace_json_path, -1, "", "the trace JSON"});
    for (const offscreen::Line& l : script.lines) {
        if (l.action != offscreen::Action::Screenshot) continue;
        std::string n = std::to_string(l.number);
        files.push_back({l.data, -1, script.name + ":" + n + ": screenshot ", "the screenshot of line " + n});
    }
    return files;
}

// Every screenshot the run may write can be written; false with err.
bool check_outputs(const RunOptions& o, const offscreen::Script& script, std::string* err) {
    std::string why;
    if (!o.trace_page_path.empty() && !check_writable(o.trace_page_path, &why)) {
        *err = shown(o.trace_page_path) + ": cannot write the trace page: " + why;
        return false;
    }
    if (!o.trace_json_path.empty() && !check_writable(o.trace_json_path, &why)) {
        *err = shown(o.trace_json_path) + ": cannot write the trace JSON: " + why;
        return false;
    }
    if (!o.screenshot_path.empty() && !check_writable(o.screenshot_path, &why)) {
        *err = shown(o.screenshot_path) + ": cannot write the screenshot: " + why;
        return false;
    }
    for (const offscreen::Line& l : script.lines) {
        if (l.action != offscreen::Action::Screenshot || check_writable(l.data, &why)) continue;
        *err = script.name + ":" + std::to_string(l.number) + ": cannot write the screenshot " + shown(l.data) +
               ": " + why;
        return false;
    }
    return true;
}

bool open_trace(const RunOptions& o, FILE** out, std::string* err) {
    *out = nullptr;
    if (o.trace_path.empty()) return true;
    if (o.trace_path == "-") {
        *out = stderr;
        return true;
    }
    *out = fopen(o.trace_path.c_str(), "w");
    if (*out) return true;
    *err = shown(o.trace_path) + ": cannot write the trace: " + strerror(errno);
    return false;
}

// The page's settings for this run.
tracepage::PageConfig page_config(const RunOptions& o, const offscreen::Script& script, const DriverRow& row) {
    tracepage::PageConfig c;
    c.path = o.trace_page_path;
    c.program = o.program.empty() ? o.module_name : o.program;
    c.module = o.module_name;
    c.description = o.module_description;
    c.x11 = std::string_view(row.name) == "x11";
    std::string unused;
    if (!o.trace_page_frames.empty()) tracepage::parse_frames(o.trace_page_frames, &c.frames, &unused);
    for (const offscreen::Line& l : script.lines) c.script.push_back({static_cast<int>(l.number), l.source});
    return c;
}

// Starts the trace page, once the driver (and with it the clock) is set; false with err.
bool start_page(tracepage::PageConfig config, std::string* err) {
    if (config.path.empty()) return true;
    config.clock = driver().now_ms.get();
    auto page = std::make_unique<tracepage::PageWriter>();
    if (!page->open(config, err)) {
        *err = shown(config.path) + ": cannot write the trace page: " + *err;
        return false;
    }
    g_page = std::move(page);
    g_page_name = shown(config.path);
    trace::attach(g_page.get());
    return true;
}

// Starts the trace's JSON, as the page; false with err.
bool start_json(const RunOptions& o, const DriverRow& row, std::string* err) {
    if (o.trace_json_path.empty()) return true;
    tracepage::JsonConfig c{o.trace_json_path, o.program.empty() ? o.module_name : o.program,
                            std::string_view(row.name) == "x11", program_instance};
    auto json = std::make_unique<tracepage::JsonWriter>();
    if (!json->open(c, err)) {
        *err = shown(c.path) + ": cannot write the trace JSON: " + *err;
        return false;
    }
    g_json = std::move(json);
    g_json_name = shown(c.path);
    trace::attach(g_json.get());
    return true;
}

// Ends the page and the JSON: written and in place, or one line each saying why not.
void end_page() {
    std::unique_ptr<tracepage::PageWriter> page = std::move(g_page);
    std::unique_ptr<tracepage::JsonWriter> json = std::move(g_json);
    std::string why;
    if (page) {
        trace::detach(page.get());
        if (!page->finish(&why)) lose(g_page_name + ": cannot write the trace page: " + why);
    }
    if (json) {
        trace::detach(json.get());
        if (!json->finish(&why)) lose(g_json_name + ": cannot write the trace JSON: " + why);
    }
}

// The program's frames for the page and the JSON, and for the text trace
// when asked; whether they are read.
bool start_frames(const RunOptions& o) {
    std::string why;
    bool wanted = o.trace_frames || !o.trace_page_path.empty() || !o.trace_json_path.empty();
    if (trace::set_frames(wanted, o.trace_frames, &why)) return wanted;
    // Said where they were asked for; the page and the JSON go on without them quietly.
    if (o.trace_frames) say("the program's frames cannot be read: " + why + "; the trace goes on without them");
    return false;
}

// The program's entry: the copy of its code built for its frames where
// they are read and the build has one (its exports then are the copy's
// procedures), else WinMain.
WinMainProc program_entry(const RunOptions& o, bool framed) {
    if (!framed || !o.frames_copy) return WinMain;
    set_module_exports(o.frames_copy->exports);
    return o.frames_copy->win_main;
}

// Ends the trace: all of it written and the file closed, or one line saying why not.
void end_trace() {
    trace::break_line();  // a call still open when the process ends gets its line ended
    end_page();
    trace::set_frames(false, false, nullptr);
    int failed = trace::write_error();
    trace::set_output(nullptr, nullptr);
    FILE* f = g_run.trace_file;
    g_run.trace_file = nullptr;
    if (!f) return;
    if (f != stderr && fclose(f) != 0 && !failed) failed = errno;
    if (failed) lose(g_run.trace_name + ": cannot write the trace: " + strerror(failed));
}

// The program waits again after the close request, and nothing will come.
[[noreturn]] void on_idle_end() {
    end_trace();
    offscreen::warn_unrun();
    say("the program waits for input after the close request, and none will come: run ended");
    // The process ends here: nobody will read the sink, so its lines go out now.
    if (g_run.messages) fputs(g_run.messages->c_str(), stderr);
    fflush(nullptr);
    std::_Exit(exit_code(3));
}

// Joins the copies of the program on the desktop: this copy takes the
// instance they know it by; returns that of a copy already running, 0 for
// the first.
HINSTANCE previous_instance() {
    HINSTANCE own = 0;
    HINSTANCE prev = driver().copies_join(&own);
    if (own) set_program_instance(own);
    return prev;
}

// --follow-clipboard repaints windows: a program that made none is told
// that there was nothing to follow with.
void say_unfollowed(const RunOptions& o) {
    if (o.follow_clipboard && !last_picture())
        say("the clipboard cannot be followed here: the program has no window; it ran without --follow-clipboard");
}

// One argument as the original's command lines carried it: as it is
// unless it is empty or holds a blank, a tab or a quote; then in quotes,
// a quote inside as \" and the backslashes before a quote doubled, so
// that a program can tell one argument from two.
std::string quoted(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
    std::string s = "\"";
    size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        s.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        s += c;
    }
    s.append(2 * backslashes, '\\');
    return s + "\"";
}

std::string command_line(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) {
        if (!s.empty()) s += ' ';
        s += quoted(a);
    }
    return s;
}

}  // namespace

int run_program(const RunOptions& o, std::string* err) {
    std::string text, name;
    offscreen::Script script;
    FILE* trace = nullptr;
    const DriverRow* row = nullptr;
    const Driver* opened = nullptr;
    g_run = Active{nullptr, "", o.messages, o.program};
    uint32_t pace = 0;
    if (!o.pace.empty() && !pace_value(o.pace, &pace, err)) return 2;
    // Pictures for a page that is not written: a mistake to say, not to ignore.
    if (!o.trace_page_frames.empty() && o.trace_page_path.empty()) {
        *err = "option --trace-page-frames needs --trace-page=FILE";
        return 2;
    }
    if (o.trace_frames && o.trace_path.empty() && !o.trace_text) {
        *err = "option --trace-frames needs --trace=FILE";
        return 2;
    }
    if (!choose_platform(o, say, &row, &opened, err)) return 2;
    if (!load_script(o, &text, &name, err) || !offscreen::parse_script(text, name, &script, err) ||
        !script_plays_on(script, *row, err) || !check_distinct(run_files(o, script), err) || !check_outputs(o, script, err) || !open_trace(o, &trace, err)) {
        row->close();
        return 2;
    }

    g_run = Active{trace, o.trace_path == "-" ? "<stderr>" : shown(o.trace_path), o.messages, o.program};
    desktop_init();
    ops_reset();
    trace::set_output(trace, o.trace_text);
    WinMainProc entry = program_entry(o, start_frames(o));
    // A script played in a window: its lines at the waits, the driver's own input beside them.
    if (opened != offscreen::driver() && !script.lines.empty()) opened = offscreen::played_on(opened);
    set_driver(opened);
    if (!start_page(page_config(o, script, *row), err) || !start_json(o, *row, err)) {
        if (g_page) trace::detach(g_page.get());
        g_page.reset();
        trace::set_output(nullptr, nullptr);
        if (trace && trace != stderr) fclose(trace);
        set_driver(nullptr);
        row->close();
        return 2;
    }
    g_idle_end = on_idle_end;
    offscreen::start(std::move(script), offscreen::Config{.screenshot_path = o.screenshot_path,
                                                         .warn = say,
                                                         .lost = lose,
                                                         .follow_clipboard = o.follow_clipboard,
                                                         .scripted = !o.script_path.empty() || !o.script_text.empty()});

    std::string cmdline = command_line(o.args);
    HINSTANCE prev = previous_instance();
    pace_set(pace);
    int rc = entry(program_instance(), prev, cmdline.data(), SW_SHOWNORMAL);
    pace_set(0);  // what the last operations owe is paid before the run ends
    say_unfollowed(o);

    offscreen::finish();
    end_trace();
    g_idle_end = nullptr;
    set_driver(nullptr);
    row->close();
    return exit_code(rc);
}

}  // namespace plat
