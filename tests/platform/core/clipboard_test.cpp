// clipboard_test.cpp: the clipboard's rules, with real windows of the
// program and another program acting through the foreign actions.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include "clipboard.h"
#include "desktop.h"
#include "driver.h"
#include "handles.h"
#include "memory.h"

using namespace plat;

namespace {

// Checks the clipboard's rules mainly through the clip functions, with two windows of the program
// and the foreign actions in the part of another program. The windows log each WM_DESTROYCLIPBOARD
// in g_seen and then run a hook if the test has set one, while a driver counts change notices in
// g_changed. The usual path is open, empty, set, close, because ownership comes from emptying and
// data can be set only while the clipboard is open. Block counts and handle lookups then show who
// owns the memory.
struct Seen {
    HWND hwnd;
    UINT msg;
};

std::vector<Seen> g_seen;
int g_changed = 0;
// What a window does when told it lost the clipboard; set by a test.
void (*g_on_destroy_clipboard)(HWND) = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROYCLIPBOARD) {
        // Logged before the hook runs, so the record stands even if the hook destroys a window.
        g_seen.push_back({hwnd, msg});
        if (g_on_destroy_clipboard) g_on_destroy_clipboard(hwnd);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

bool no_wait() { return false; }
void count_change() { ++g_changed; }
// Starts from the null driver, so only the hooks named here differ from it. It lives as long as
// the process because set_driver is given its address.
const Driver kCountingDriver = [] {
    Driver d = kNullDriver;
    d.name = "test";
    d.wait = no_wait;
    d.clipboard_changed = count_change;
    return d;
}();

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        desktop_init();
        g_seen.clear();
        g_changed = 0;
        // The hook and the two records are shared by the whole executable; a hook left over from
        // an earlier test would act on this test's messages.
        g_on_destroy_clipboard = nullptr;
        set_driver(&kCountingDriver);
        WNDCLASS wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = program_instance();
        wc.lpszClassName = "ClipTest";
        ASSERT_NE(RegisterClass(&wc), 0);
        a = make_window();
        b = make_window();
        ASSERT_NE(a, 0);
        ASSERT_NE(b, 0);
    }
    void TearDown() override { set_driver(nullptr); }

    static HWND make_window() {
        return CreateWindow("ClipTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, program_instance(), nullptr);
    }

    // A block of the program holding the text and its NUL.
    static HGLOBAL text_block(const char* s) {
        // The extra byte is for the NUL. The block is returned unlocked and belongs to the program
        // until set_data accepts it.
        HGLOBAL h = mem::alloc(GMEM_MOVEABLE, static_cast<DWORD>(strlen(s) + 1));
        memcpy(mem::lock(h), s, strlen(s) + 1);
        mem::unlock(h);
        return h;
    }

    // The formats in enumeration order (the clipboard must be open).
    static std::vector<UINT> enumerated() {
        std::vector<UINT> v;
        // Asking with 0 gives the first format, asking with a format gives the one placed after
        // it, and 0 ends the walk.
        for (UINT f = clip::enum_formats(0); f; f = clip::enum_formats(f)) v.push_back(f);
        return v;
    }

    // The same order read by index, which works on a closed clipboard too, so tests can use it
    // after another program's actions.
    static std::vector<UINT> placed() {
        std::vector<UINT> v;
        for (int i = 0; i < clip::format_count(); ++i) v.push_back(clip::format_at(i));
        return v;
    }

    HWND a = 0, b = 0;
};

TEST_F(Clipboard, OpenAndCloseByWindows) {
    int dummy = 0;
    // A live handle of the wrong kind: open must check what the handle is, not just that it
    // exists.
    HWND not_window = handle_alloc(Kind::Brush, &dummy);
    for (HWND h : {HWND(0), HWND(0xFFFF), not_window}) EXPECT_EQ(clip::open(h), FALSE) << h;
    EXPECT_EQ(clip::close(), FALSE);  // nobody holds it

    EXPECT_NE(clip::open(a), FALSE);
    EXPECT_NE(clip::open(a), FALSE);  // the holder again
    EXPECT_EQ(clip::open(b), FALSE);
    EXPECT_EQ(clip::holder_window(), a);
    EXPECT_NE(clip::close(), FALSE);
    // Opening twice did not nest: the single close above let go of the clipboard, so this one
    // finds no holder.
    EXPECT_EQ(clip::close(), FALSE);
    EXPECT_NE(clip::open(b), FALSE);
    EXPECT_EQ(clip::holder_window(), b);
    EXPECT_NE(clip::close(), FALSE);
}

