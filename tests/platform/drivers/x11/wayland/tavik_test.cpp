// tavik and the clipboard on a Wayland desktop, through weston's XWayland:
// text from wl-copy listed as CF_TEXT, what a program of ours places read
// by wl-paste, an X owner's formats listed, and a repaint by unmapping and
// mapping the window.  What weston's bridge between the X and the Wayland
// clipboard does not carry is asserted as weston's behaviour, so that a
// change there shows here.
#include <gtest/gtest.h>
#include <signal.h>

#include "clipboard_peers.h"
#include "compositor.h"
#include "program.h"

namespace {

using cliptest::Listing;
using xtest::milliseconds;

// Data as tavik shows a block of it: the block rounded up to 32 bytes.
std::string padded(const std::string& s) { return s + std::string((32 - s.size() % 32) % 32, '\0'); }

class TavikOnWeston : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(w.ok()) << w.error(); }

    // tavik on XWayland, tracing to its standard error, once its window shows.
    cliptest::Tavik start_tavik(const std::vector<std::string>& options = {}) {
        cliptest::Tavik t;
        std::vector<std::string> argv = {cliptest::tavik_exe(), "--platform=x11", "--trace=-"};
        argv.insert(argv.end(), options.begin(), options.end());
        t.p = std::make_unique<xtest::Process>(argv, w.display());
        t.display = w.display();
        t.window = window_named("zorvic");
        return t;
    }

    // tavik's first listing of the clipboard as it is now.
    Listing first_listing() {
        cliptest::Tavik t = start_tavik();
        EXPECT_TRUE(t.listed(1)) << t.p->err_so_far();
        std::vector<Listing> l = t.close_and_listings();
        return l.empty() ? Listing{} : l[0];
    }

    std::string window_named(const std::string& name) {
        xtest::Output o = x({"xdotool", "search", "--sync", "--name", "^" + name + "$"});
        return o.out.substr(0, o.out.find('\n'));
    }

    xtest::Output x(const std::vector<std::string>& argv) { return xtest::run(argv, w.display()); }

    // What the X side reads as text from CLIPBOARD now.
    std::string x_text() { return x({"xclip", "-o", "-selection", "clipboard"}).out; }

    // wl-copy serving text (UTF-8) until it ends, once the X side reads it.
    std::unique_ptr<xtest::Process> wl_copy(const std::string& text, const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv = {"wl-copy", "--foreground"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"--", text});
        std::unique_ptr<xtest::Process> p = w.start_client(argv);
        EXPECT_TRUE(xtest::wait_until([&] { return x_text() == text || !p->running(); }, milliseconds(10000)))
            << p->err_so_far();
        return p;
    }

    // Our owner fixture on XWayland with these items, once it owns CLIPBOARD.
    std::unique_ptr<xtest::Process> x_owner(const std::vector<std::string>& items) {
        std::vector<std::string> argv = {cliptest::fixture("clipboard_owner"), "--timeout=120000"};
        argv.insert(argv.end(), items.begin(), items.end());
        auto p = std::make_unique<xtest::Process>(argv, w.display());
        EXPECT_TRUE(xtest::wait_until([&] { return p->err_so_far().find("owner ready") != std::string::npos; },
                                      milliseconds(30000)))
            << p->err_so_far();
        return p;
    }

    std::string wl_paste(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"wl-paste"};
        argv.insert(argv.end(), args.begin(), args.end());
        return w.client(argv).out;
    }

    wltest::Compositor w;
};

TEST_F(TavikOnWeston, TextFromWlCopyIsListedAsCfTextInWindows1252WithCrLf) {
    struct Case {
        const char* utf8;
        const char* listed;
    };
    const Case cases[] = {
        {"h\xc3\xa4llo\nwelt", "h\xe4llo\r\nwelt"},
        {"\xe2\x82\xac 5\n\nend", "\x80 5\r\n\r\nend"},
        {"\xe2\x86\x92 \xc3\xbf", "? \xff"},  // an arrow Windows-1252 has not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::unique_ptr<xtest::Process> source = wl_copy(c.utf8);
        EXPECT_EQ(first_listing(), (Listing{{" 1 ", "", c.listed}}));
    }
}

