// link_test.cpp: named formats and links through the helper library: the
// link block's bytes, the display-text copy beside it, reading a link back,
// and blocks written by other programs.
#include "lib_fixture.h"

using libtest::Lib;
class ClipboardLinks : public Lib {};
using namespace std::string_literals;

namespace {

// A link block as placed, its rebuilt text and the three strings.
struct LinkCase {
    const char* text;
    std::string block;
    const char* rebuilt;
    const char *ser, *top, *item;
};

TEST_F(ClipboardLinks, LinkBlockAndReadBack) {
    const LinkCase cases[] = {
        {"srv|top!item", "srv\0top\0item\0\0"s, "srv|top!item", "srv", "top", "item"},
        {"srv!top", "srv\0top\0\0"s, "srv|top!", "srv", "top", ""},
        {"srv|top", "srv\0top\0\0"s, "srv|top!", "srv", "top", ""},
        // a bar behind the first '!' stays in the topic
        {"srv!to|p", "srv\0to|p\0\0"s, "srv|to|p!", "srv", "to|p", ""},
        // a second bar in front of the '!' stays in the topic
        {"a|b|c!d", "a\0b|c\0d\0\0"s, "a|b|c!d", "a", "b|c", "d"},
        // neither separator: the block ends before a third string
        {"abc", "abc\0\0"s, "abc|!", "abc", "", ""},
        {"", "\0\0"s, "|!", "", "", ""},
    };
    for (const LinkCase& c : cases) {
        SetUp();  // a fresh desktop for each case
        ASSERT_EQ(AddLinkToClipboard(hwnd, c.text, "Link", 1), 0) << c.text;
        UINT fmt = plat::clip::register_format("Link");
        EXPECT_EQ(formats(), (std::vector<UINT>{fmt, CF_DSPTEXT})) << c.text;
        EXPECT_EQ(block(fmt, c.block.size()), c.block) << c.text;
        EXPECT_NE(trace.find("GlobalAlloc(0x0002, " + std::to_string(c.block.size()) + ")"), std::string::npos) << trace;
        EXPECT_EQ(block(CF_DSPTEXT, strlen(c.text) + 1), std::string(c.text, strlen(c.text) + 1)) << c.text;
        expect_released();

        char *ser = nullptr, *top = nullptr, *item = nullptr;
        char* r = TakeLinkFromClipboard(hwnd, "Link", &ser, &top, &item);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_STREQ(r, c.rebuilt);
        ASSERT_TRUE(ser && top && item) << c.text;
        EXPECT_STREQ(ser, c.ser);
        EXPECT_STREQ(top, c.top);
        EXPECT_STREQ(item, c.item);
        // the strings sit in the copy where they sit in the block
        EXPECT_EQ(top - ser, static_cast<ptrdiff_t>(strlen(c.ser) + 1)) << c.text;
        EXPECT_EQ(item - top, static_cast<ptrdiff_t>(strlen(c.top) + 1)) << c.text;
        expect_released();
    }
}

TEST_F(ClipboardLinks, LongLinkTextIsCutTo98InTheBlockButNotInTheDisplayText) {
    std::string text = "server|topic!" + std::string(120, 'i');
    ASSERT_EQ(AddLinkToClipboard(hwnd, text.c_str(), "Link", 0), 0);
    UINT fmt = plat::clip::register_format("Link");
    std::string expected = "server\0topic\0"s + std::string(98 - 13, 'i') + "\0\0"s;
    ASSERT_EQ(expected.size(), 100u);
    EXPECT_EQ(block(fmt, 100), expected);
    EXPECT_EQ(block(CF_DSPTEXT, text.size() + 1), text + '\0');
    char* r = TakeLinkFromClipboard(hwnd, "Link", nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), text.substr(0, 98));
}

