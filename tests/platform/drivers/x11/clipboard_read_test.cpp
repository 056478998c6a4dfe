// tavik listing the CLIPBOARD of an X display, each test under an Xvfb of
// its own: owners that behave (our fixture, wish) and owners that break
// requestors in every way our fixture knows.  The listing is read from
// tavik's trace (its TextOut lines) and, once, from its pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;

// Data as tavik shows a block of it: the block rounded up to 32 bytes.
std::string padded(const std::string& s) { return s + std::string((32 - s.size() % 32) % 32, '\0'); }

TEST_F(ClipboardPeers, TavikListsTheOwnersFormatsAndAsksOnlyOnceWhileTheOwnerStays) {
    auto owner = start_owner({"UTF8_STRING=caf\xc3\xa9 \xe2\x82\xac\n2", "text/html=<b>x</b>", "image/png=@300000"});
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    t.expose();
    ASSERT_TRUE(t.listed(2)) << t.p->err_so_far();
    Listing want = {
        {" 1 ", "", "caf\xe9 \x80\r\n2"},
        {" c000 ", "text/html", padded("<b>x</b>")},
        {" c001 ", "image/png", pattern(99)},
    };
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0], want);
    EXPECT_EQ(listings[1], want);
    // The second repaint asked the owner nothing: the list and the data were kept.
    EXPECT_EQ(owner_requests(*owner), (std::vector<std::string>{"TARGETS", "UTF8_STRING", "text/html", "image/png"}));
}

TEST_F(ClipboardPeers, TavikShowsAnXClipboardAsItShowsTheSameClipboardOffscreen) {
    auto owner = start_owner({"UTF8_STRING=zorvic sees this", "text/html=<p>x</p>", "image/png=@300000"});
    std::string shot = dir + "/x11.png", offscreen_shot = dir + "/offscreen.png";
    Tavik t = start_tavik({"--screenshot=" + shot});
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    t.close_and_listings();
    std::string script = dir + "/same.script";
    write_file(script, "at start: clipboard-text zorvic sees this\n"
                       "at start: clipboard-add name:text/html \"<p>x</p>\"\n"
                       "at start: clipboard-add name:image/png hex:" + hex(pattern(99)) + "\n");
    xtest::Output off = xtest::run({tavik_exe(), "--script=" + script, "--screenshot=" + offscreen_shot}, "");
    ASSERT_EQ(off.exit_code, 0) << off.err;
    xtest::Picture a = xtest::read_png(shot), b = xtest::read_png(offscreen_shot);
    ASSERT_TRUE(a.ok()) << a.error;
    ASSERT_TRUE(b.ok()) << b.error;
    EXPECT_EQ(xtest::compare(a, b), "");
    EXPECT_GT(xtest::count_not_white(a), 500);
}

TEST_F(ClipboardPeers, WishOffersManyTypesAtOnceAndItsBookkeepingIsHidden) {
    std::string script = dir + "/owner.tcl";
    write_file(script, "clipboard clear\n"
                       "clipboard append -type text/html {<ul><li>one</li></ul>}\n"
                       "clipboard append -type text/uri-list {file:///etc/hostname}\n"
                       "clipboard append {plain text}\n"
                       "clipboard append -type application/x-zorvic -format STRING {zz}\n"
                       "puts stderr {owner ready}\n");
    xtest::Process wish({"wish", script}, x.display());
    ASSERT_TRUE(xtest::wait_until([&] { return wish.err_so_far().find("owner ready") != std::string::npos; },
                                  xtest::milliseconds(10000)))
        << wish.err_so_far();
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    // Tk lists the types last appended first; its own TK_APPLICATION,
    // TK_WINDOW, TARGETS, TIMESTAMP and the like are not formats.
    Listing want = {{" c000 ", "application/x-zorvic", padded("zz")},
                    {" 1 ", "", "plain text"},
                    {" c001 ", "text/uri-list", padded("file:///etc/hostname")},
                    {" c002 ", "text/html", padded("<ul><li>one</li></ul>")}};
    EXPECT_EQ(t.close_and_listings().at(0), want);
}

// The owner's TARGETS once they name target: xterm owns the clipboard once
// its shell has written the escape that gives it the text.
std::string targets_once_offering(const std::string& display, const std::string& target) {
    std::string targets;
    xtest::wait_until(
        [&] {
            targets = xtest::run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, display).out;
            return targets.find(target) != std::string::npos;
        },
        xtest::milliseconds(10000));
    return targets;
}

