// tavik --follow-clipboard on an Xvfb of each test's own, with no window
// manager: another owner's text is listed with no other input, a storm of
// owners costs a bounded number of repaints and ends on the last owner's
// text, forged notices repaint nothing, and without the option nothing of
// this happens.  Listings are read from tavik's trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;

constexpr const char* kFollow = "--follow-clipboard";
constexpr const char* kCause = "# the clipboard changed: new owner window 0x";

// The text of a listing: the data of its first format, CF_TEXT for these owners.
std::string text_of(const Listing& l) { return l.empty() ? "" : l[0].data; }

int count_of(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

class Follow : public ClipboardPeers {
public:
    // Each puts text on the clipboard through one of the placers, which keeps owning it.
    void xclip(const std::string& text) {
        std::string path = dir + "/" + text + ".txt";
        write_file(path, text);
        ASSERT_EQ(client({"xclip", "-i", "-selection", "clipboard", path}).exit_code, 0);
    }
    void place(const std::string& text) {
        std::string window;
        placers.push_back(start_placer({"text:" + text}, &window));
    }

protected:
    // tavik once it listed the clipboard, moved out of the way of
    // tavik-place's windows, whose end would uncover it.
    Tavik start_aside(const std::vector<std::string>& options) {
        Tavik t = start_tavik(options);
        EXPECT_TRUE(t.listed(1)) << t.p->err_so_far();
        EXPECT_EQ(client({"xdotool", "windowmove", "--sync", t.window, "700", "500"}).exit_code, 0);
        return t;
    }

    // Runs the storm fixture for ms, its windows named name; the number of owners it made.
    int storm(int ms, const std::string& name = "") {
        std::vector<std::string> argv = {fixture("clipboard_storm"), "--for=" + std::to_string(ms)};
        if (!name.empty()) argv.push_back("--name=" + name);
        storms.push_back(std::make_unique<xtest::Process>(argv, x.display()));
        xtest::Process& p = *storms.back();
        std::string done;
        bool ended = xtest::wait_until(
            [&] {
                std::string err = p.err_so_far();
                size_t at = err.find("storm done ");
                if (at == std::string::npos) return false;
                done = err.substr(at + 11, err.find('\n', at) - at - 11);
                return true;
            },
            xtest::milliseconds(ms + 10000));
        EXPECT_TRUE(ended) << p.err_so_far();
        return ended ? std::stoi(done) : 0;
    }

    std::vector<std::unique_ptr<xtest::Process>> placers, storms;
};

struct PlacerCase {
    const char* name;
    void (Follow::*place)(const std::string&);
};

const PlacerCase kPlacers[] = {{"xclip", &Follow::xclip}, {"tavik-place", &Follow::place}};

TEST_F(Follow, EachNewOwnersTextIsListedWithNoOtherInput) {
    for (const PlacerCase& c : kPlacers) {
        SCOPED_TRACE(c.name);
        (this->*c.place)("first");
        Tavik t = start_aside({kFollow});
        (this->*c.place)("A");
        ASSERT_TRUE(t.listed(2)) << t.p->err_so_far().substr(0, 4000);
        (this->*c.place)("B");
        ASSERT_TRUE(t.listed(3)) << t.p->err_so_far().substr(0, 4000);
        std::string trace = t.p->err_so_far();
        EXPECT_EQ(count_of(trace, kCause), 2) << trace.substr(0, 4000);
        std::vector<Listing> listings = t.close_and_listings();
        ASSERT_EQ(listings.size(), 3u) << "one repaint per change, no more";
        EXPECT_EQ(text_of(listings[0]), "first");
        EXPECT_EQ(text_of(listings[1]), "A");
        EXPECT_EQ(text_of(listings[2]), "B");
    }
}

TEST_F(Follow, WithoutTheOptionNoChangeRepaints) {
    Tavik t = start_aside({});
    xclip("A");
    place("B");
    storm(500);
    EXPECT_FALSE(t.listed(2, xtest::milliseconds(1000))) << t.p->err_so_far().substr(0, 4000);
    EXPECT_EQ(count_of(t.p->err_so_far(), "# the clipboard changed"), 0);
    EXPECT_EQ(t.close_and_listings().size(), 1u);
}

// The owner changes every millisecond for 3 s: at most four repaints a
// second, and the last owner's text is on the screen once it stops.
TEST_F(Follow, AStormOfOwnersCostsAtMostFourRepaintsASecondAndEndsOnTheLast) {
    Tavik t = start_tavik({kFollow});
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    const int storm_ms = 3000;
    int owners = storm(storm_ms);
    ASSERT_GE(owners, 1000) << "the storm was no storm";
    std::string last = "storm " + std::to_string(owners);
    ASSERT_TRUE(xtest::wait_until([&] { return t.p->err_so_far().find("\"" + last + "\"") != std::string::npos; },
                                  xtest::milliseconds(5000)))
        << "the last owner's text was never listed: " << last;
    std::vector<Listing> listings = t.close_and_listings();
    EXPECT_EQ(text_of(listings.back()), last);
    // The first listing, one at once, one per 250 ms of the storm, and the trailing one.
    EXPECT_LE(listings.size(), 1u + 1u + storm_ms / 250 + 1u);
    EXPECT_GE(listings.size(), 3u);
}

// The trace names the new owner by its window and up to 64 bytes of its
// WM_NAME, a longer one cut there and marked, a window without one by its
// id alone.
TEST_F(Follow, TheCauseNamesTheOwnersWindowAndUpTo64BytesOfItsName) {
    const std::string name64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    struct {
        std::string name, shown;  // after the window's id
    } cases[] = {
        {"", ""},
        {"s", " \"s\""},
        {"storm \x01", " \"storm \\x01\""},
        {name64, " \"" + name64 + "\""},
        {name64 + "X", " \"" + name64 + "...\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tavik t = start_tavik({kFollow});
        ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
        storm(1, c.name);
        ASSERT_TRUE(t.listed(2)) << t.p->err_so_far().substr(0, 4000);
        std::string trace = t.p->err_so_far();
        size_t at = trace.find(kCause);
        ASSERT_NE(at, std::string::npos) << trace.substr(0, 4000);
        size_t id = at + std::string(kCause).size(), end = trace.find('\n', at);
        EXPECT_EQ(trace.substr(id + 8, end - id - 8), c.shown) << trace.substr(at, end - at);
        t.close_and_listings();
    }
}

// A storm shorter than the gap: its first owner is shown at once, its last
// one when the gap has passed, with nothing else happening, then nothing.
TEST_F(Follow, TheLastOfChangesInsideOneGapIsShownWhenTheGapEnds) {
    Tavik t = start_tavik({kFollow});
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    std::string last = "storm " + std::to_string(storm(100));
    ASSERT_TRUE(t.listed(3)) << t.p->err_so_far().substr(0, 4000);
    // Shown, the change is done with: no repaint at the gaps that follow.
    EXPECT_FALSE(t.listed(4, xtest::milliseconds(1000))) << t.p->err_so_far().substr(0, 4000);
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 3u);
    EXPECT_NE(text_of(listings[1]), last) << "the first was listed after the storm: a slow machine?";
    EXPECT_EQ(text_of(listings[2]), last);
}

TEST_F(Follow, AForgedOwnerNoticeOrClearRepaintsNothing) {
    Tavik t = start_tavik({kFollow});
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    xtest::Output forged = client({fixture("clipboard_requestor"), "--mode=forge-client=" + t.window, "UTF8_STRING"});
    ASSERT_EQ(forged.exit_code, 0) << "no window of tavik's client got the forgeries: " << forged.err;
    EXPECT_FALSE(t.listed(2, xtest::milliseconds(1000))) << t.p->err_so_far().substr(0, 4000);
    // The server's own notice still counts.
    xclip("real");
    ASSERT_TRUE(t.listed(2)) << t.p->err_so_far().substr(0, 4000);
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(text_of(listings[1]), "real");
}

// Xvfb without XFixes aborts when a client disconnects: nothing here does
// before the end, and tavik's run is read from its trace.
TEST(FollowWithoutXFixes, OneLineSaysSoAndTheRunGoesOn) {
    xtest::XServer x(1280, 1024, {"-extension", "XFIXES"});
    ASSERT_TRUE(x.ok()) << x.error();
    xtest::Process p({tavik_exe(), "--platform=x11", "--trace=-", kFollow}, x.display());
    ASSERT_TRUE(xtest::wait_until([&] { return count_of(p.err_so_far(), "CloseClipboard() = 1") >= 1; },
                                  xtest::milliseconds(10000)))
        << p.err_so_far();
    std::string err = p.err_so_far();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1),
              "tavik: display '" + x.display() +
                  "': the clipboard cannot be followed here: the server has no XFixes; the run goes on without "
                  "--follow-clipboard\n");
    EXPECT_TRUE(p.running());
}

}  // namespace
