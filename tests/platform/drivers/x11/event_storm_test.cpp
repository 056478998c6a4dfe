// Storms of events at the program's window: configure notices sent by
// another client (whose sizes are not to be believed) or real (the window
// moved and sized again and again), and sent unmaps and real WM_STATE
// changes (each a question to the server): memory stays near where it started, and
// a close request is acted on at once, both after the storm and during it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "program.h"

namespace {

using xtest::milliseconds;
using Clock = std::chrono::steady_clock;

long status_kib(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

struct Case {
    const char* name;
    const char* exe;
    const char* kind;  // xfix's storm
};
const Case kCases[] = {
    {"tavik, sent", TAVIK_EXE, "sent"},
    {"tavik, real", TAVIK_EXE, "real"},
    {"ormend2, sent", ORMEND2_EXE, "sent"},
    {"ormend2, real", ORMEND2_EXE, "real"},
    // each of which would need a round trip to be believed
    {"tavik, sent unmaps and real WM_STATE changes", TAVIK_EXE, "state"},
};

// Far above what the program takes (tens of milliseconds), far below what
// a storm that starves the queue gives (tens of seconds); the sanitizers'
// build runs several times slower, and gets more of the same room.
#ifdef __SANITIZE_ADDRESS__
constexpr milliseconds kActedOn(10000);
#else
constexpr milliseconds kActedOn(3000);
#endif

// The time from the close request to the program's end with 0.
milliseconds closed(xtest::Program& p) {
    Clock::time_point asked = Clock::now();
    EXPECT_EQ(p.xfix({"close"}).exit_code, 0);
    xtest::Output o = p.end(milliseconds(30000));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_code, 0) << o.err.substr(0, 2000);
    return std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
}

TEST(EventStorm, AfterAConfigureStormMemoryIsNearItsStartAndACloseIsActedOn) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        xtest::XServer x;
        ASSERT_TRUE(x.ok()) << x.error();
        xtest::Program p(x, c.exe, {"--platform=x11"});
        ASSERT_NE(p.window(), "") << p.no_window();
        const long before = status_kib(p.process().pid(), "VmRSS");
        ASSERT_GT(before, 0);
        xtest::Output storm = p.xfix({"--timeout=30000", "storm"}, {c.kind, "2000"}, milliseconds(30000));
        ASSERT_EQ(storm.exit_code, 0) << storm.err;
        EXPECT_GT(std::stol(storm.out), 10000) << "events sent";
        // still answering, with what the storm brought handled
        ASSERT_NE(p.xfix({"--timeout=30000", "ping"}, {}, milliseconds(30000)).out.find("pong"), std::string::npos);
#ifndef __SANITIZE_ADDRESS__
        // Under AddressSanitizer its allocator's quarantine would be measured.
        EXPECT_LT(status_kib(p.process().pid(), "VmHWM") - before, 30 * 1024) << "KiB above the start";
#endif
        EXPECT_LT(closed(p).count(), kActedOn.count());
    }
}

TEST(EventStorm, DuringAConfigureStormACloseIsActedOn) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        xtest::XServer x;
        ASSERT_TRUE(x.ok()) << x.error();
        xtest::Program p(x, c.exe, {"--platform=x11"});
        ASSERT_NE(p.window(), "") << p.no_window();
        // it stops once the window is gone
        auto storm = p.start_xfix({"--timeout=30000", "storm"}, {c.kind, "20000"});
        std::this_thread::sleep_for(milliseconds(1000));
        ASSERT_TRUE(storm->running()) << storm->wait(milliseconds(0)).err;
        EXPECT_LT(closed(p).count(), kActedOn.count());
        storm->wait(milliseconds(10000));
    }
}

}  // namespace