TEST_F(TavikOnWeston, WhatOurProgramPlacesIsReadByWlPasteAndOnlyItsTextCrosses) {
    std::unique_ptr<xtest::Process> placer = std::make_unique<xtest::Process>(
        std::vector<std::string>{cliptest::placer_exe(), "--platform=x11", "--", "text:gr\\xfc\\xdfe\\x20\\x80\\x201\\x0d\\x0a2",
                                 "name:x-ours:abc"},
        w.display());
    ASSERT_NE(window_named("tavik-place: 2 formats, [0-9]+ bytes"), "") << placer->err_so_far();
    const std::string text = "gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac 1\n2";
    // weston's bridge takes the new X owner's text when it hears of it
    EXPECT_TRUE(xtest::wait_until([&] { return wl_paste({"--no-newline"}) == text; }, milliseconds(10000)))
        << wl_paste({"--no-newline"});
    // weston's bridge: text alone, under the one type it names it by
    EXPECT_EQ(wl_paste({"--list-types"}), "text/plain;charset=utf-8\n");
    xtest::Output named = w.client({"wl-paste", "--type", "x-ours"});
    EXPECT_NE(named.exit_code, 0) << named.out;
    // the X side still has all of it
    EXPECT_EQ(x({"xclip", "-o", "-selection", "clipboard", "-t", "x-ours"}).out, "abc");
}

TEST_F(TavikOnWeston, AnXOwnersNamedFormatsAreListedAndOnlyItsTextReachesWayland) {
    auto owner = x_owner({"UTF8_STRING=caf\xc3\xa9\n2", "text/html=<b>x</b>", "image/png=@300"});
    EXPECT_EQ(first_listing(), (Listing{
                                   {" 1 ", "", "caf\xe9\r\n2"},
                                   {" c000 ", "text/html", padded("<b>x</b>")},
                                   {" c001 ", "image/png", cliptest::pattern(99)},
                               }));
    EXPECT_TRUE(xtest::wait_until([&] { return wl_paste({"--no-newline"}) == "caf\xc3\xa9\n2"; },
                                  milliseconds(10000)));
    EXPECT_EQ(wl_paste({"--list-types"}), "text/plain;charset=utf-8\n");
}

TEST_F(TavikOnWeston, AnXOwnersTextOutlivesItOnTheWaylandSideOnlyAsWestonKeepsIt) {
    auto owner = x_owner({"UTF8_STRING=kept by weston", "text/html=<b>x</b>"});
    // weston's bridge takes the new X owner's text when it hears of it
    ASSERT_TRUE(xtest::wait_until([&] { return wl_paste({"--no-newline"}) == "kept by weston"; },
                                  milliseconds(10000)));
    owner.reset();  // killed
    // weston's own clipboard keeps the text for Wayland clients and takes
    // CLIPBOARD on the X side, where it offers text but gives no bytes
    EXPECT_TRUE(xtest::wait_until(
        [&] { return x({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}).out.find("UTF8_STRING") !=
                     std::string::npos; },
        milliseconds(10000)));
    EXPECT_EQ(wl_paste({"--no-newline"}), "kept by weston");
    EXPECT_EQ(first_listing(), (Listing{{" 1 ", "", ""}}));
}

TEST_F(TavikOnWeston, AWaylandSourceOfAnotherTypeReachesXOnlyAsText) {
    std::unique_ptr<xtest::Process> source = wl_copy("\x89PNG", {"--type", "image/png"});
    ASSERT_EQ(wl_paste({"--list-types"}), "image/png\n");
    Listing l = first_listing();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].number + l[0].name, " 1 ");
}

