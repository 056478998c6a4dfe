// The wait for a reply when the reply is read by the poll for events: the
// look for the reply reads the socket too early, every time (early_read,
// preloaded: as it does now and then when the reply lands just after that
// read), and our proxy sends each reply apart from the events before it,
// so that the poll for events reads it alone.  The listing is whole all
// the same, not given up at the end of the open's budget with the reply
// read and never looked at.  And the wait with nothing due sleeps, also
// once a transfer that it served has stalled past its bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;

TEST_F(ClipboardPeers, AReplyReadAloneByThePollForEventsIsTakenAndTheListingIsWhole) {
    auto owner = start_owner({"UTF8_STRING=read alone", "text/html=<b>x</b>"});
    xtest::Process proxy({XREFUSE_EXE, x.display(), "none", "--apart=20"}, x.display());
    ASSERT_TRUE(xtest::wait_until([&] { return proxy.out_so_far().find('\n') != std::string::npos; },
                                  xtest::milliseconds(10000)));
    std::string out = proxy.out_so_far();
    ASSERT_EQ(out.rfind("display ", 0), 0u) << out << proxy.err_so_far();
    // Sanitizers want their runtime first: this library comes before it.
    const char* asan = getenv("ASAN_OPTIONS");
    Tavik t;
    t.p = std::make_unique<xtest::Process>(
        std::vector<std::string>{"env", "LD_PRELOAD=" EARLY_READ_SO,
                                 "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0",
                                 tavik_exe(), "--display=" + out.substr(8, out.find('\n') - 8), "--trace=-"},
        x.display());
    t.display = x.display();
    t.window = window_named("zorvic");
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0], (Listing{{" 1 ", "", "read alone"},
                                    {" c000 ", "text/html", std::string("<b>x</b>") + std::string(24, '\0')}}));
    EXPECT_EQ(owner_requests(*owner), (std::vector<std::string>{"TARGETS", "UTF8_STRING", "text/html"}));
}

// The CPU time a process has used, in clock ticks (user and system).
long cpu_ticks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // state to cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// Idle, with nothing due, the program sleeps in its wait on the socket
// (no timeout), rather than turning it over and over.
TEST_F(ClipboardPeers, AnIdleProgramSleepsInItsWait) {
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    long before = cpu_ticks(t.p->pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // A turning wait spends the whole second; a sleeping one, nothing to speak of.
    EXPECT_LT(cpu_ticks(t.p->pid()) - before, sysconf(_SC_CLK_TCK) / 4);
    t.close_and_listings();
}

// Waiting for an owner that never sends its data (the open's budget, 3 s),
// the program sleeps on the socket too.
TEST_F(ClipboardPeers, AProgramWaitingForASilentOwnerSleeps) {
    auto owner = start_owner({"--timeout=60000", "--mode=silent-data", "text/html=y"});
    Tavik t = start_tavik();
    ASSERT_TRUE(xtest::wait_until([&] { return t.p->err_so_far().find("EnumClipboardFormats") != std::string::npos; },
                                  xtest::milliseconds(10000)))
        << t.p->err_so_far();
    long before = cpu_ticks(t.p->pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_LT(cpu_ticks(t.p->pid()) - before, sysconf(_SC_CLK_TCK) / 4);
    EXPECT_FALSE(t.listed(1, xtest::milliseconds(0))) << "the wait was over: no sleep was measured";
}

// A requestor that stops reading an INCR transfer that tavik-place serves
// costs it the transfer's idle bound (3 s); past it, the idle program
// sleeps again, the transfer dropped, rather than turning over a deadline
// that has passed.
TEST_F(ClipboardPeers, PastAStalledTransfersBoundTheServingProgramSleeps) {
    std::string window;
    auto placer = start_placer({pattern_item("big", 1 << 20)}, &window);
    xtest::Process reader({fixture("clipboard_requestor"), "--mode=pause=1", "--timeout=20000", "big"}, x.display());
    ASSERT_TRUE(xtest::wait_until([&] { return reader.err_so_far().find("requestor paused") != std::string::npos; },
                                  xtest::milliseconds(10000)))
        << reader.err_so_far();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    long before = cpu_ticks(placer->pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_LT(cpu_ticks(placer->pid()) - before, sysconf(_SC_CLK_TCK) / 4);
    EXPECT_TRUE(placer->running()) << placer->err_so_far();
}

}  // namespace
