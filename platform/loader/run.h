// run.h: one run of a program on a fresh desktop, from the command line or
// from a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct ProgramCopy;

struct RunOptions {
    std::string platform;          // "" or the name of a driver (drivers.h)
    std::string script_path;       // "-" is standard input
    std::string script_text;       // a script given directly (tests); used when script_path is empty
    std::string trace_path;        // "-" is standard error
    std::string* trace_text = nullptr;  // capture the trace here (tests)
    bool trace_frames = false;     // the program's frames as a column of the trace
    std::string screenshot_path;
    std::string trace_page_path;   // the trace page; "" for none
    std::string trace_page_frames; // its pictures, as given; "" for the default
    std::string trace_json_path;   // the run in the Trace Event Format; "" for none
    std::string display;
    std::string pace;              // microseconds, as given; "" for none
    // --follow-clipboard: another program's clipboard change repaints the windows.
    bool follow_clipboard = false;
    std::vector<std::string> args;  // after "--", WinMain's command line (quoted where they hold blanks)
    std::string* messages = nullptr;  // warnings and messages of the run, one a line (null: standard error)
    std::string program;              // prefix of those lines ("" for none)
    std::string module_name;          // the module definition's NAME (for the display's window class)
    std::string module_description;   // its DESCRIPTION (for the trace page)
    // The program's code built for its frames (module.h): run instead of
    // WinMain when the frames are read; null for none.
    const ProgramCopy* frames_copy = nullptr;
};

// Reads the options of argv; false with a one-line message for a bad one.
// help/version are set when asked for.  A value option given twice is refused.
bool parse_options(int argc, char** argv, RunOptions* opts, bool* help, bool* version, std::string* err);

// The microseconds of a --pace value (0 to 1000000); false with err otherwise.
bool pace_value(const std::string& value, uint32_t* us, std::string* err);

// Checks the script and the output files, sets up a fresh desktop (call
// counts and faults from zero), calls WinMain and returns its exit code; 2
// with a one-line message in err when the run cannot start.  A program
// that waits again after the script's close request ends the process with 3.
int run_program(const RunOptions& opts, std::string* err);

// Whether the options ask the run for something to keep: any option but
// those that only say where and how fast it runs (--platform, --display,
// --pace) counts, so an output option added later counts too.
bool asks_output(const RunOptions& opts);

// The usage text of --help.
std::string usage(const std::string& program);

struct ModuleRecord;

// The whole of main(): options, run, messages on standard error; the
// module record answers --version.
int loader_main(int argc, char** argv, const ModuleRecord& module);

}  // namespace plat