// Older toolkits' text: COMPOUND_TEXT from real owners, each of its
// character sets read through its table.  xclip offers GTK's bytes; xterm,
// told to offer COMPOUND_TEXT alone, has libX11 write it.
TEST_F(ClipboardPeers, CompoundTextFromXclipAndXtermIsListedInWindows1252) {
    std::string gtk = dir + "/gtk.ctext";
    // GTK's bytes: the euro in ISO 8859-15, the ellipsis in JIS X 0208
    write_file(gtk, "GTK caf\xe9 \x1b-b\xa4\x1b$(B!D\x1b(B end");
    client({"xclip", "-i", "-selection", "clipboard", "-t", "COMPOUND_TEXT", gtk});
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    EXPECT_EQ(t.close_and_listings().at(0), (Listing{{" 1 ", "", "GTK caf\xe9 \x80\x85 end"}}));

    // Latin-2 Š č, Cyrillic Я §, JIS あ, and a bullet, which libX11 writes in a UTF-8 segment.
    std::string text = dir + "/text.utf8";
    write_file(text, "caf\xc3\xa9 \xe2\x82\xac\xe2\x80\xa6 \xc5\xa0\xc4\x8d \xd0\xaf\xc2\xa7 "
                     "\xe3\x81\x82 \xe2\x80\xa2");
    std::string window;
    auto xterm = start_xterm("ctext owner", {"XTerm*allowWindowOps: true", "XTerm*utf8SelectTypes: COMPOUND_TEXT"},
                             "printf '\\033]52;c;%s\\a' \"$(base64 -w0 " + text + ")\"; exec sleep 600", &window);
    std::string targets = targets_once_offering(x.display(), "HOSTNAME");
    ASSERT_NE(targets.find("COMPOUND_TEXT"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << targets;  // all the text it offers
    Tavik u = start_tavik();
    ASSERT_TRUE(u.listed(1)) << u.p->err_so_far();
    EXPECT_EQ(u.close_and_listings().at(0), (Listing{{" 1 ", "", "caf\xe9 \x80\x85 \x8a? ?\xa7 ? \x95"}}));
}

// xterm offers Xt's standard conversions beside its text (HOSTNAME,
// IP_ADDRESS, USER, CLASS, NAME, CLIENT_WINDOW, OWNER_OS): none is a format.
TEST_F(ClipboardPeers, XtermsTargetsAboutItselfAreNotListed) {
    std::string window;
    auto xterm = start_xterm("owner", {"XTerm*allowWindowOps: true"},
                             "printf '\\033]52;c;%s\\a' \"$(printf 'caf\\303\\251 ok' | base64 -w0)\"; exec sleep 600",
                             &window);
    std::string targets = targets_once_offering(x.display(), "IP_ADDRESS");
    ASSERT_NE(targets.find("HOSTNAME"), std::string::npos) << targets;
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    EXPECT_EQ(t.close_and_listings().at(0), (Listing{{" 1 ", "", "caf\xe9 ok"}}));
}

struct Fault {
    const char* name;
    std::vector<std::string> owner;  // --mode and items
    Listing listing;
    std::optional<Listing> second;   // what the repaint lists, when it differs
    double min_s, max_s;             // how long the first listing takes
    std::vector<std::string> asked;  // what the owner was asked, over two repaints
    bool owner_ends = false;         // the owner's own fault ends it
};

// By name: gtest would otherwise print the record's bytes, padding and all.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class OwnerFaults : public ClipboardPeers, public testing::WithParamInterface<Fault> {};

TEST_P(OwnerFaults, TavikWaitsABoundedTimeOnceAndKeepsGoing) {
    const Fault& f = GetParam();
    std::vector<std::string> args = {"--timeout=120000"};
    args.insert(args.end(), f.owner.begin(), f.owner.end());
    auto owner = start_owner(args);
    auto t0 = std::chrono::steady_clock::now();
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1, xtest::milliseconds(20000))) << t.p->err_so_far();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.expose();
    auto t1 = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.listed(2)) << t.p->err_so_far();
    double again = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings.at(0), f.listing);
    EXPECT_EQ(listings.at(1), f.second.value_or(f.listing));
    EXPECT_GE(took, f.min_s);
    EXPECT_LE(took, f.max_s);
    EXPECT_LT(again, 2.5);  // nothing is waited for again
    if (!f.asked.empty()) {
        EXPECT_EQ(owner_requests(*owner), f.asked);
    }
    // Nothing of ours took the clipboard from the user's owner: the fixture
    // ends as soon as it loses CLIPBOARD.
    EXPECT_EQ(owner->running(), !f.owner_ends);
}

Line html(const std::string& data) { return {" c000 ", "text/html", data}; }

