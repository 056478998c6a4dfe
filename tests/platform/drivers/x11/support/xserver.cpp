// xserver.cpp: the Xvfb of a test and the children it runs.  Start
// reading at XServer::XServer.
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace xtest {

namespace {

using Clock = std::chrono::steady_clock;

// The environment of a child: ours without DISPLAY, plus display if given.
std::vector<std::string> child_env(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Forks and execs argv (looked up in PATH) with env; stdin from /dev/null,
// stdout and stderr to the files given; keep_fd stays open in the child.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& out,
            const std::string& err, int keep_fd = -1) {
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    pid_t pid = fork();
    if (pid != 0) return pid;
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    // A child in its own process group does not get a terminal's signals
    // meant for the test, and can be killed with what it started; it ends
    // with the test, even one that crashed.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep_fd) close(fd);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// Waits for pid until the deadline; true with *status when it ended.
bool reap_until(pid_t pid, int* status, Clock::time_point deadline) {
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return r == pid;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
}

}  // namespace

const std::string& temp_dir() {
    // never destroyed, so that the handler at exit can still remove it
    static const std::string* dir = [] {
        std::string pattern = testing::TempDir() + "x11test_XXXXXX";
        if (!mkdtemp(pattern.data())) return new std::string(testing::TempDir());
        atexit([] { std::filesystem::remove_all(temp_dir()); });
        return new std::string(pattern);
    }();
    return *dir;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool wait_until(const std::function<bool()>& cond, milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (cond()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

namespace {

// How long a server may take to accept clients: seconds on a loaded machine.
constexpr milliseconds kStartTimeout(30000);

// Xvfb writes the display number and a newline once it accepts clients;
// "" when the pipe closed (*closed) or the deadline passed first.
std::string display_number(int fd, Clock::time_point deadline, bool* closed) {
    std::string number;
    *closed = false;
    while (number.find('\n') == std::string::npos) {
        int left = int(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count());
        pollfd p = {fd, POLLIN, 0};
        int r = left > 0 ? poll(&p, 1, left) : 0;
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return "";
        char buf[16];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return *closed = true, "";
        number.append(buf, size_t(n));
    }
    number.resize(number.find('\n'));
    return number;
}

std::string how_it_ended(int status) {
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

XServer::XServer(int width, int height, const std::vector<std::string>& options) {
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset: by default the server resets when its last client leaves,
    // and refuses connections while it does, which a test's sequence of
    // short-lived clients would run into
    std::vector<std::string> args = {"-nolisten", "tcp", "-noreset", "-screen", "0", screen};
    args.insert(args.end(), options.begin(), options.end());
    // An Xvfb that ends before it names its display, as one may on a
    // loaded machine, is started once more; the first one's end and log
    // go to standard error, so that a run shows what happened.
    bool ended = false;
    if (start(args, &ended) || !ended) return;
    fprintf(stderr, "xserver: %s; starting another\n", error_.c_str());
    error_.clear();
    start(args, &ended);
}

bool XServer::start(const std::vector<std::string>& args, bool* ended) {
    static int serial = 0;
    *ended = false;
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = std::string("pipe: ") + strerror(errno);
        return false;
    }
    // a log per server: the servers of one test process run side by side
    std::string log = temp_dir() + "/xvfb" + std::to_string(++serial) + ".log";
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1])};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, child_env(""), "/dev/null", log, fds[1]);
    close(fds[1]);
    bool closed = false;
    std::string number = pid_ > 0 ? display_number(fds[0], Clock::now() + kStartTimeout, &closed) : "";
    close(fds[0]);
    if (!number.empty()) {
        display_ = ":" + number;
        return true;
    }
    if (pid_ <= 0) {
        error_ = "fork failed";
        return false;
    }
    // A server that closed its end of the pipe without a number is ending.
    int status = 0;
    *ended = closed && reap_until(pid_, &status, Clock::now() + milliseconds(5000));
    if (*ended) {
        pid_ = -1;
        error_ = "Xvfb " + how_it_ended(status) + " before it named its display; its log: " + read_file(log);
    } else {
        error_ = "Xvfb named no display within " + std::to_string(kStartTimeout.count() / 1000) +
                 " s; its log: " + read_file(log);
        stop();
    }
    return false;
}

XServer::~XServer() { stop(); }

void XServer::stop() {
    if (pid_ <= 0) return;
    int status = 0;
    kill(pid_, SIGTERM);
    if (!reap_until(pid_, &status, Clock::now() + milliseconds(5000))) {
        kill(pid_, SIGKILL);
        reap_until(pid_, &status, Clock::now() + milliseconds(5000));
    }
    pid_ = -1;
    display_.clear();
}

Process::Process(const std::vector<std::string>& argv, const std::string& display) {
    static int serial = 0;
    std::string base = temp_dir() + "/child" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    out_path_ = base + ".out";
    err_path_ = base + ".err";
    pid_ = spawn(argv, child_env(display), out_path_, err_path_);
}

Process::~Process() {
    if (running()) wait(milliseconds(0));
}

bool Process::running() {
    if (pid_ <= 0 || reaped_) return false;
    reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return !reaped_;
}

Output Process::wait(milliseconds timeout) {
    Output o;
    if (pid_ > 0 && !reaped_ && !reap_until(pid_, &status_, Clock::now() + timeout)) {
        o.timed_out = true;
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        reap_until(pid_, &status_, Clock::now() + milliseconds(5000));
    }
    reaped_ = true;
    if (pid_ > 0 && WIFEXITED(status_) && !o.timed_out) o.exit_code = WEXITSTATUS(status_);
    if (pid_ > 0 && WIFSIGNALED(status_)) o.signal = WTERMSIG(status_);
    o.out = read_file(out_path_);
    o.err = read_file(err_path_);
    return o;
}

std::string Process::out_so_far() const { return read_file(out_path_); }

std::string Process::err_so_far() const { return read_file(err_path_); }

Output run(const std::vector<std::string>& argv, const std::string& display, milliseconds timeout) {
    Process p(argv, display);
    return p.wait(timeout);
}

}  // namespace xtest