TEST_F(Clipboard, AnotherProgramHoldingIt) {
    std::string err;
    EXPECT_FALSE(clip::foreign_release(&err));  // not held yet
    EXPECT_FALSE(err.empty());
    ASSERT_TRUE(clip::foreign_hold(&err));
    EXPECT_TRUE(clip::held_by_foreign());
    EXPECT_EQ(clip::open(a), FALSE);
    EXPECT_EQ(clip::close(), FALSE);  // the program cannot end another's hold
    EXPECT_TRUE(clip::held_by_foreign());
    ASSERT_TRUE(clip::foreign_release(&err));
    EXPECT_FALSE(clip::held_by_foreign());

    ASSERT_NE(clip::open(a), FALSE);
    // Cleared so that the check below sees a message from this refusal and not one left from
    // before.
    err.clear();
    EXPECT_FALSE(clip::foreign_hold(&err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(clip::held_by_foreign());
    // Another program cannot end the program's hold either, and the attempt leaves a as the
    // holder.
    EXPECT_FALSE(clip::foreign_release(&err));
    EXPECT_EQ(clip::holder_window(), a);
}

TEST_F(Clipboard, FormatsKeepPlacementOrderAndEnumerateOnlyWhileOpen) {
    UINT named = clip::register_format("Private");
    ASSERT_NE(clip::open(a), FALSE);
    ASSERT_NE(clip::empty(), FALSE);
    // CF_OEMTEXT is 7 and CF_TEXT is 1, so placing them in this order tells placement order from
    // numeric order.
    HGLOBAL h7 = text_block("oem"), h1 = text_block("text"), hn = text_block("named");
    EXPECT_EQ(clip::set_data(CF_OEMTEXT, h7), h7);
    EXPECT_EQ(clip::set_data(CF_TEXT, h1), h1);
    EXPECT_EQ(clip::set_data(named, hn), hn);
    EXPECT_EQ(enumerated(), (std::vector<UINT>{CF_OEMTEXT, CF_TEXT, named}));
    EXPECT_EQ(clip::enum_formats(CF_BITMAP), 0u);  // not on the clipboard
    EXPECT_EQ(clip::get_data(CF_TEXT), h1);
    EXPECT_EQ(clip::get_data(CF_BITMAP), 0);
    EXPECT_NE(clip::close(), FALSE);

    EXPECT_EQ(clip::enum_formats(0), 0u);
    EXPECT_EQ(clip::enum_formats(CF_OEMTEXT), 0u);
    EXPECT_EQ(clip::get_data(CF_TEXT), 0);
    EXPECT_NE(clip::is_available(CF_TEXT), FALSE);  // needs no open clipboard
    EXPECT_EQ(clip::is_available(CF_BITMAP), FALSE);
    EXPECT_EQ(clip::is_available(0), FALSE);

    // The data stays the clipboard's, locked or not.
    ASSERT_NE(clip::open(b), FALSE);
    HGLOBAL got = clip::get_data(CF_TEXT);
    EXPECT_STREQ(static_cast<const char*>(mem::lock(got)), "text");
    mem::unlock(got);
    // Getting the returned handle back means the free was refused, and the block is still there
    // afterwards.
    EXPECT_EQ(mem::free(got), got);
    EXPECT_TRUE(mem::is_block(got));
}

TEST_F(Clipboard, ReplacingAFormatKeepsItsPlaceAndFreesTheOldBlock) {
    ASSERT_NE(clip::open(a), FALSE);
    HGLOBAL first = text_block("one");
    clip::set_data(CF_TEXT, first);
    clip::set_data(CF_OEMTEXT, text_block("two"));
    clip::set_data(CF_DSPTEXT, text_block("three"));
    ASSERT_EQ(mem::live_blocks(), 3);

    HGLOBAL second = text_block("four");
    EXPECT_EQ(clip::set_data(CF_TEXT, second), second);
    EXPECT_EQ(placed(), (std::vector<UINT>{CF_TEXT, CF_OEMTEXT, CF_DSPTEXT}));
    // Four blocks were made in all; the count is back at 3 because the replaced one was freed at
    // once.
    EXPECT_EQ(mem::live_blocks(), 3);
    EXPECT_FALSE(mem::is_block(first));
    EXPECT_EQ(clip::get_data(CF_TEXT), second);

    // The same block again under its own format changes nothing.
    EXPECT_EQ(clip::set_data(CF_TEXT, second), second);
    // Freeing the old block on replacement would here free the very block being set, so this case
    // needs its own treatment.
    EXPECT_TRUE(mem::is_block(second));
}

TEST_F(Clipboard, EnumerationFollowsPlacementThroughReplacementsAndEmpties) {
    ASSERT_NE(clip::open(a), FALSE);
    // Neither 0xC123 nor 0xFFFF was registered: set_data takes any number but 0 here.
    clip::set_data(0xC123, text_block("a"));
    clip::set_data(CF_TEXT, text_block("b"));
    clip::set_data(0xFFFF, text_block("c"));
    clip::set_data(CF_TEXT, text_block("b again"));
    EXPECT_EQ(enumerated(), (std::vector<UINT>{0xC123, CF_TEXT, 0xFFFF}));
    EXPECT_EQ(clip::enum_formats(0xFFFF), 0u);   // after the last
    EXPECT_EQ(clip::enum_formats(CF_OEMTEXT), 0u);  // not on the clipboard

    clip::empty();
    // A format that has been emptied away has no successor, even though it had one before.
    for (UINT gone : {UINT(0xC123), UINT(CF_TEXT), UINT(0xFFFF)}) {
        EXPECT_FALSE(clip::is_available(gone)) << gone;
        EXPECT_EQ(clip::enum_formats(gone), 0u) << gone;
    }
    // Placed in the reverse of the earlier order, so a position remembered from before the empty
    // would show up as a wrong enumeration.
    clip::set_data(0xFFFF, text_block("c"));
    clip::set_data(0xC123, text_block("a"));
    EXPECT_EQ(enumerated(), (std::vector<UINT>{0xFFFF, 0xC123}));
    EXPECT_EQ(clip::data_of(CF_TEXT), 0);
}

TEST_F(Clipboard, SetDataRefusals) {
    HGLOBAL h = text_block("x");
    EXPECT_EQ(clip::set_data(CF_TEXT, h), 0);  // not open
    ASSERT_NE(clip::open(a), FALSE);
    EXPECT_EQ(clip::set_data(0, h), 0);
    HGLOBAL stale = text_block("y");
    // The number was a valid block a moment ago; after the free it must count as no block at all.
    mem::free(stale);
    int dummy = 0;
    HANDLE other_kind = handle_alloc(Kind::Window, &dummy);
    for (HANDLE bad : {HANDLE(0), stale, other_kind, HANDLE(0xFFFF)}) EXPECT_EQ(clip::set_data(CF_TEXT, bad), 0) << bad;
    EXPECT_EQ(clip::format_count(), 0);
    // A result of 0 means the block was really freed, so the refused calls had not taken it over.
    EXPECT_EQ(mem::free(h), 0);  // still the program's

    // One block cannot sit under two formats: replacing one would free the other's data.
    HGLOBAL shared = text_block("z");
    ASSERT_EQ(clip::set_data(CF_TEXT, shared), shared);
    EXPECT_EQ(clip::set_data(CF_OEMTEXT, shared), 0);
    EXPECT_EQ(placed(), (std::vector<UINT>{CF_TEXT}));
}

TEST_F(Clipboard, EmptyFreesTheDataAndMovesOwnership) {
    EXPECT_EQ(clip::empty(), FALSE);  // not open
    ASSERT_NE(clip::open(a), FALSE);
    ASSERT_NE(clip::empty(), FALSE);
    EXPECT_EQ(clip::owner_window(), a);
    clip::set_data(CF_TEXT, text_block("a's"));
    clip::set_data(CF_OEMTEXT, text_block("a's too"));
    EXPECT_TRUE(g_seen.empty());  // there was no owner to tell
    // Two blocks are on the clipboard and a owns it, so this empty sends one message to a and
    // brings the live blocks down to 0.
    EXPECT_NE(clip::empty(), FALSE);  // the owner itself is told too
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].hwnd, a);
    EXPECT_EQ(mem::live_blocks(), 0);
    clip::set_data(CF_TEXT, text_block("a's again"));
    // Closing gives up the hold but not the ownership, so a is still the one told when b empties.
    clip::close();

    ASSERT_NE(clip::open(b), FALSE);
    ASSERT_NE(clip::empty(), FALSE);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].hwnd, a);
    EXPECT_EQ(clip::owner_window(), b);
    EXPECT_EQ(clip::format_count(), 0);
    EXPECT_EQ(mem::live_blocks(), 0);
}

