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
#include "state.h"

namespace plat::x11 {

namespace {

int64_t monotonic_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

void wake() {
    Watch& w = g_x.watch;
    uint64_t one = 1;
    ssize_t n = write(w.wake, &one, sizeof one);
    (void)n;  // the counter cannot overflow at these rates
}

void raise() {
    Watch& w = g_x.watch;
    w.parked.store(true);
    g_poll_due.store(true);
}

void run() {
    Watch& w = g_x.watch;
    int64_t last_raise = 0;
    bool watching_socket = true;
    while (!w.stop.load()) {
        bool parked = w.parked.load();
        pollfd fds[2] = {{w.wake, POLLIN, 0}, {w.fd, POLLIN, 0}};
        int nfds = parked || !watching_socket ? 1 : 2;
        int timeout = parked || w.waiting.load() ? -1 : kPresentMs;
        int r = poll(fds, nfds, timeout);
        if (r < 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            ssize_t n = read(w.wake, &v, sizeof v);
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
    Watch& w = g_x.watch;
    w.fd = fd;
    w.wake = eventfd(0, EFD_CLOEXEC);
    if (w.wake < 0) return false;
    w.stop.store(false);
    w.parked.store(false);
    w.waiting.store(false);
    w.thread = std::thread(run);
    return true;
}

void watch_stop() {
    Watch& w = g_x.watch;
    if (!w.thread.joinable()) return;
    w.stop.store(true);
    wake();
    w.thread.join();
    close(w.wake);
    w.wake = -1;
    g_poll_due.store(false);
}

void watch_polled() {
    Watch& w = g_x.watch;
    if (w.parked.load()) {
        w.parked.store(false);
        wake();
    }
}

void watch_waiting(bool waiting) {
    Watch& w = g_x.watch;
    w.waiting.store(waiting);
    // Out of a wait the thread must tick again; it may sleep in an endless poll.
    if (!waiting) wake();
}

}  // namespace plat::x11