// Without a separator the block holds the text and two NULs, so 98
// characters would rebuild to 100: placed, but refused on reading.
TEST_F(ClipboardLinks, NinetyEightCharactersWithoutSeparatorAreRefusedOnReading) {
    std::string text(120, 'd');
    ASSERT_EQ(AddLinkToClipboard(hwnd, text.c_str(), "Link", 1), 0);
    EXPECT_EQ(block(plat::clip::register_format("Link"), 100), std::string(98, 'd') + "\0\0"s);
    EXPECT_EQ(TakeLinkFromClipboard(hwnd, "Link", nullptr, nullptr, nullptr), nullptr);
    // 97 rebuild to 99, which fits
    ASSERT_EQ(AddLinkToClipboard(hwnd, text.substr(0, 97).c_str(), "Link", 1), 0);
    char* r = TakeLinkFromClipboard(hwnd, "Link", nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), std::string(97, 'd') + "|!");
    expect_released();
}

TEST_F(ClipboardLinks, AddLinkCallsInOrder) {
    foreign(CF_TEXT, "old");
    trace.clear();
    ASSERT_EQ(AddLinkToClipboard(hwnd, "s|t!i", "Link", 0), 0);
    // hWnd given: the walk finds nothing on the closed clipboard, so the name is registered
    EXPECT_EQ(ops(),
              "EnumClipboardFormats RegisterClipboardFormat OpenClipboard "
              "GlobalAlloc GlobalLock GlobalUnlock SetClipboardData "
              "GlobalAlloc GlobalLock GlobalUnlock SetClipboardData CloseClipboard");
    UINT fmt = plat::clip::register_format("Link");
    EXPECT_EQ(formats(), (std::vector<UINT>{CF_TEXT, fmt, CF_DSPTEXT}));
}

TEST_F(ClipboardLinks, AddLinkEmptiesOnceAfterTheLinkBlockIsReady) {
    foreign(CF_TEXT, "old");
    trace.clear();
    ASSERT_EQ(AddLinkToClipboard(hwnd, "s|t!i", "Link", 1), 0);
    EXPECT_EQ(ops(),
              "EnumClipboardFormats RegisterClipboardFormat OpenClipboard "
              "GlobalAlloc GlobalLock GlobalUnlock EmptyClipboard SetClipboardData "
              "GlobalAlloc GlobalLock GlobalUnlock SetClipboardData CloseClipboard");
    EXPECT_EQ(formats(), (std::vector<UINT>{plat::clip::register_format("Link"), CF_DSPTEXT}));
}

TEST_F(ClipboardLinks, FindClipboardFormatOnTheOpenClipboard) {
    UINT mine = plat::clip::register_format("MyLink");
    std::string long_name(60, 'n');
    UINT lng = plat::clip::register_format(long_name.c_str());
    std::string longest(255, 'm');
    UINT lst = plat::clip::register_format(longest.c_str());
    UINT umlaut = plat::clip::register_format("\xE4link");
    for (UINT f : {static_cast<UINT>(CF_TEXT), mine, lng, lst, umlaut}) foreign(f, "x");
    ASSERT_TRUE(OpenClipboard(hwnd));
    struct Case {
        std::string name;
        UINT fmt;
        bool registers;  // not found by the walk
    } cases[] = {
        {"MyLink", mine, false},
        {"mYlINK", mine, false},
        {long_name, lng, true},  // cut to 49 in the walk: no match, the registration knows it
        {longest, lst, true},
        {"\xC4LINK", 0, true},  // a letter above 0x7F does not fold
        {"Other", 0, true},
        // the walk compares the cut copy: a 49-character name takes a longer one on the clipboard
        {std::string(49, 'N'), lng, false},
    };
    for (const Case& c : cases) {
        trace.clear();
        UINT got = FindClipboardFormat(c.name.c_str());
        if (c.fmt) {
            EXPECT_EQ(got, c.fmt) << c.name;
        } else {
            EXPECT_NE(got, 0) << c.name;
            EXPECT_NE(got, umlaut) << c.name;
        }
        EXPECT_EQ(trace.find("RegisterClipboardFormat") != std::string::npos, c.registers) << c.name;
    }
    EXPECT_EQ(plat::clip::holder_window(), hwnd);  // left open as found
}

