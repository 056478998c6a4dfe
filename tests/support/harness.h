// harness.h: running a program's WinMain in this process on a fresh
// offscreen desktop, with a script, and looking at what it did.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace harness {

struct Run {
    int exit_code = -1;
    std::string trace;  // the whole trace
    std::string err;    // what the run wrote to standard error (warnings, messages)
};

// Runs the program linked into this test with the script text (the
// offscreen script language) and options as on the command line (e.g.
// "--screenshot=x.png").  Each run has a fresh desktop; the program's own
// module variables are the test's to reset between runs.
Run run(const std::string& script, const std::vector<std::string>& options = {});

// The lines of a trace that name one of the operations or messages given
// (an operation line "Name(...", a message line "> WM_NAME(...", and the
// result lines that belong to them), with their indentation.
std::string filter(const std::string& trace, std::initializer_list<const char*> names);

}  // namespace harness
