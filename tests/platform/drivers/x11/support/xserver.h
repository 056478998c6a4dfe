// xserver.h: what a test needs to run programs under an X server of its
// own: an Xvfb started on a free display and stopped again, and child
// processes started with that display, waited for with a deadline and
// killed when it passes.  Nothing here reads DISPLAY from the environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace xtest {

using std::chrono::milliseconds;

// An Xvfb on a display that it picks itself (-displayfd), local
// connections only, with the options given besides (as "-extension",
// "MIT-SHM").  The constructor returns once the server accepts clients, or
// with ok() false and error() saying why (with the server's log); a server
// that ends before it names its display is started once more.  The server
// does not reset when its last client leaves; it, like every child here,
// ends with the test process, even one that crashed.
class XServer {
public:
    explicit XServer(int width = 1280, int height = 1024, const std::vector<std::string>& options = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    // Ends the server now (idempotent): how a test takes the display away.
    void stop();

private:
    // One start; true once the server named its display.  Otherwise
    // error_ says why and *ended whether the server ended by itself.
    bool start(const std::vector<std::string>& args, bool* ended);

    pid_t pid_ = -1;
    std::string display_, error_;
};

struct Output {
    int exit_code = -1;      // -1 when ended by a signal or killed at the deadline
    int signal = 0;          // the signal that ended it, if one did
    bool timed_out = false;  // still running at the deadline, then killed
    std::string out, err;
};

// A child process with DISPLAY set to display ("" leaves DISPLAY unset),
// standard input from /dev/null, standard output and error kept in files.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::string& display);
    ~Process();  // kills it if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // True while the child has not ended (reaps it when it has).
    bool running();
    // Waits for the end until the deadline; past it, kills the child.
    Output wait(milliseconds timeout);
    // What it wrote to standard output and error so far.
    std::string out_so_far() const;
    std::string err_so_far() const;

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    std::string out_path_, err_path_;
};

// Starts argv and waits for it (an X client such as xprop or xdotool).
Output run(const std::vector<std::string>& argv, const std::string& display, milliseconds timeout = milliseconds(10000));

// Polls cond every few milliseconds until it holds or the timeout passes.
bool wait_until(const std::function<bool()>& cond, milliseconds timeout);

// A fresh directory for this test process's files (mkdtemp under the
// test's temporary directory), removed when the process exits.
const std::string& temp_dir();

std::string read_file(const std::string& path);

}  // namespace xtest