TEST_F(ClipboardLinks, WindowZeroLinksUseTheCallersBracket) {
    UINT fmt = plat::clip::register_format("MyLink");
    foreign(fmt, "a\0b\0c\0\0"s);
    ASSERT_TRUE(OpenClipboard(hwnd));
    trace.clear();
    char* r = TakeLinkFromClipboard(0, "MYLINK", nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "a|b!c");
    EXPECT_EQ(AddLinkToClipboard(0, "x|y!z", "mylink", 0), 0);
    std::string calls = ops();
    EXPECT_EQ(calls.find("OpenClipboard"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("CloseClipboard"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("RegisterClipboardFormat"), std::string::npos) << calls;
    EXPECT_EQ(block(fmt, 8), "x\0y\0z\0\0\0"s);
    EXPECT_EQ(plat::clip::holder_window(), hwnd);
}

// A link that is not placed, and what the clipboard holds afterwards.
TEST_F(ClipboardLinks, FailedLinks) {
    struct Case {
        const char* name;
        std::string text;
        void (*arrange)(Lib*);
        int16_t result;
        bool link_placed;
        const char* calls;
    } cases[] = {
        {"format not registered", "s|t!i", [](Lib*) { plat::fail_next(plat::Op::RegisterClipboardFormat, 1); }, -3,
         false, "EnumClipboardFormats RegisterClipboardFormat"},
        {"held by another program", "s|t!i", [](Lib* t) { t->foreign_hold(); }, -2, false,
         "EnumClipboardFormats RegisterClipboardFormat OpenClipboard"},
        {"first allocation fails", "s|t!i", [](Lib*) { plat::fail_next(plat::Op::GlobalAlloc, 1); }, -1, false,
         "EnumClipboardFormats RegisterClipboardFormat OpenClipboard GlobalAlloc CloseClipboard"},
        {"first lock fails", "s|t!i", [](Lib*) { plat::fail_next(plat::Op::GlobalLock, 1); }, -2, false,
         "EnumClipboardFormats RegisterClipboardFormat OpenClipboard GlobalAlloc GlobalLock GlobalFree "
         "CloseClipboard"},
        // strlen + 1 taken as 16-bit: 40001 is negative, a size no block can have
        {"display text too large", "s|t!" + std::string(39996, 'i'), [](Lib*) {}, -1, true,
         "EnumClipboardFormats RegisterClipboardFormat OpenClipboard "
         "GlobalAlloc GlobalLock GlobalUnlock EmptyClipboard SetClipboardData GlobalAlloc CloseClipboard"},
        // 65536 wraps to 0: a block that cannot be locked
        {"display text wraps to 0", "s|t!" + std::string(65531, 'i'), [](Lib*) {}, -2, true,
         "EnumClipboardFormats RegisterClipboardFormat OpenClipboard "
         "GlobalAlloc GlobalLock GlobalUnlock EmptyClipboard SetClipboardData GlobalAlloc GlobalLock GlobalFree "
         "CloseClipboard"},
    };
    for (const Case& c : cases) {
        SetUp();  // a fresh desktop for each case
        foreign(CF_TEXT, "old");
        c.arrange(this);
        trace.clear();
        EXPECT_EQ(AddLinkToClipboard(hwnd, c.text.c_str(), "Link", 1), c.result) << c.name;
        EXPECT_EQ(ops(), c.calls) << c.name;
        UINT fmt = plat::clip::register_format("Link");
        if (c.link_placed) {
            EXPECT_EQ(formats(), (std::vector<UINT>{fmt})) << c.name;
            EXPECT_EQ(block(fmt, 7), "s\0t\0iii"s) << c.name;
            EXPECT_EQ(plat::mem::live_blocks(), 1) << c.name;
        } else {
            EXPECT_EQ(formats(), (std::vector<UINT>{CF_TEXT})) << c.name;
            EXPECT_EQ(block(CF_TEXT, 4), "old\0"s) << c.name;
        }
        expect_released();
    }
}

// A failed read leaves the last rebuilt text and the caller's pointers alone.
TEST_F(ClipboardLinks, FailedReadsChangeNothing) {
    struct Case {
        const char* name;
        void (*arrange)(Lib*);
    } cases[] = {
        {"link format absent", [](Lib* t) { t->foreign_empty(); }},
        {"held by another program", [](Lib* t) { t->foreign_hold(); }},
        {"format not registered", [](Lib*) { plat::fail_next(plat::Op::RegisterClipboardFormat, 1); }},
        {"no data handle", [](Lib*) { plat::fail_next(plat::Op::GetClipboardData, 1); }},
        {"lock fails", [](Lib*) { plat::fail_next(plat::Op::GlobalLock, 1); }},
    };
    for (const Case& c : cases) {
        SetUp();  // a fresh desktop for each case
        ASSERT_EQ(AddLinkToClipboard(hwnd, "s|t!i", "Link", 1), 0);
        char* last = TakeLinkFromClipboard(hwnd, "Link", nullptr, nullptr, nullptr);
        ASSERT_NE(last, nullptr);
        c.arrange(this);
        char mark[] = "mark";
        char *ser = mark, *top = mark, *item = mark;
        EXPECT_EQ(TakeLinkFromClipboard(hwnd, "Link", &ser, &top, &item), nullptr) << c.name;
        EXPECT_EQ(ser, mark);
        EXPECT_EQ(top, mark);
        EXPECT_EQ(item, mark);
        EXPECT_STREQ(last, "s|t!i") << c.name;
        expect_released();
    }
}

TEST_F(ClipboardLinks, NullOutPointersAreNotWritten) {
    ASSERT_EQ(AddLinkToClipboard(hwnd, "s|t!i", "Link", 1), 0);
    char* top = nullptr;
    char* r = TakeLinkFromClipboard(hwnd, "Link", nullptr, &top, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "s|t!i");
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top, "t");
}

// Blocks that another program wrote: every read stays within the bytes
// copied and the NUL after them, and a text that would not fit is refused.
TEST_F(ClipboardLinks, ForeignLinkBlocks) {
    const std::string s97 = std::string(97, 's') + "|!";
    const std::string x32 = std::string(32, 'x') + "|!";
    const std::string st = std::string(20, 's') + '|' + std::string(11, 't') + '!';
    struct Case {
        const char* name;
        std::string data;
        const char* rebuilt;  // null: refused
        size_t top_at, item_at;
    } cases[] = {
        {"exactly 99 characters", std::string(97, 's') + "\0\0"s, s97.c_str(), 98, 99},
        {"100 characters", std::string(98, 's') + "\0\0"s, nullptr, 0, 0},
        {"no NUL in 32 bytes", std::string(32, 'x'), x32.c_str(), 32, 32},
        {"data ends inside the topic", std::string(20, 's') + '\0' + std::string(11, 't'), st.c_str(), 21, 32},
        {"no NUL in 600 bytes", std::string(600, 'x'), nullptr, 0, 0},
        {"a lone NUL", "\0"s, "|!", 1, 2},
        {"zero-size block (its lock fails)", "", nullptr, 0, 0},
    };
    UINT fmt = plat::clip::register_format("Link");
    for (const Case& c : cases) {
        // a long earlier copy leaves bytes behind in the library's buffer
        foreign_empty();
        foreign(CF_TEXT, std::string(400, 'J'));
        ASSERT_NE(CopyFromClipboardN(hwnd, CF_TEXT, nullptr), nullptr);
        ASSERT_EQ(AddLinkToClipboard(hwnd, "old|link!text", "Link", 1), 0);
        char* last = TakeLinkFromClipboard(hwnd, "Link", nullptr, nullptr, nullptr);
        ASSERT_NE(last, nullptr);

        foreign_empty();
        foreign(fmt, c.data);
        // the platform rounds blocks up to 32 bytes, zero-filled
        ASSERT_EQ(plat::mem::size(plat::clip::data_of(fmt)) % 32, 0u);
        char mark[] = "mark";
        char *ser = mark, *top = mark, *item = mark;
        char* r = TakeLinkFromClipboard(hwnd, "Link", &ser, &top, &item);
        if (!c.rebuilt) {
            EXPECT_EQ(r, nullptr) << c.name;
            EXPECT_EQ(ser, mark) << c.name;
            EXPECT_STREQ(last, "old|link!text") << c.name;
        } else {
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_STREQ(r, c.rebuilt) << c.name;
            EXPECT_EQ(static_cast<size_t>(top - ser), c.top_at) << c.name;
            EXPECT_EQ(static_cast<size_t>(item - ser), c.item_at) << c.name;
        }
        expect_released();
    }
}

}  // namespace
