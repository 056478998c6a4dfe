// compositor.cpp: weston on an Xvfb of the test's own.  Start reading at
// Compositor::Compositor.
#include "compositor.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>

namespace wltest {

namespace {

// How long weston may take to come up: seconds on a loaded machine.
constexpr milliseconds kStartTimeout(30000);

// weston's output: smaller than the outer screen, so that the pointer can
// be put outside it, and large enough for both programs' windows.
constexpr int kOutputWidth = 1200, kOutputHeight = 900;

// The display number after "xserver listening on display " in the log, or "".
std::string xwayland_display(const std::string& log) {
    const std::string label = "xserver listening on display ";
    size_t at = log.find(label);
    if (at == std::string::npos) return "";
    size_t end = log.find_first_not_of(":0123456789", at + label.size());
    std::string d = log.substr(at + label.size(), end - at - label.size());
    return d.size() > 1 && d[0] == ':' ? d : "";
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

Compositor::Compositor() : outer_(kOutputWidth + 80, kOutputHeight + 124) {
    if (!outer_.ok()) {
        error_ = "outer Xvfb: " + outer_.error();
        return;
    }
    // A runtime directory of its own (mkdtemp makes it mode 0700, as
    // Wayland asks), so that nothing of the environment's desktop is seen.
    std::string pattern = xtest::temp_dir() + "/wl_XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error_ = std::string("mkdtemp: ") + strerror(errno);
        return;
    }
    runtime_dir_ = pattern;
    socket_ = "wayland-test";
    log_path_ = runtime_dir_ + "/weston.log";
    weston_ = std::make_unique<xtest::Process>(
        std::vector<std::string>{"env", "-u", "WAYLAND_DISPLAY", "-u", "WAYLAND_SOCKET",
                                 "XDG_RUNTIME_DIR=" + runtime_dir_, "weston", "--backend=x11-backend.so",
                                 "--use-pixman", "--xwayland", "--idle-time=0", "--no-config",
                                 "--width=" + std::to_string(kOutputWidth), "--height=" + std::to_string(kOutputHeight),
                                 "--socket=" + socket_, "--log=" + log_path_},
        outer_.display());
    bool up = xtest::wait_until(
        [&] {
            if (!weston_->running()) return true;
            display_ = xwayland_display(log());
            return !display_.empty() && exists(runtime_dir_ + "/" + socket_);
        },
        kStartTimeout);
    if (up && weston_->running()) return;
    display_.clear();
    error_ = std::string(up ? "weston ended" : "weston did not come up") + "; its standard error: " +
             weston_->err_so_far() + "; its log: " + log();
}

Compositor::~Compositor() { kill(SIGTERM); }

std::string Compositor::log() const { return xtest::read_file(log_path_); }

void Compositor::kill(int signal) {
    if (!weston_) return;
    pid_t group = weston_->pid();
    ::kill(group, signal);
    weston_->wait(milliseconds(5000));
    // XWayland and weston's own clients are in its process group; they end
    // with their connection to it, and whatever is left ends here.
    ::kill(-group, SIGKILL);
    weston_.reset();
    display_.clear();
}

std::unique_ptr<xtest::Process> Compositor::start_client(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = {"env", "XDG_RUNTIME_DIR=" + runtime_dir_, "WAYLAND_DISPLAY=" + socket_};
    full.insert(full.end(), argv.begin(), argv.end());
    return std::make_unique<xtest::Process>(full, "");
}

xtest::Output Compositor::client(const std::vector<std::string>& argv, milliseconds timeout) const {
    return start_client(argv)->wait(timeout);
}

xtest::Output Compositor::pointer(const std::vector<std::string>& xdotool_args) const {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), xdotool_args.begin(), xdotool_args.end());
    return xtest::run(argv, outer_.display());
}

void Compositor::enter(int x, int y) const {
    // weston takes its pointer's place from motion, not from the entry
    // itself: a move next to the point comes first
    pointer({"mousemove", "--sync", std::to_string(kOutputWidth + 40), std::to_string(kOutputHeight + 60), "mousemove",
             "--sync", std::to_string(x > 0 ? x - 1 : x + 1), std::to_string(y), "mousemove", "--sync",
             std::to_string(x), std::to_string(y)});
}

void Compositor::click(int x, int y) const {
    enter(x, y);
    pointer({"click", "1"});
}

namespace {

bool viewable(const std::string& display, const std::string& window) {
    return xtest::run({"xwininfo", "-id", window}, display).out.find("Map State: IsViewable") != std::string::npos;
}

}  // namespace

bool unmap_and_map(const std::string& display, const std::string& window) {
    return unmap(display, window) && map(display, window);
}

bool unmap(const std::string& display, const std::string& window) {
    xtest::run({"xdotool", "windowunmap", window}, display);
    return xtest::wait_until([&] { return !viewable(display, window); }, milliseconds(10000));
}

bool map(const std::string& display, const std::string& window, bool wait) {
    xtest::Output o = xtest::run({"xdotool", "windowmap", window}, display);
    if (!wait) return o.exit_code == 0;
    return xtest::wait_until([&] { return viewable(display, window); }, milliseconds(10000));
}

}  // namespace wltest