TEST_F(TavikOnWeston, UnmapAndMapRepaintsTheListingAndCoveringDoesNot) {
    std::unique_ptr<xtest::Process> first = wl_copy("first");
    cliptest::Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    std::unique_ptr<xtest::Process> second = wl_copy("second");
    // under a compositor each window keeps its own picture: nothing is exposed
    t.expose();
    ASSERT_EQ(xtest::run({cliptest::fixture("xfix"), "ping", t.window}, w.display()).exit_code, 0);
    ASSERT_TRUE(wltest::unmap_and_map(w.display(), t.window));
    ASSERT_TRUE(t.listed(2)) << t.p->err_so_far();
    std::vector<Listing> l = t.close_and_listings();
    EXPECT_EQ(l, (std::vector<Listing>{{{" 1 ", "", "first"}}, {{" 1 ", "", "second"}}}));
}

// Where covering repaints nothing (the test above), --follow-clipboard
// lists each new owner's text with no other input: a Wayland client's
// through weston's bridge, and X clients'.
TEST_F(TavikOnWeston, WithFollowClipboardEachNewOwnersTextIsListedWithNoOtherInput) {
    std::unique_ptr<xtest::Process> first = wl_copy("first");
    cliptest::Tavik t = start_tavik({"--follow-clipboard"});
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    // Not wl_copy(): weston's bridge may leave a reader without an answer
    // while another one's request is out, and tavik asks at once.
    std::unique_ptr<xtest::Process> wayland = w.start_client({"wl-copy", "--foreground", "--", "from wl-copy"});
    ASSERT_TRUE(t.listed(2)) << t.p->err_so_far();
    std::string path = xtest::temp_dir() + "/xclip.txt";
    cliptest::write_file(path, "from xclip");
    xtest::Output xclip = x({"xclip", "-i", "-selection", "clipboard", path});
    ASSERT_EQ(xclip.exit_code, 0) << xclip.err;
    ASSERT_TRUE(t.listed(3)) << t.p->err_so_far();
    xtest::Process placer({cliptest::placer_exe(), "--platform=x11", "--", "text:from\\x20tavik-place"}, w.display());
    ASSERT_TRUE(t.listed(4)) << placer.err_so_far() << t.p->err_so_far();
    std::vector<Listing> l = t.close_and_listings();
    ASSERT_EQ(l.size(), 4u) << "one repaint per new owner";
    // The bridge takes the X selection as the Wayland client offers, and may
    // not have the text to give yet when tavik asks at once: the change is
    // repainted, its text listed or, that once, none.
    EXPECT_TRUE(l[1] == (Listing{{" 1 ", "", "from wl-copy"}}) || l[1] == (Listing{{" 1 ", "", ""}}));
    EXPECT_EQ(l[0], (Listing{{" 1 ", "", "first"}}));
    EXPECT_EQ(l[2], (Listing{{" 1 ", "", "from xclip"}}));
    EXPECT_EQ(l[3], (Listing{{" 1 ", "", "from tavik-place"}}));
}

TEST_F(TavikOnWeston, AWaylandOwnerThatNeverAnswersCostsTheListingItsBoundOnce) {
    std::unique_ptr<xtest::Process> source = wl_copy("never given");
    ASSERT_EQ(kill(source->pid(), SIGSTOP), 0);
    // weston answers TARGETS itself; the data it must ask the stopped wl-copy for
    cliptest::Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1, milliseconds(15000))) << t.p->err_so_far();
    // an owner that let its bound pass is asked nothing more for a pause:
    // the repaint comes well inside the 3 s that asking again would cost
    ASSERT_TRUE(wltest::unmap_and_map(w.display(), t.window));
    ASSERT_TRUE(t.listed(2, milliseconds(2500))) << t.p->err_so_far();
    std::vector<Listing> l = t.close_and_listings();
    EXPECT_EQ(l, (std::vector<Listing>{{{" 1 ", "", ""}}, {{" 1 ", "", ""}}}));
    kill(source->pid(), SIGCONT);
}

}  // namespace
