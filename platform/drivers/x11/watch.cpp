// watch.cpp: the watching thread and its handshake with the program's
// thread: the flag in the core, a "parked" flag, and an eventfd that wakes
// the thread.
#include "watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "driver.h"

namespace plat::x11 {

namespace {

struct Watch {
    int fd = -1;                  // the connection
    int wake = -1;                // eventfd: the program's thread has news
    std::atomic<bool> parked{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> stop{false};
    std::thread thread;
};

Watch g_w;

int64_t monotonic_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

void wake() {
    uint64_t one = 1;
    ssize_t n = write(g_w.wake, &one, sizeof one);
    (void)n;  // the counter cannot overflow at these rates
}

void raise() {
    g_w.parked.store(true);
    g_poll_due.store(true);
}

void run() {
    int64_t last_raise = 0;
    bool watching_socket = true;
    while (!g_w.stop.load()) {
        bool parked = g_w.parked.load();
        pollfd fds[2] = {{g_w.wake, POLLIN, 0}, {g_w.fd, POLLIN, 0}};
        int nfds = parked || !watching_socket ? 1 : 2;
        int timeout = parked || g_w.waiting.load() ? -1 : kPresentMs;
        int r = poll(fds, nfds, timeout);
        if (r < 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            ssize_t n = read(g_w.wake, &v, sizeof v);
            (void)n;
            // At most one raise a millisecond, however fast events come.
            int64_t since = monotonic_us() - last_raise;
            if (since < 1000) usleep(static_cast<useconds_t>(1000 - since));
            continue;
        }
        if (nfds == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) watching_socket = false;
        last_raise = monotonic_us();
        raise();
    }
}

}  // namespace

bool watch_start(int fd) {
    g_w.fd = fd;
    g_w.wake = eventfd(0, EFD_CLOEXEC);
    if (g_w.wake < 0) return false;
    g_w.stop.store(false);
    g_w.parked.store(false);
    g_w.waiting.store(false);
    g_w.thread = std::thread(run);
    return true;
}

void watch_stop() {
    if (!g_w.thread.joinable()) return;
    g_w.stop.store(true);
    wake();
    g_w.thread.join();
    close(g_w.wake);
    g_w.wake = -1;
    g_poll_due.store(false);
}

void watch_polled() {
    if (g_w.parked.load()) {
        g_w.parked.store(false);
        wake();
    }
}

void watch_waiting(bool waiting) {
    g_w.waiting.store(waiting);
    // Out of a wait the thread must tick again; it may sleep in an endless poll.
    if (!waiting) wake();
}

}  // namespace plat::x11
