// The clipboard bridge against clients written to hurt it, each under an
// Xvfb of its own: owners that trickle, answer late or stall one format,
// a flood of forged events during a wait, MULTIPLE storms against our
// owner and at the exit handoff, forged clears, requests in our own name,
// a TARGETS list longer than we look at, owners listing names far longer
// than any format's, a property larger than any block, and more data than
// we keep.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A field of /proc/PID/status in KiB (VmHWM: the most memory it held).
long status_kib(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

int count_of(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The milliseconds of xfix's "pong after MS ms" line, or -1.
long pong_ms(const xtest::Output& o) {
    size_t at = o.out.find("pong after ");
    return at == std::string::npos ? -1 : std::stol(o.out.substr(at + 11));
}

TEST_F(ClipboardPeers, AnOwnerTricklingIncrHoldsARepaintNoLongerThanTheBudgetAndPingsAreAnswered) {
    // One byte every 2 s: never idle for 3 s, never done.
    auto owner = start_owner({"--timeout=60000", "--mode=incr-slow=2000", "--chunk=1", "text/html=@100"});
    auto t0 = Clock::now();
    Tavik t = start_tavik();
    xtest::Output ping = client({fixture("xfix"), "ping", t.window});
    EXPECT_EQ(ping.exit_code, 0) << ping.err;
    EXPECT_GE(pong_ms(ping), 0);
    EXPECT_LT(pong_ms(ping), 1000) << "answered inside the wait, not after it";
    EXPECT_FALSE(t.listed(1, xtest::milliseconds(0))) << "the ping came after the wait";
    // The close request comes during the wait, and is handled once it ends.
    std::vector<Listing> listings = t.close_and_listings();
    EXPECT_LT(seconds_since(t0), 8.0);
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0], (Listing{{" c000 ", "text/html", ""}}));
}

TEST_F(ClipboardPeers, AnOwnerAnsweringJustInsideEachBoundGetsOneBudgetAnOpenAndTheRestNextTime) {
    std::vector<std::string> args = {"--timeout=60000", "--mode=late=2900"};
    for (int i = 0; i < 20; ++i) args.push_back("application/x-f" + std::to_string(i) + "=data" + std::to_string(i));
    auto owner = start_owner(args);
    auto t0 = Clock::now();
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1, xtest::milliseconds(15000))) << t.p->err_so_far();
    double first = seconds_since(t0);
    auto t1 = Clock::now();
    t.expose();
    ASSERT_TRUE(t.listed(2, xtest::milliseconds(15000))) << t.p->err_so_far();
    double second = seconds_since(t1);
    std::vector<Listing> listings = t.close_and_listings();
    EXPECT_LT(first, 7.5);  // 5 s of waiting, and tavik's start
    EXPECT_LT(second, 6.5);
    ASSERT_EQ(listings.size(), 2u);
    ASSERT_EQ(listings[0].size(), 20u);
    ASSERT_EQ(listings[1].size(), 20u);
    // The first open spent its budget on TARGETS and part of a wait for the
    // first format; the second asked that format again and had it.
    EXPECT_EQ(listings[0][0].data, "");
    EXPECT_EQ(listings[1][0].data.substr(0, 5), "data0");
    EXPECT_EQ(listings[1][1].data, "");
}

TEST_F(ClipboardPeers, AFloodOfForgedEventsDuringAWaitKeepsMemoryBoundedAndIsToldOnce) {
    // Its data never comes: the flood lands in a wait of 3 s, after which
    // nothing more is asked of it, so repaints are quick.
    auto owner = start_owner({"--timeout=60000", "--mode=silent-data", "text/html=y", "UTF8_STRING=x"});
    Tavik t = start_tavik();
    const long before = status_kib(t.p->pid(), "VmRSS");
    ASSERT_GT(before, 0);
    // Two million events: as kept records, well above 60 MiB.
    xtest::Output flood = client({fixture("xfix"), "--timeout=60000", "flood", t.window, "1000000"}, 60000);
    ASSERT_EQ(flood.exit_code, 0) << flood.err;
    t.expose();
    ASSERT_TRUE(t.listed(2, xtest::milliseconds(20000))) << t.p->err_so_far().substr(0, 2000);
#ifndef __SANITIZE_ADDRESS__
    // Under AddressSanitizer the allocator's redzones and quarantine, not
    // ours, would be measured: the normal build holds the bound.
    EXPECT_LT(status_kib(t.p->pid(), "VmHWM") - before, 30 * 1024) << "KiB above the start";
#endif
    std::string err = t.p->err_so_far();
    EXPECT_EQ(count_of(err, "events came during one clipboard wait"), 1) << err.substr(0, 2000);
    // Each forged expose that came after the wait asked for a repaint too.
    EXPECT_GE(t.close_and_listings().size(), 2u);
}

