// What an owner has not given in time: one open of the clipboard waits no
// longer than its budget, however late the server's replies come, and the
// next open asks for the rest; an owner that let its own bound pass is
// asked nothing for the pause and asked again at the first open after it.
// Each miss is told in one line.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;
using Clock = std::chrono::steady_clock;

constexpr auto kPause = std::chrono::milliseconds(5000);  // as the README says

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The lines of tavik's standard error that tell of a missed bound.
std::vector<std::string> missed_lines(const std::string& err) {
    std::vector<std::string> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tavik: ", 0) == 0 && line.find("the clipboard's owner") != std::string::npos)
            out.push_back(line);
    return out;
}

TEST_F(ClipboardPeers, SlowRepliesKeepEveryOpenInsideItsBudget) {
    // Each item is answered at once, and the server answers the read of its
    // property 3.5 s later, as it answers that of a property of hundreds of
    // MiB: two such reads are more than one open may wait.  32 bytes each,
    // as tavik shows a block.
    const std::string a(32, 'a'), b(32, 'b'), c(32, 'c'), d(32, 'd');
    auto owner = start_owner({"--timeout=60000", "--mode=grab=3500", "application/x-a=" + a,
                              "application/x-b=" + b, "application/x-c=" + c, "application/x-d=" + d});
    // Started by hand: a client looking for its window now would wait for
    // the server too.
    auto t0 = Clock::now();
    Tavik t;
    t.p = std::make_unique<xtest::Process>(std::vector<std::string>{tavik_exe(), "--platform=x11", "--trace=-"},
                                           x.display());
    t.display = x.display();
    ASSERT_TRUE(t.listed(1, xtest::milliseconds(20000))) << t.p->err_so_far();
    EXPECT_LT(seconds_since(t0), 5.8);  // 5 s, and the start
    std::vector<std::string> told = missed_lines(t.p->err_so_far());
    ASSERT_EQ(told.size(), 1u) << t.p->err_so_far().substr(0, 3000);
    EXPECT_NE(told[0].find("had not given the data of application/x-b when the 5 s"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("asked again at the next open"), std::string::npos) << told[0];

    // The next open asks what the first left, within its own budget.
    t.window = window_named("zorvic");  // once the server is free again
    t.expose();
    auto t1 = Clock::now();
    ASSERT_TRUE(t.listed(2, xtest::milliseconds(20000))) << t.p->err_so_far();
    EXPECT_LT(seconds_since(t1), 5.6);
    EXPECT_EQ(missed_lines(t.p->err_so_far()).size(), 2u);

    std::vector<Listing> listings = t.close_and_listings();
    Listing first = {Line{" c000 ", "application/x-a", a}, Line{" c001 ", "application/x-b", ""},
                     Line{" c002 ", "application/x-c", ""}, Line{" c003 ", "application/x-d", ""}};
    Listing second = {Line{" c000 ", "application/x-a", a}, Line{" c001 ", "application/x-b", b},
                      Line{" c002 ", "application/x-c", ""}, Line{" c003 ", "application/x-d", ""}};
    EXPECT_EQ(listings, (std::vector<Listing>{first, second}));
    EXPECT_EQ(owner_requests(*owner), (std::vector<std::string>{"TARGETS", "application/x-a", "application/x-b",
                                                                "application/x-b", "application/x-c"}));
}

TEST_F(ClipboardPeers, AStoppedXclipCostsOneBoundAndIsListedAtTheFirstRepaintAfterThePause) {
    std::string file = dir + "/text";
    write_file(file, "stopped, then running");
    xtest::Process xclip({"xclip", "-quiet", "-i", "-selection", "clipboard", file}, x.display());
    ASSERT_TRUE(xtest::wait_until(
        [&] { return client({"xclip", "-o", "-selection", "clipboard"}).out == "stopped, then running"; },
        xtest::milliseconds(10000)))
        << xclip.err_so_far();
    ASSERT_EQ(kill(xclip.pid(), SIGSTOP), 0);

    auto t0 = Clock::now();
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1, xtest::milliseconds(15000))) << t.p->err_so_far();
    auto missed_at = Clock::now();
    EXPECT_GT(seconds_since(t0), 2.9);
    std::vector<std::string> told = missed_lines(t.p->err_so_far());
    ASSERT_EQ(told.size(), 1u) << t.p->err_so_far().substr(0, 3000);
    EXPECT_NE(told[0].find("owner (window 0x"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("did not answer for TARGETS within 3 s"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("after 5 s"), std::string::npos) << told[0];

    ASSERT_EQ(kill(xclip.pid(), SIGCONT), 0);
    std::this_thread::sleep_until(missed_at + kPause + std::chrono::milliseconds(500));
    t.expose();
    ASSERT_TRUE(t.listed(2, xtest::milliseconds(2500))) << t.p->err_so_far();
    EXPECT_EQ(missed_lines(t.p->err_so_far()).size(), 1u);
    EXPECT_EQ(t.close_and_listings(), (std::vector<Listing>{{}, {Line{" 1 ", "", "stopped, then running"}}}));
}

}  // namespace
