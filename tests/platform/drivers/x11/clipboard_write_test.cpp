// What a program of ours places, read from the X side by xclip, xsel, wish
// and our requestor fixture; taken over by another owner; handed to a
// clipboard manager at the end; and two copies of ours side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <unistd.h>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;
using namespace std::string_literals;

// The doubled backslashes leave the escapes for the placer to decode: e9 is é, 80 the euro sign in
// Windows-1252, then CR LF. The link item is offered under two names, zorvic_link with
// NUL-separated parts and CF_DSPTEXT with the text as written here.
const std::vector<std::string> kItems = {"text:caf\\xe9\\x80\\x0d\\x0a2", "name:text/html:<i>y</i>",
                                         "link:zorvic_link:srv|top!item"};

// The steady clock keeps a change of the system's time out of the bounds that tests set on the
// result.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST_F(ClipboardPeers, WhatWePlaceIsReadByteForByteByXclipXselWishAndWithMultiple) {
    std::string window;
    std::vector<std::string> items = kItems;
    items.push_back(pattern_item("big", 200000));  // by INCR
    auto placer = start_placer(items, &window);
    xtest::Output targets = client({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
    // The one text item is offered under six names, from UTF8_STRING to TEXT; the other items
    // follow in the order they were placed, the link as two.
    EXPECT_EQ(targets.out, "TARGETS\nMULTIPLE\nTIMESTAMP\nSAVE_TARGETS\nUTF8_STRING\ntext/plain;charset=utf-8\n"
                           "COMPOUND_TEXT\nSTRING\nTEXT\ntext/html\nzorvic_link\nCF_DSPTEXT\nbig\n");
    struct {
        // The link's bytes hold NULs, so they are std::string built from literals with the s
        // suffix; a plain literal would end at the first NUL. The text's CR LF is expected as a
        // lone LF under each of its names.
        std::string target, bytes;
    } cases[] = {
        {"UTF8_STRING", "caf\xc3\xa9\xe2\x82\xac\n2"},
        {"text/plain;charset=utf-8", "caf\xc3\xa9\xe2\x82\xac\n2"},
        {"COMPOUND_TEXT", "caf\xe9\x1b-b\xa4\n2"},  // the euro sign in ISO 8859-15
        {"STRING", "caf\xe9?\n2"},
        {"TEXT", "caf\xc3\xa9\xe2\x82\xac\n2"},  // Latin-1 cannot hold the euro sign
        {"text/html", "<i>y</i>"},
        {"zorvic_link", "srv\0top\0item\0\0"s},
        {"CF_DSPTEXT", "srv|top!item\0"s},
        {"big", pattern(200000)},  // by INCR
    };
    for (const auto& c : cases) {
        xtest::Output o = client({"xclip", "-o", "-selection", "clipboard", "-t", c.target});
        EXPECT_EQ(o.exit_code, 0) << c.target << ": " << o.err;
        // Compared inside EXPECT_TRUE so that a mismatch prints 100 bytes, not the 200,000 of the
        // big item.
        EXPECT_TRUE(o.out == c.bytes) << c.target << ": " << testing::PrintToString(o.out.substr(0, 100));
    }
    // A type that was not placed is refused, which xclip reports by its exit code.
    EXPECT_NE(client({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"}).exit_code, 0);

    EXPECT_EQ(client({"xsel", "--clipboard", "--output"}).out, "caf\xc3\xa9\xe2\x82\xac\n2");
    std::string script = dir + "/read.tcl";
    // The output encoding is set so that the locale cannot change the bytes, and the script must
    // call exit, or wish would stay in its event loop.
    write_file(script, "fconfigure stdout -encoding utf-8\n"
                       "puts -nonewline [clipboard get]|[clipboard get -type UTF8_STRING]\nexit\n");
    // Tk asks for STRING unless told otherwise.
    EXPECT_EQ(client({"wish", script}).out, "caf\xc3\xa9?\n2|caf\xc3\xa9\xe2\x82\xac\n2");

    // An unknown target fails alone and the pairs after it are still served. The sizes are in
    // bytes: the text is 3 + 2 + 3 + 1 + 1 = 10 in UTF-8, and TIMESTAMP is one 32-bit value.
    xtest::Output multiple =
        client({fixture("clipboard_requestor"), "--mode=multiple", "UTF8_STRING", "nothing", "TIMESTAMP", "text/html"});
    EXPECT_EQ(multiple.out, "UTF8_STRING UTF8_STRING 10\nnothing refused\nTIMESTAMP INTEGER 4\ntext/html text/html 8\n");

    // One MULTIPLE is served its first 1,024 pairs; a pair past them gets None.
    std::vector<std::string> many = {fixture("clipboard_requestor"), "--mode=multiple"};
    many.insert(many.end(), 1025, "text/html");
    std::string served;
    for (int i = 0; i < 1024; ++i) served += "text/html text/html 8\n";
    EXPECT_EQ(client(many).out, served + "text/html refused\n");
}

TEST_F(ClipboardPeers, OneMultipleReadsUpTo4MiBOfPairsAndWritesUpTo1MiBAtOnce) {
    std::string window;
    // The sizes sit on both sides of the bound for INCR: 65,536 bytes still go whole, 65,537 go by
    // INCR. The item "one" is a single byte, to fill or overrun the room exactly.
    auto placer = start_placer({pattern_item("k64", 65536), pattern_item("k64less", 65535), "name:one:1",
                                pattern_item("big", 65537)},
                               &window);
    // n pairs of the 64 KiB item, then the rest.
    auto k64_then = [](int n, std::vector<std::string> rest) {
        // The big pairs go in front because room is used up in the order of the pairs; what
        // follows them shows how much was left.
        rest.insert(rest.begin(), n, "k64");
        return rest;
    };
    // Limits are tried at their last allowed value and one past it. A pair is two 32-bit atoms, so
    // 524,288 pairs are 4 MiB, of which 524,288 - 1,024 = 523,264 are refused. For the writes, 15
    // * 65,536 + 65,535 + 1 is exactly 1 MiB, while 16 * 65,536 + 1 is a byte more.
    struct Case {
        const char* what;
        std::vector<std::string> targets;  // asked in turn
        size_t pairs;                      // in all; 0 for one a target
        int exit_code;
        std::string out;
    } cases[] = {
        {"4 MiB of pairs: read, the first 1,024 served", {"one"}, 524288, 0, "one one 1 x1024\none refused x523264\n"},
        {"a pair more: refused whole", {"one"}, 524289, 1, ""},
        {"1 MiB written at once", k64_then(15, {"k64less", "one"}), 0, 0,
         "k64 k64 65536 x15\nk64less k64less 65535\none one 1\n"},
        {"a byte more: that pair None", k64_then(16, {"one"}), 0, 0, "k64 k64 65536 x16\none refused\n"},
        {"an item by INCR takes none of the room", k64_then(16, {"big"}), 0, 0, "k64 k64 65536 x16\nbig INCR 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t pairs = c.pairs ? c.pairs : c.targets.size();
        // Given a count, the fixture repeats the targets to fill it and folds a run of equal
        // answers into one line ending in xN, so half a million refusals compare as one line.
        std::vector<std::string> argv = {fixture("clipboard_requestor"), "--mode=multiple=" + std::to_string(pairs)};
        argv.insert(argv.end(), c.targets.begin(), c.targets.end());
        xtest::Output o = client(argv, 30000);
        EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
    // The refused list left us serving.
    EXPECT_EQ(client({fixture("clipboard_requestor"), "one"}).out, "1");
}

TEST_F(ClipboardPeers, RequestorsThatStallOrVanishHoldUpNoOtherRequest) {
    std::string window;
    // Five chunks: the vanishing requestor leaves in the middle.
    auto placer = start_placer({pattern_item("big", 5000000), "text:quick"}, &window);
    // Its own timeout of 8 s outlasts the reads below, so finding it still running at the end
    // proves they were served beside a stalled transfer.
    xtest::Process stalls({fixture("clipboard_requestor"), "--mode=never-delete", "--timeout=8000", "big"}, x.display());
    xtest::Output vanished = client({fixture("clipboard_requestor"), "--mode=vanish=2", "big"});
    EXPECT_EQ(vanished.exit_code, 0) << vanished.err;
    // The clock starts once the vanishing requestor is gone and covers both reads, a long INCR one
    // and a short one.
    auto t0 = std::chrono::steady_clock::now();
    xtest::Output whole = client({"xclip", "-o", "-selection", "clipboard", "-t", "big"});
    EXPECT_TRUE(whole.out == pattern(5000000)) << whole.out.size();
    EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard"}).out, "quick");
    EXPECT_LT(seconds_since(t0), 2.0);  // not after the stalled transfers' 3 s
    EXPECT_TRUE(stalls.running());
}

TEST_F(ClipboardPeers, AnotherOwnerTakingTheClipboardEndsOurProgramAndWeStopServing) {
    std::string window;
    auto placer = start_placer({"text:ours"}, &window);
    // Read first to show that the program did own the clipboard, so that its end below comes from
    // losing it.
    EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard"}).out, "ours");
    // Held in a variable to the end of the test, since the last read needs this owner alive.
    auto owner = start_owner({"UTF8_STRING=theirs"});
    // WM_DESTROYCLIPBOARD reached the window: nothing is left to hold.
    xtest::Output end = placer->wait(xtest::milliseconds(5000));
    EXPECT_EQ(end.exit_code, 0) << end.err;
    EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard"}).out, "theirs");
}

struct Handoff {
    const char* name;
    const char* manager;  // mode of the manager fixture, or none
    // The minimum proves that a silent manager is really waited for; the maximum proves that the
    // wait is bounded.
    double min_s, max_s;  // how long the program takes to end after the close request
};

// By name: gtest would otherwise print the record's bytes, padding and all.
void PrintTo(const Handoff& h, std::ostream* os) { *os << h.name; }

// ClipboardPeers is already a gtest fixture, so just the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class ExitHandoff : public ClipboardPeers, public testing::WithParamInterface<Handoff> {};

TEST_P(ExitHandoff, TheProgramEndsWithinItsBoundAndAManagerKeepsTheData) {
    const Handoff& h = GetParam();
    std::unique_ptr<xtest::Process> manager;
    if (h.manager) {
        manager = std::make_unique<xtest::Process>(
            std::vector<std::string>{fixture("clipboard_manager"), std::string("--mode=") + h.manager}, x.display());
        // The close request must not come before the manager is there to be asked, or the case
        // would pass as one without a manager.
        ASSERT_TRUE(xtest::wait_until([&] { return manager->err_so_far().find("manager ready") != std::string::npos; },
                                      xtest::milliseconds(10000)));
    }
    std::string window;
    auto placer = start_placer({"text:kept", "name:text/html:<b>k</b>"}, &window);
    auto t0 = std::chrono::steady_clock::now();
    client({fixture("xfix"), "close", window});
    xtest::Output end = placer->wait(xtest::milliseconds(15000));
    double took = seconds_since(t0);
    EXPECT_EQ(end.exit_code, 0) << end.err;
    EXPECT_GE(took, h.min_s);
    EXPECT_LE(took, h.max_s);
    // The null check comes first because a std::string cannot be made from the null name of the
    // case without a manager.
    bool saved = h.manager && std::string(h.manager) == "normal";
    xtest::Output html = client({"xclip", "-o", "-selection", "clipboard", "-t", "text/html"});
    // With the program gone and nothing saved, the clipboard has no owner and xclip prints
    // nothing; this is checked in the silent case too.
    EXPECT_EQ(html.out, saved ? "<b>k</b>" : "");
    if (saved) {
        EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard"}).out, "kept");
    }
}

// The names become part of the test names, where gtest accepts letters, digits and underscores,
// hence no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(X11, ExitHandoff,
                         testing::Values(Handoff{"no_manager", nullptr, 0, 1.5},
                                         Handoff{"manager_saves", "normal", 0, 2.5},
                                         Handoff{"manager_silent", "silent", 4.9, 7.5}),
                         [](const testing::TestParamInfo<Handoff>& i) { return std::string(i.param.name); });

TEST_F(ClipboardPeers, TwoCopiesSideBySideAndXclipAsTheOtherProgram) {
    std::string window;
    std::vector<std::string> items = kItems;
    items.push_back(pattern_item("big", 200000));  // by INCR
    auto placer = start_placer(items, &window);
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    // The text comes back in its original form, Windows-1252 with CR LF, although it travelled by
    // X targets. Short named data arrives filled with zeros to 32 bytes: 8 + 24 for the HTML, 14 +
    // 18 for the link. The ids of named formats count up from c000 in the order offered, and of
    // the big item the listing shows 99 bytes.
    Listing want = {
        {" 1 ", "", "caf\xe9\x80\r\n2"},
        {" c000 ", "text/html", "<i>y</i>" + std::string(24, '\0')},
        {" c001 ", "zorvic_link", "srv\0top\0item\0\0"s + std::string(18, '\0')},
        {" 81 ", "", "srv|top!item"},
        {" c002 ", "big", pattern(99)},
    };
    EXPECT_EQ(t.close_and_listings().at(0), want);
    // Our placer ends before xclip takes over, so the second listing can come from xclip alone.
    placer.reset();

    std::string html = dir + "/page.html";
    write_file(html, "<p>from xclip</p>");
    // xclip stays in the background to serve what it read, so the data outlives this call.
    client({"xclip", "-i", "-selection", "clipboard", "-t", "text/html", html});
    Tavik u = start_tavik();
    ASSERT_TRUE(u.listed(1)) << u.p->err_so_far();
    // Here 17 bytes are filled with 15 zeros to 32, and TARGETS, which xclip also answers, is not
    // listed as data.
    EXPECT_EQ(u.close_and_listings().at(0), (Listing{{" c000 ", "text/html", "<p>from xclip</p>" + std::string(15, '\0')}}));
}

// xterm told to ask for COMPOUND_TEXT alone pastes what we place: libX11
// reads our sets (ISO 8859-15, JIS X 0208, a UTF-8 segment) back to UTF-8.
TEST_F(ClipboardPeers, XtermPastesOurTextAsCompoundText) {
    std::string placer_window, window, ready = dir + "/ready", pasted = dir + "/pasted";
    auto placer = start_placer({"text:caf\\xe9\\x20\\x80\\x85\\x20\\x95\\x20\\x9a\\x8a\\x20ok"}, &placer_window);
    // The euro sign switches the right half to ISO 8859-15. The ellipsis takes a JIS X 0208
    // segment and the bullet, which neither set holds, a UTF-8 one. That right half stays in force
    // after both, so the last two letters are plain a8 a6 without a new escape.
    EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard", "-t", "COMPOUND_TEXT"}).out,
              "caf\xe9 \x1b-b\xa4\x1b$(B!D\x1b(B \x1b%G\xe2\x80\xa2\x1b%@ \xa8\xa6 ok");
    // xdotool sends synthetic keys to a named window, and xterm ignores those unless
    // allowSendEvents is set. Raw mode lets cat receive the paste at once, as the text has no
    // newline to complete a line; the ready file is made after stty, so its presence means the
    // mode is set.
    auto xterm = start_xterm("paste here",
                             {"XTerm*utf8SelectTypes: COMPOUND_TEXT", "XTerm*allowSendEvents: true",
                              "XTerm*VT100.translations: #override <Key>F2: insert-selection(CLIPBOARD)"},
                             "stty raw -echo; : > " + ready + "; exec cat > " + pasted, &window);
    ASSERT_TRUE(xtest::wait_until([&] { return access(ready.c_str(), F_OK) == 0; }, xtest::milliseconds(10000)));
    ASSERT_EQ(client({"xdotool", "key", "--window", window, "F2"}).exit_code, 0);
    const std::string want = "caf\xc3\xa9 \xe2\x82\xac\xe2\x80\xa6 \xe2\x80\xa2 \xc5\xa1\xc5\xa0 ok";
    // The result is not checked here: after a timeout the comparison below fails and shows what
    // did arrive.
    xtest::wait_until([&] { return xtest::read_file(pasted).size() >= want.size(); }, xtest::milliseconds(10000));
    EXPECT_EQ(xtest::read_file(pasted), want);
}

TEST_F(ClipboardPeers, ARequestOlderThanOurOwnershipIsRefused) {
    std::string window;
    auto placer = start_placer({"text:now"}, &window);
    // Server time 1 is long before the program took CLIPBOARD with a real time.
    xtest::Output old = client({fixture("clipboard_requestor"), "--time=1", "UTF8_STRING"});
    EXPECT_EQ(old.exit_code, 1) << old.out;
    // The same target asked without the old time succeeds, so the refusal was due to the time, and
    // it left the program serving.
    xtest::Output current = client({fixture("clipboard_requestor"), "UTF8_STRING"});
    EXPECT_EQ(current.exit_code, 0) << current.err;
    EXPECT_EQ(current.out, "now");
}

}  // namespace