TEST_F(ClipboardPeers, AStalledFirstFormatSpoilsOnlyThatFormat) {
    auto owner = start_owner({"--mode=stall-first", "text/html=@200000", "application/x-a=first small",
                              "application/x-b=second small"});
    auto t0 = Clock::now();
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    EXPECT_LT(seconds_since(t0), 6.0);
    Listing want = {{" c000 ", "text/html", ""},
                    {" c001 ", "application/x-a", std::string("first small") + std::string(21, '\0')},
                    {" c002 ", "application/x-b", std::string("second small") + std::string(20, '\0')}};
    EXPECT_EQ(t.close_and_listings().at(0), want) << t.p->err_so_far().substr(0, 3000);
}

TEST_F(ClipboardPeers, AMultipleStormHoldsUpNoHonestRequestor) {
    std::string window;
    auto placer = start_placer({"text:honest", pattern_item("big", 65000)}, &window);
    xtest::Process storm({fixture("clipboard_requestor"), "--mode=storm=500000", "--timeout=8000", "big"}, x.display());
    ASSERT_TRUE(xtest::wait_until([&] { return storm.err_so_far().find("requestor asked") != std::string::npos; },
                                  xtest::milliseconds(10000)));
    xtest::Output honest = client({fixture("clipboard_requestor"), "--mode=latency=40", "UTF8_STRING"}, 20000);
    EXPECT_EQ(honest.exit_code, 0) << honest.err;
    ASSERT_EQ(honest.out.rfind("slowest ", 0), 0u) << honest.out;
    EXPECT_LT(std::stod(honest.out.substr(8)), 1000) << "ms for one answer";
    // A MULTIPLE of an honest size is served whole meanwhile.
    xtest::Output multiple = client({fixture("clipboard_requestor"), "--mode=multiple", "big", "UTF8_STRING"});
    EXPECT_EQ(multiple.out, "big big 65000\nUTF8_STRING UTF8_STRING 6\n");
    EXPECT_TRUE(storm.running()) << "the storm ended before the honest requests";
    xtest::Output s = storm.wait(xtest::milliseconds(10000));
    ASSERT_EQ(s.out.rfind("storm ", 0), 0u) << s.out << s.err;
    EXPECT_GT(std::stol(s.out.substr(6)), 1) << "the storm was served too";
}

TEST_F(ClipboardPeers, AManagerAnsweringTheSaveWithMultipleStormsHoldsTheExitFiveSeconds) {
    xtest::Process manager({fixture("clipboard_manager"), "--mode=storm=big"}, x.display());
    ASSERT_TRUE(xtest::wait_until([&] { return manager.err_so_far().find("manager ready") != std::string::npos; },
                                  xtest::milliseconds(10000)));
    std::string window;
    auto placer = start_placer({"text:kept", pattern_item("big", 65000)}, &window);
    auto t0 = Clock::now();
    ASSERT_EQ(client({fixture("xfix"), "close", window}).exit_code, 0);
    xtest::Output o = placer->wait(xtest::milliseconds(30000));
    EXPECT_FALSE(o.timed_out);
    EXPECT_LT(seconds_since(t0), 6.5);
    EXPECT_GE(seconds_since(t0), 4.5) << "the handoff waited its 5 s for an answer";
}

TEST_F(ClipboardPeers, AForgedClearOrOwnerNoticeDropsNothing) {
    std::string window;
    auto placer = start_placer({"text:still\\x20ours"}, &window);
    xtest::Output forged = client({fixture("clipboard_requestor"), "--mode=forge-clear", "UTF8_STRING"});
    ASSERT_EQ(forged.exit_code, 0) << forged.err;
    EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard"}).out, "still ours");
    EXPECT_TRUE(placer->running()) << "it lost the clipboard, and ended";
}

TEST_F(ClipboardPeers, ARequestInOurOwnWindowsNameLeavesTheClipboardWorking) {
    std::string window;
    auto placer = start_placer({"text:mine", pattern_item("big", 200000)}, &window);
    xtest::Output self = client({fixture("clipboard_requestor"), "--mode=self", "big"});
    ASSERT_EQ(self.exit_code, 0) << self.err;
    // Our clipboard window's own events are what every clipboard wait reads.
    EXPECT_EQ(self.out, "still watched\n");
    // Another program of ours opens the clipboard: the holder lets go at once.
    auto t0 = Clock::now();
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    EXPECT_LT(seconds_since(t0), 2.0) << "OpenClipboard waited";
    xtest::Output big = client({"xclip", "-o", "-selection", "clipboard", "-t", "big"});
    EXPECT_TRUE(big.out == pattern(200000)) << big.out.size();
}

