// The cache of atom names, watched through our proxy's count of the
// GetAtomName requests (17) that the program sends: names that fit in its
// 1 MiB are asked once for the run, however often owners list them; one
// record past it, the cache is emptied and they are asked again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;

constexpr size_t kCacheBytes = size_t{1} << 20;
constexpr size_t kRecordBytes = 64;

int requests_17(xtest::Process& proxy) {
    std::string told = proxy.err_so_far();
    int n = 0;
    for (size_t at = told.find("request 17\n"); at != std::string::npos; at = told.find("request 17\n", at + 1)) ++n;
    return n;
}

// The display of our proxy once it listens, or "" when it does not.
std::string proxy_display(xtest::Process& proxy) {
    xtest::wait_until([&] { return proxy.out_so_far().find('\n') != std::string::npos; }, xtest::milliseconds(10000));
    std::string out = proxy.out_so_far();
    return out.rfind("display ", 0) == 0 ? out.substr(8, out.find('\n') - 8) : "";
}

// What the owner fixture's listing of many-targets=n costs in the cache
// besides its one item: TARGETS, TIMESTAMP and x-fixture/0 ... n-1.
size_t listing_bytes(long n) {
    size_t bytes = 2 * kRecordBytes + 7 + 9;
    for (long i = 0; i < n; ++i) bytes += kRecordBytes + 10 + std::to_string(i).size();
    return bytes;
}

TEST_F(ClipboardPeers, NamesThatFillTheCacheAreAskedOnceOneRecordPastItAgain) {
    struct Case {
        const char* what;
        std::vector<size_t> others;  // the lengths of other items' names
        size_t past;                 // bytes past the cache's bound
    } cases[] = {
        {"the cache filled to its last byte", {}, 0},
        {"a byte past it", {}, 1},
        // Kept as none, a name too long for a format costs its record only.
        {"filled, with a name of 256 bytes", {256}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t others = 0;
        for (size_t len : c.others) others += kRecordBytes + (len <= 255 ? len : 0);
        // The most x-fixture targets that leave room for a first item's name of 10 bytes or more.
        long n = 0;
        while (listing_bytes(n + 1) + others + kRecordBytes + 10 <= kCacheBytes) ++n;
        const size_t room = kCacheBytes - listing_bytes(n) - others - kRecordBytes + c.past;
        ASSERT_LE(room, 255u);
        std::vector<std::string> args = {"--timeout=60000", "--mode=many-targets=" + std::to_string(n),
                                         "x-pad/" + std::string(room - 6, 'a') + "=x"};
        for (size_t len : c.others) args.push_back("x-other/" + std::string(len - 8, 'o') + "=y");
        const int listed = int(n + 2 + 1 + c.others.size());
        // At the second owner's listing of the same names: none, or all
        // but the name that emptied the cache.
        const int asked_again = c.past ? listed - 1 : 0;
        auto first = start_owner(args);
        xtest::Process proxy({XREFUSE_EXE, x.display(), "none", "--tell=17"}, x.display());
        const std::string via = proxy_display(proxy);
        ASSERT_FALSE(via.empty()) << proxy.out_so_far() << proxy.err_so_far();
        Tavik t = start_tavik({"--display=" + via});
        ASSERT_TRUE(t.listed(1, xtest::milliseconds(30000))) << t.p->err_so_far().substr(0, 2000);
        EXPECT_EQ(requests_17(proxy), listed) << "each name of the first listing asked once";
        // Another owner of the same atoms, which the server keeps: the same names.
        auto second = start_owner(args);
        t.expose();
        ASSERT_TRUE(t.listed(2, xtest::milliseconds(30000))) << t.p->err_so_far().substr(0, 2000);
        EXPECT_EQ(requests_17(proxy), listed + asked_again);
        if (c.past) {
            // Emptied, the cache keeps names again: a short listing that
            // follows (TARGETS, TIMESTAMP and one item, not kept since) is
            // asked once, and not again at its next owner.
            const int before = requests_17(proxy);
            for (int n = 3; n <= 4; ++n) {
                auto after = start_owner({"--timeout=60000", "x-after=z"});
                t.expose();
                ASSERT_TRUE(t.listed(n, xtest::milliseconds(30000))) << t.p->err_so_far().substr(0, 2000);
            }
            EXPECT_EQ(requests_17(proxy) - before, 3);
        }
        std::vector<Listing> listings = t.close_and_listings();
        ASSERT_EQ(listings.size(), c.past ? 4u : 2u);
        EXPECT_EQ(listings[0], listings[1]) << "the names asked again are the same";
        ASSERT_FALSE(listings[1].empty());
        EXPECT_EQ(listings[1].front().name, args[2].substr(0, args[2].size() - 2));
    }
}

// A format's name may be as long as 255 bytes; an atom's name one byte
// longer is no format's, and its target is not listed.
TEST_F(ClipboardPeers, ATargetNamed255BytesIsListedOneOf256IsNot) {
    const std::string at = "x-255/" + std::string(249, 'a'), past = "x-256/" + std::string(250, 'b');
    auto owner = start_owner({at + "=taken", past + "=cut"});
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far().substr(0, 2000);
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 1u);
    std::vector<std::string> names;
    for (const Line& line : listings[0]) names.push_back(line.name);
    // The first 99 bytes of its name shown.
    EXPECT_EQ(names, std::vector<std::string>{at.substr(0, 99)});
}

// A server that refuses every GetAtomName: the names are none, so the
// owner's targets make no formats, and the program runs on.
TEST_F(ClipboardPeers, AtomNamesRefusedGiveNoFormats) {
    auto owner = start_owner({"--timeout=60000", "text/html=<p>", "UTF8_STRING=x"});
    xtest::Process proxy({XREFUSE_EXE, x.display(), "17", "--error=5"}, x.display());
    const std::string via = proxy_display(proxy);
    ASSERT_FALSE(via.empty()) << proxy.out_so_far() << proxy.err_so_far();
    Tavik t = start_tavik({"--display=" + via});
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far().substr(0, 2000);
    EXPECT_NE(proxy.err_so_far().find("refused 17"), std::string::npos) << proxy.err_so_far();
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0], Listing{});
}

}  // namespace
