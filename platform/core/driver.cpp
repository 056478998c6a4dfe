// driver.cpp: the current driver; a desktop without one behaves as a
// headless desktop with no input at all.
#include "driver.h"

namespace plat {

namespace {

bool no_wait() { return false; }

const Driver kNoDriver = {"none",  no_wait, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

const Driver* g_driver = &kNoDriver;

}  // namespace plat

std::atomic<bool> plat_detail::g_poll_due{false};

namespace plat {

IdleEnd g_idle_end = nullptr;

void set_driver(const Driver* d) { g_driver = d ? d : &kNoDriver; }

}  // namespace plat