TEST_F(ClipboardPeers, OfATargetsListLongerThanWeLookAtTheFirst16384AreTaken) {
    // TARGETS, TIMESTAMP, UTF8_STRING and 262,142 more: 262,145 atoms.
    auto owner = start_owner({"--timeout=120000", "--mode=many-targets=262142", "UTF8_STRING=x"});
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1, xtest::milliseconds(60000))) << t.p->err_so_far().substr(0, 2000);
    Listing listing = t.close_and_listings().at(0);
    ASSERT_EQ(listing.size(), 16382u);
    EXPECT_EQ(listing.front(), (Line{" 1 ", "", "x"}));
    EXPECT_EQ(listing.back().name, "x-fixture/16380");
}

TEST_F(ClipboardPeers, OwnersListingLongNamesLeaveNoNamesBehind) {
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far().substr(0, 2000);
    const long before = status_kib(t.p->pid(), "VmRSS");
    ASSERT_GT(before, 0);
    // Owner after owner, each with 512 names of 65,000 bytes new to the
    // server: 127 MiB of names in all, none of them a format's.
    const int kOwners = 4;
    for (int n = 0; n < kOwners; ++n) {
        std::string text = std::to_string(n);
        auto owner = start_owner({"--timeout=60000", "--mode=long-names=512", "UTF8_STRING=" + text});
        t.expose();
        ASSERT_TRUE(t.listed(n + 2, xtest::milliseconds(30000))) << t.p->err_so_far().substr(0, 2000);
    }
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(status_kib(t.p->pid(), "VmRSS") - before, 16 * 1024) << "KiB above the start";
#endif
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), size_t{kOwners} + 1);
    // Each owner's text, and no format of its long names.
    EXPECT_EQ(listings.back(), (Listing{{" 1 ", "", std::to_string(kOwners - 1)}}));
}

TEST_F(ClipboardPeers, AnotherOwnersDataIsKeptUpTo512MiBInAll) {
    std::vector<std::string> args = {"--timeout=120000", "--chunk=1048576"};
    for (int i = 0; i < 12; ++i) args.push_back("application/x-big" + std::to_string(i) + "=%209715200");
    auto owner = start_owner(args);
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1, xtest::milliseconds(30000))) << t.p->err_so_far().substr(0, 2000);
    // More opens: what one open's budget left unasked is asked at the next.
    for (int n = 2; n <= 4; ++n) {
        t.expose();
        ASSERT_TRUE(t.listed(n, xtest::milliseconds(30000))) << t.p->err_so_far().substr(0, 2000);
    }
    long peak = status_kib(t.p->pid(), "VmHWM");
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 4u);
    ASSERT_EQ(listings[3].size(), 12u);
    int with_data = 0;
    for (const Line& l : listings[3]) with_data += !l.data.empty();
    EXPECT_EQ(with_data, 2) << "two of 200 MiB fit in 512 MiB, a third does not";
    EXPECT_EQ(listings[3][0].data, pattern(99));
    EXPECT_LT(peak, 1024 * 1024) << "KiB at most";
}

TEST_F(ClipboardPeers, APropertyAByteAboveTheLargestBlockIsRefusedByItsSizeUnread) {
    auto owner = start_owner({"--timeout=60000", "--mode=whole", "text/html=%268435457"});
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1, xtest::milliseconds(30000))) << t.p->err_so_far().substr(0, 2000);
#ifndef __SANITIZE_ADDRESS__
    // Its first 4 MiB read, not its 256.
    EXPECT_LT(status_kib(t.p->pid(), "VmHWM"), 64 * 1024) << "KiB at most";
#endif
    std::string err = t.p->err_so_far();
    EXPECT_EQ(err.find("did not answer"), std::string::npos) << "refused for its size, not for a late owner: " << err;
    EXPECT_EQ(t.close_and_listings().at(0), (Listing{{" c000 ", "text/html", ""}}));
}

TEST_F(ClipboardPeers, AnotherOwnersDataKeptReachesExactly512MiBAndNotAByteMore) {
    // Two of the largest block fill what we keep; a third item of a byte is past it.
    auto owner = start_owner({"--timeout=120000", "--chunk=1048576", "application/x-a=%268435456",
                              "application/x-b=%268435456", "application/x-c=c"});
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1, xtest::milliseconds(30000))) << t.p->err_so_far().substr(0, 2000);
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 1u);
    ASSERT_EQ(listings[0].size(), 3u);
    EXPECT_EQ(listings[0][0].data, pattern(99));
    EXPECT_EQ(listings[0][1].data, pattern(99));
    EXPECT_EQ(listings[0][2], (Line{" c002 ", "application/x-c", ""}));
}

}  // namespace
