// watch.h: a thread that watches the connection's socket while the
// program runs, so that the empty PeekMessage reads only the core's flag.
//
// The thread never reads the socket and never touches the core: when data
// arrives, or a presentation falls due during a long drawing (every
// kPresentMs), it raises g_poll_due and parks until the program's thread
// has polled.  It raises the flag at most about once a millisecond.
#pragma once

namespace plat::x11 {

constexpr int kPresentMs = 16;

bool watch_start(int fd);
void watch_stop();

// The program's thread has read the socket: the thread may watch again.
void watch_polled();

// The program's thread blocks in its own wait (no presentation ticks
// then) or runs again.
void watch_waiting(bool waiting);

}  // namespace plat::x11