INSTANTIATE_TEST_SUITE_P(
    X11, OwnerFaults,
    testing::Values(
        Fault{"silent", {"--mode=silent", "UTF8_STRING=x"}, {}, {}, 2.9, 6, {"TARGETS"}},
        Fault{"silent_data", {"--mode=silent-data", "text/html=<i>", "UTF8_STRING=x"}, {html(""), {" 1 ", "", ""}},
              {}, 2.9, 6, {"TARGETS", "text/html"}},
        Fault{"incr_stops", {"--mode=incr-stop=2", "text/html=@200000"}, {html("")}, {}, 2.9, 6, {}},
        // The owner gone, the clipboard is empty: another program emptied it.
        Fault{"incr_owner_dies", {"--mode=incr-die=2", "text/html=@200000"}, {html("")}, Listing{}, 0, 5, {}, true},
        // Four chunks 0.9 s apart: longer than one idle time, never idle
        // that long, and inside a transfer's total.
        Fault{"incr_slow_but_alive", {"--mode=incr-slow=900", "text/html=@12000"},
              {html(pattern(99))}, {}, 3.2, 6, {}},
        Fault{"late_answers", {"--mode=late=3500", "text/html=<i>"}, {}, {}, 2.9, 6, {"TARGETS"}},
        Fault{"stale_properties", {"--mode=stale", "text/html=<i>", "UTF8_STRING=ok"},
              {html(padded("<i>")), {" 1 ", "", "ok"}}, {}, 0, 3, {}},
        Fault{"targets_not_atoms", {"--mode=targets-string", "UTF8_STRING=x"}, {}, {}, 0, 3, {"TARGETS"}},
        Fault{"wrong_format", {"--mode=wrong-format", "UTF8_STRING=text", "text/html=abcd"},
              {{" 1 ", "", ""}, html(padded("abcd"))}, {}, 0, 3, {}},
        // Text of a text type, but not of 8-bit format: no text.
        Fault{"text_of_format_32", {"--mode=format-32", "UTF8_STRING=text", "text/html=abcd"},
              {{" 1 ", "", ""}, html(padded("abcd"))}, {}, 0, 3, {}},
        Fault{"item_of_64_mib_fits", {"text/html=@67108864"}, {html(pattern(99))}, {}, 0, 30, {}},
        // The largest block, by INCR and in one property, and a byte more
        // (the property's other side: the hostile tests).
        Fault{"incr_of_256_mib_fits", {"--chunk=1048576", "text/html=%268435456"}, {html(pattern(99))}, {}, 0, 30, {}},
        Fault{"incr_a_byte_above_256_mib", {"--chunk=1048576", "text/html=%268435457"}, {html("")}, {}, 0, 30, {}},
        Fault{"property_of_256_mib_fits", {"--mode=whole", "text/html=%268435456"}, {html(pattern(99))}, {}, 0, 30, {}},
        Fault{"item_above_the_block_limit", {"--mode=endless", "text/html=x"}, {html("")}, {}, 0, 60, {}}),
    [](const testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

TEST_F(ClipboardPeers, HundredThousandTargetsAndNamesOfAnyBytes) {
    auto many = start_owner({"--mode=many-targets=100000", "UTF8_STRING=x"});
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1, xtest::milliseconds(60000))) << t.p->err_so_far();
    Listing listing = t.close_and_listings().at(0);
    ASSERT_GE(listing.size(), 2u);
    EXPECT_EQ(listing[0], (Line{" 1 ", "", "x"}));
    EXPECT_EQ(listing[1], (Line{" c000 ", "x-fixture/0", ""}));
    many.reset();

    auto odd = start_owner({"--mode=odd-names", "UTF8_STRING=y"});
    Tavik u = start_tavik();
    ASSERT_TRUE(u.listed(1)) << u.p->err_so_far();
    std::vector<Listing> listings = u.close_and_listings();
    ASSERT_EQ(listings.size(), 1u);
    std::vector<std::string> names;
    for (const Line& line : listings[0]) names.push_back(line.name);
    // 300 bytes cannot be a format name; high bytes and 255 bytes can (99
    // of them shown); the server keeps a name only up to a NUL.
    EXPECT_EQ(names, (std::vector<std::string>{"", "nul", "\x80\xff high bytes", "x", std::string(99, 'M')}));
}

TEST_F(ClipboardPeers, EachNewOwnerIsListedOnTheNextRepaintEvenAfterAStalledOne) {
    struct {
        std::vector<std::string> owner;
        Listing listing;
    } owners[] = {
        {{"--mode=silent", "UTF8_STRING=never"}, {}},
        // Text decoded by the reply's type: Windows-1252 has no Japanese;
        // TEXT comes back as STRING, Latin-1, in which 0x85 is no character
        // (as COMPOUND_TEXT it would be dropped).
        {{"UTF8_STRING=\xe6\x97\xa5 x\n"}, {{" 1 ", "", "? x\r\n"}}},
        {{"TEXT=a\x85" "b"}, {{" 1 ", "", "a?b"}}},
        {{"COMPOUND_TEXT=\x1b%G\xe2\x82\xac\x1b%@ 1"}, {{" 1 ", "", "\x80 1"}}},
        {{"STRING=caf\xe9", "text/html=<p>"}, {{" 1 ", "", "caf\xe9"}, {" c000 ", "text/html", padded("<p>")}}},
    };
    std::unique_ptr<xtest::Process> owner;
    Tavik t;
    for (size_t i = 0; i < std::size(owners); ++i) {
        owner = start_owner(owners[i].owner);  // the one before loses CLIPBOARD and ends
        if (i == 0) t = start_tavik();
        else t.expose();
        ASSERT_TRUE(t.listed(int(i) + 1)) << i << ": " << t.p->err_so_far();
    }
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), std::size(owners));
    for (size_t i = 0; i < std::size(owners); ++i) EXPECT_EQ(listings[i], owners[i].listing) << i;
}

}  // namespace