TEST_F(Clipboard, TheDriverHearsOfTheProgramsChangesOnly) {
    ASSERT_NE(clip::open(a), FALSE);
    clip::empty();
    // The clipboard had nothing on it, yet emptying it still counts as a change.
    EXPECT_EQ(g_changed, 1);
    clip::set_data(CF_TEXT, text_block("x"));
    EXPECT_EQ(g_changed, 2);
    // Format 0 is refused, and a refused call sends no notice: the count stays at 2.
    clip::set_data(0, text_block("refused"));
    EXPECT_EQ(g_changed, 2);
    clip::close();
    std::string err;
    ASSERT_TRUE(clip::foreign_add(CF_OEMTEXT, "y", 2, &err));
    ASSERT_TRUE(clip::foreign_empty(&err));
    EXPECT_EQ(g_changed, 2);
}

TEST_F(Clipboard, RegisteredNames) {
    UINT link = clip::register_format("Link");
    EXPECT_EQ(link, clip::kFirstRegistered);
    // Letter case is ignored in the lookup, so these find the first entry and take no new number;
    // the next new name gets link + 1.
    for (const char* same : {"LINK", "link", "lInK"}) EXPECT_EQ(clip::register_format(same), link) << same;
    UINT other = clip::register_format("Linked");
    EXPECT_EQ(other, link + 1);
    // Only ASCII letters fold: a-umlaut (0xE4) and A-umlaut (0xC4) are different names.
    UINT lower = clip::register_format("\xE4x");
    UINT upper = clip::register_format("\xC4x");
    EXPECT_NE(lower, 0u);
    EXPECT_NE(upper, 0u);
    EXPECT_NE(lower, upper);

    for (const char* bad : {static_cast<const char*>(nullptr), ""}) EXPECT_EQ(clip::register_format(bad), 0u);
    // The limit is 255 characters without the NUL: 255 is registered, 256 is refused.
    std::string longest(255, 'n'), too_long(256, 'n');
    UINT l = clip::register_format(longest.c_str());
    EXPECT_NE(l, 0u);
    EXPECT_EQ(clip::register_format(too_long.c_str()), 0u);

    char buf[300];
    EXPECT_EQ(clip::get_format_name(link, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "Link");  // as first registered
    EXPECT_EQ(clip::get_format_name(l, buf, sizeof buf), 255);
    EXPECT_EQ(std::string(buf), longest);
    // The size includes the NUL: with room for 4, "Linked" is cut to "Lin" and 3 is returned. With
    // room for 1, only the NUL is written and the result is 0.
    EXPECT_EQ(clip::get_format_name(other, buf, 4), 3);
    EXPECT_STREQ(buf, "Lin");
    EXPECT_EQ(clip::get_format_name(other, buf, 1), 0);
    EXPECT_STREQ(buf, "");

    // Predefined, unknown and bad requests leave the buffer as it was.
    struct Case {
        UINT fmt;
        int16_t max;
    } untouched[] = {{CF_TEXT, 50}, {CF_DSPTEXT, 50}, {0, 50}, {0xBFFF, 50}, {0xC0FF, 50}, {link, 0}, {link, -1}};
    // 0xBFFF lies just below the registered range, and 0xC0FF lies inside it but has no name yet.
    // Sizes of 0 and -1 leave no room even for the NUL, unlike the size of 1 above.
    for (const Case& c : untouched) {
        strcpy(buf, "kept");
        EXPECT_EQ(clip::get_format_name(c.fmt, buf, c.max), 0) << c.fmt << " " << c.max;
        EXPECT_STREQ(buf, "kept");
    }
    EXPECT_EQ(clip::get_format_name(link, nullptr, 50), 0);
}

TEST_F(Clipboard, AnotherProgramsData) {
    std::string err;
    ASSERT_TRUE(clip::foreign_add(CF_TEXT, "abc", 4, &err));
    const uint8_t bits[] = {1, 2, 3, 4, 5};
    for (UINT fmt : {UINT(CF_BITMAP), UINT(CF_DSPBITMAP), UINT(CF_PALETTE), UINT(CF_GDIOBJFIRST), UINT(CF_GDIOBJLAST)})
        ASSERT_TRUE(clip::foreign_add(fmt, bits, sizeof bits, &err)) << fmt;
    ASSERT_TRUE(clip::foreign_add(CF_PRIVATEFIRST, bits, sizeof bits, &err));
    ASSERT_TRUE(clip::foreign_add(CF_OEMTEXT, "", 0, &err));
    // Only CF_TEXT, CF_PRIVATEFIRST and CF_OEMTEXT are memory blocks, the empty one included. The
    // five GDI formats do not count.
    EXPECT_EQ(mem::live_blocks(), 3);

    ASSERT_NE(clip::open(a), FALSE);
    HGLOBAL text = clip::get_data(CF_TEXT);
    // The 4 bytes given are held in a block of 32, as with the program's own allocations.
    EXPECT_EQ(mem::size(text), 32u);
    EXPECT_STREQ(static_cast<const char*>(mem::peek(text)), "abc");
    // GDI objects are not memory blocks.
    for (UINT fmt : {UINT(CF_BITMAP), UINT(CF_DSPBITMAP), UINT(CF_PALETTE), UINT(CF_GDIOBJFIRST), UINT(CF_GDIOBJLAST)}) {
        HANDLE h = clip::get_data(fmt);
        EXPECT_NE(h, 0) << fmt;
        EXPECT_EQ(mem::size(h), 0u) << fmt;
        EXPECT_EQ(mem::lock(h), nullptr) << fmt;
        // The refusal returns the handle, so the program cannot destroy the clipboard's GDI object
        // through the memory calls.
        EXPECT_EQ(mem::free(h), h) << fmt;
    }
    // Private formats are plain memory.
    EXPECT_EQ(memcmp(mem::peek(clip::get_data(CF_PRIVATEFIRST)), bits, sizeof bits), 0);
    // No bytes: a discarded block, whose lock fails.
    HGLOBAL none = clip::get_data(CF_OEMTEXT);
    EXPECT_NE(none, 0);
    EXPECT_EQ(mem::size(none), 0u);
    EXPECT_EQ(mem::lock(none), nullptr);
    clip::close();

    // Replacing keeps the place; emptying frees memory and GDI objects alike.
    HANDLE bitmap = clip::data_of(CF_BITMAP);
    ASSERT_TRUE(clip::foreign_add(CF_TEXT, "new", 4, &err));
    EXPECT_EQ(clip::format_at(0), UINT(CF_TEXT));
    EXPECT_FALSE(mem::is_block(text));
    EXPECT_STREQ(static_cast<const char*>(mem::peek(clip::data_of(CF_TEXT))), "new");
    ASSERT_TRUE(clip::foreign_empty(&err));
    EXPECT_EQ(clip::format_count(), 0);
    EXPECT_EQ(mem::live_blocks(), 0);
    EXPECT_EQ(handle_get(bitmap, Kind::Bitmap), nullptr);
}

TEST_F(Clipboard, AnotherProgramIsRefusedWhileTheProgramHoldsIt) {
    std::string err;
    ASSERT_TRUE(clip::foreign_add(CF_TEXT, "kept", 5, &err));
    ASSERT_NE(clip::open(a), FALSE);
    err.clear();
    EXPECT_FALSE(clip::foreign_empty(&err));
    EXPECT_FALSE(err.empty());
    err.clear();
    EXPECT_FALSE(clip::foreign_add(CF_OEMTEXT, "no", 3, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(placed(), (std::vector<UINT>{CF_TEXT}));
    // One block means that the refused add left no copy behind.
    EXPECT_EQ(mem::live_blocks(), 1);
    EXPECT_EQ(clip::holder_window(), a);

    clip::close();
    EXPECT_TRUE(clip::foreign_empty(&err));
    EXPECT_EQ(clip::format_count(), 0);
}

TEST_F(Clipboard, AnotherProgramsFailuresChangeNothing) {
    std::string err;
    ASSERT_TRUE(clip::foreign_add(CF_TEXT, "kept", 5, &err));
    // The new block has to be obtained before the old one is freed; otherwise this failure would
    // lose "kept".
    mem::fail_next_allocs(1);
    EXPECT_FALSE(clip::foreign_add(CF_TEXT, "lost", 5, &err));
    EXPECT_EQ(err, "out of memory");
    EXPECT_FALSE(clip::foreign_add(0, "x", 2, &err));
    // A null pointer is refused when a length comes with it.
    EXPECT_FALSE(clip::foreign_add(CF_TEXT, nullptr, 2, &err));
    // Only 2 bytes stand behind the pointer, so the size must be refused before anything is
    // copied.
    EXPECT_FALSE(clip::foreign_add(CF_TEXT, "x", size_t(mem::kMaxBlock) + 1, &err));
    EXPECT_EQ(placed(), (std::vector<UINT>{CF_TEXT}));
    EXPECT_STREQ(static_cast<const char*>(mem::peek(clip::data_of(CF_TEXT))), "kept");
    EXPECT_EQ(mem::live_blocks(), 1);
}

TEST_F(Clipboard, AnotherProgramsItemIsTakenUpToTheLargestBlockAndNotAByteMore) {
    // Pages never written: only the clipboard's own copy takes memory.
    const size_t n = size_t(mem::kMaxBlock) + 1;
    // Untouched anonymous pages read as zeros, so the source needs hardly any memory of its own.
    void* bytes = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(bytes, MAP_FAILED);
    UINT fmt = RegisterClipboardFormat("Big");
    std::string err;
    EXPECT_FALSE(clip::foreign_add(fmt, bytes, n, &err));
    EXPECT_EQ(err, "the data is larger than a memory block can be");
    EXPECT_EQ(clip::format_count(), 0);
    EXPECT_TRUE(clip::foreign_add(fmt, bytes, n - 1, &err)) << err;
    ASSERT_TRUE(OpenClipboard(a));
    // The largest size is reported exactly, with nothing added by rounding.
    EXPECT_EQ(GlobalSize(GetClipboardData(fmt)), mem::kMaxBlock);
    CloseClipboard();
    EXPECT_TRUE(clip::foreign_empty(&err));
    munmap(bytes, n);
}

TEST_F(Clipboard, AnotherProgramOutOfHandlesSaysSo) {
    int dummy = 0;
    std::vector<uint16_t> taken;
    // Takes handles until 0 says that none are left. They can share one dummy object, as only the
    // numbers matter.
    for (uint16_t h; (h = handle_alloc(Kind::Brush, &dummy));) taken.push_back(h);
    std::string err;
    // Text needs a handle for a memory block and a bitmap one for a GDI object; both come from the
    // same supply.
    for (UINT fmt : {UINT(CF_TEXT), UINT(CF_BITMAP)}) {
        EXPECT_FALSE(clip::foreign_add(fmt, "x", 2, &err)) << fmt;
        EXPECT_EQ(err, "out of handles") << fmt;
    }
    EXPECT_EQ(clip::format_count(), 0);
    handle_free(taken.back());
    EXPECT_TRUE(clip::foreign_add(CF_TEXT, "x", 2, &err)) << err;
    // The one handle given back went to the text block, so the supply is exhausted again.
    EXPECT_EQ(handle_alloc(Kind::Brush, &dummy), 0);
}

TEST_F(Clipboard, EveryNumberFromC000ToFFFFCanBeRegisteredOnce) {
    // UINT has 16 bits here: after 0xFFFF the increment wraps to 0 and ends the loop. That makes
    // 0x4000, or 16384, names.
    for (UINT want = clip::kFirstRegistered; want != 0; ++want)
        ASSERT_EQ(clip::register_format(("name " + std::to_string(want)).c_str()), want);
    EXPECT_EQ(clip::register_format("one more"), 0u);
    // With all numbers taken, a known name must still be looked up before the call gives up.
    EXPECT_EQ(clip::register_format("NAME 65535"), 0xFFFFu);  // still found, folded
    char buf[16];
    EXPECT_EQ(clip::get_format_name(0xFFFF, buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "name 65535");
}

TEST_F(Clipboard, AnotherProgramEmptyingTellsTheOwner) {
    ASSERT_NE(clip::open(a), FALSE);
    clip::empty();
    clip::set_data(CF_TEXT, text_block("mine"));
    clip::close();

    // While the other program empties, the clipboard is that program's.
    static BOOL opened_meanwhile;
    // Set to TRUE so that the FALSE expected below proves both that the hook ran and that its open
    // was refused. It is static because a lambda with captures cannot become a plain function
    // pointer.
    opened_meanwhile = TRUE;
    g_on_destroy_clipboard = [](HWND hwnd) { opened_meanwhile = clip::open(hwnd); };
    std::string err;
    ASSERT_TRUE(clip::foreign_empty(&err));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].hwnd, a);
    EXPECT_EQ(opened_meanwhile, FALSE);
    // Another program has no window here, so after its empty the owner is 0. Its hold lasted only
    // for the call.
    EXPECT_EQ(clip::owner_window(), 0);
    EXPECT_FALSE(clip::held_by_foreign());
    EXPECT_EQ(mem::live_blocks(), 0);
}

TEST_F(Clipboard, OwnerDestroyedWhileTold) {
    ASSERT_NE(clip::open(a), FALSE);
    clip::empty();
    clip::close();
    // b empties; a, told of it, destroys b, the window emptying.
    static HWND victim;
    // Assigned on every run, since a static keeps its old value and the windows are made anew for
    // each test.
    victim = b;
    g_on_destroy_clipboard = [](HWND) { DestroyWindow(victim); };
    ASSERT_NE(clip::open(b), FALSE);
    // The call still succeeds, but b no longer exists when the message returns, so it must not be
    // recorded as the new owner or stay the holder.
    EXPECT_NE(clip::empty(), FALSE);
    EXPECT_EQ(clip::owner_window(), 0);
    EXPECT_EQ(clip::holder_window(), 0);
    EXPECT_NE(clip::open(a), FALSE);
}

TEST_F(Clipboard, ADestroyedWindowLetsGo) {
    ASSERT_NE(clip::open(a), FALSE);
    clip::empty();
    clip::set_data(CF_TEXT, text_block("stays"));
    // The window goes while it still has the clipboard open; without the release, no other window
    // could open it again.
    ASSERT_NE(DestroyWindow(a), FALSE);
    EXPECT_EQ(clip::holder_window(), 0);
    EXPECT_EQ(clip::owner_window(), 0);
    // The data belongs to the clipboard and not to the window, so it outlives a.
    EXPECT_EQ(clip::format_count(), 1);
    EXPECT_NE(clip::open(b), FALSE);
    EXPECT_NE(clip::empty(), FALSE);
    EXPECT_TRUE(g_seen.empty());  // a is gone: nobody to tell
    EXPECT_EQ(clip::owner_window(), b);
}

}  // namespace
