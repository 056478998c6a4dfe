// xvfb.h: an Xvfb of the benchmark's own, on a display it picks itself
// (-displayfd), stopped again at the end.  Nothing here reads DISPLAY.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number comes when the server is ready, ended by a newline.
        char buf[16] = {};
        size_t got = 0;
        while (pid_ > 0 && got < sizeof buf - 1 && !memchr(buf, '\n', got)) {
            ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        close(fds[0]);
        if (!memchr(buf, '\n', got) || buf[0] < '0' || buf[0] > '9') return;
        char name[20];
        snprintf(name, sizeof name, ":%d", atoi(buf));
        display_ = name;
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or "" when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
