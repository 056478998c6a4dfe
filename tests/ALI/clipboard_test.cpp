// clipboard_test.cpp: measuring, copying and placing clipboard data through
// the helper library, with the window rule and every failure path.
#include "lib_fixture.h"

using libtest::Lib;
// Drives the helper library's copying, measuring and placing calls against the platform layer's
// clipboard, checking results, bytes and the order of platform calls. A test puts data there as
// another program would with foreign, makes the call, then compares ops, which returns the names
// of the calls traced since it was last asked. Failures are armed with fail_next, staged with
// foreign_hold or provoked by data that cannot be locked. After most calls expect_released checks
// that nothing stays open or locked.
class ClipboardData : public Lib {};

namespace {

constexpr UINT kReg = 0xC000;  // the first registered number

// The explicit length keeps embedded NULs, which a comparison of C strings would stop at.
std::string bytes(const char* p, size_t n) { return std::string(p, n); }

// The count and the copy are separate matters: for "abc", NUL, "xyz" a text format reports 3, yet
// all 32 bytes of the block still reach the buffer.
TEST_F(ClipboardData, TextFormatsCountUpToTheFirstNulOthersTheBlockSize) {
    // 7 bytes placed, a 32-byte block: the padding reads as zeros
    const std::string data("abc\0xyz", 7);
    std::string padded = data + std::string(32 - data.size(), '\0');
    // The cases below use kReg as a constant, so this must be the first name registered on the
    // desktop.
    ASSERT_EQ(plat::clip::register_format("Raw"), kReg);
    struct Case {
        UINT fmt;
        WORD count;
    } cases[] = {{CF_TEXT, 3},  {CF_SYLK, 3},     {CF_OEMTEXT, 3}, {CF_DSPTEXT, 3}, {CF_METAFILEPICT, 32},
                 {CF_DIF, 32},  {CF_TIFF, 32},    {CF_DIB, 32},    {0x80, 32},      {0x200, 32},
                 {kReg, 32}};
    for (const Case& c : cases) {
        foreign_empty();
        foreign(c.fmt, data);
        char buf[120];
        // The filler makes an untouched byte recognisable, so buf[33] shows that writing stopped
        // at the NUL in buf[32].
        memset(buf, 'Q', sizeof buf);
        // No case expects 77, so a count that was never written cannot pass.
        WORD n = 77;
        EXPECT_EQ(DataFromClipboardN(hwnd, c.fmt, &n, buf, 100), buf) << c.fmt;
        EXPECT_EQ(n, c.count) << c.fmt;
        // the whole block is copied, a NUL after it, nothing beyond
        EXPECT_EQ(bytes(buf, 32), padded) << c.fmt;
        EXPECT_EQ(buf[32], '\0') << c.fmt;
        EXPECT_EQ(buf[33], 'Q') << c.fmt;
        expect_released();
    }
}

// One byte of the buffer is kept for the closing NUL, so the copy is the smaller of bufm - 1 and
// the block size. With bufm 100 that gives 99; with 400 the block's 320 is the limit, padding
// included.
TEST_F(ClipboardData, CopyIsBoundedByTheBufferSize) {
    // 300 bytes without a NUL (a 320-byte block)
    const std::string data(300, 'x');
    struct Case {
        UINT fmt;
        WORD bufm;
        WORD count;
    } cases[] = {
        {CF_TEXT, 100, 99}, {CF_TEXT, 2, 1}, {CF_TEXT, 1, 0}, {kReg, 100, 99}, {kReg, 1, 0}, {kReg, 400, 320},
    };
    ASSERT_EQ(plat::clip::register_format("Raw"), kReg);
    for (const Case& c : cases) {
        foreign_empty();
        foreign(c.fmt, data);
        // The eight spare bytes lie behind the size the library is told, so buf[copied + 1] can be
        // read even when the copy fills the buffer, as at index 100 for bufm 100.
        std::vector<char> buf(c.bufm + 8, 'Q');
        WORD n = 77;
        EXPECT_EQ(DataFromClipboardN(hwnd, c.fmt, &n, buf.data(), c.bufm), buf.data()) << c.fmt << "/" << c.bufm;
        EXPECT_EQ(n, c.count) << c.fmt << "/" << c.bufm;
        size_t copied = std::min<size_t>(c.bufm - 1, 320);
        // Only the first 300 bytes are 'x'; in the 400-byte case the other 20 copied are zero
        // padding and are left out of the comparison.
        EXPECT_EQ(bytes(buf.data(), std::min<size_t>(copied, 300)), std::string(std::min<size_t>(copied, 300), 'x'));
        EXPECT_EQ(buf[copied], '\0') << c.fmt << "/" << c.bufm;
        EXPECT_EQ(buf[copied + 1], 'Q') << c.fmt << "/" << c.bufm;
        expect_released();
    }
}

// With size 0 there is no room even for a NUL, so the buffer stays as it was. The count still
// becomes 0 if a pointer for it is given, and the clipboard is not opened.
TEST_F(ClipboardData, BufferSizeZeroIsRefusedWithoutWritingTheBuffer) {
    foreign(CF_TEXT, "abc");
    char buf[4] = {'Q', 'Q', 'Q', 'Q'};
    WORD n = 77;
    EXPECT_EQ(DataFromClipboardN(hwnd, CF_TEXT, &n, buf, 0), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buf[0], 'Q');
    EXPECT_EQ(ops(), "");
    EXPECT_EQ(DataFromClipboardN(hwnd, CF_TEXT, nullptr, buf, 0), nullptr);
    EXPECT_EQ(buf[0], 'Q');
}

// The caller passes no buffer here, so the limit is the library's own: 499 bytes and a NUL. The
// second call also shows that the count pointer may be null.
TEST_F(ClipboardData, CopyFromClipboardNTakesAtMost499Bytes) {
    ASSERT_EQ(plat::clip::register_format("Raw"), kReg);
    foreign(CF_TEXT, std::string(600, 'y'));
    foreign(kReg, std::string(600, 'z'));
    WORD n = 0;
    char* p = CopyFromClipboardN(hwnd, CF_TEXT, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 499);
    EXPECT_EQ(std::string(p), std::string(499, 'y'));
    p = CopyFromClipboardN(hwnd, kReg, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), std::string(499, 'z'));
    expect_released();
}

// A failed copy: null, an empty string, a count of 0, the calls made as
// listed, and nothing left open or locked.
TEST_F(ClipboardData, FailedCopiesLeaveAnEmptyStringAndTheClipboardClosed) {
    // The lists in calls show how far a copy got: a close appears only where the open succeeded.
    // The lambdas capture nothing, as a plain function pointer requires, and get the fixture as
    // their argument.
    struct Case {
        const char* name;
        UINT fmt;
        void (*arrange)(Lib*);
        const char* calls;
    } cases[] = {
        {"format 0", 0, [](Lib*) {}, ""},
        {"held by another program", CF_TEXT, [](Lib* t) { t->foreign_hold(); }, "OpenClipboard"},
        {"open fails", CF_TEXT, [](Lib*) { plat::fail_next(plat::Op::OpenClipboard, 1); }, "OpenClipboard"},
        {"format absent", CF_OEMTEXT, [](Lib*) {}, "OpenClipboard IsClipboardFormatAvailable CloseClipboard"},
        {"no data handle", CF_TEXT, [](Lib*) { plat::fail_next(plat::Op::GetClipboardData, 1); },
         "OpenClipboard IsClipboardFormatAvailable GetClipboardData CloseClipboard"},
        {"lock fails", CF_TEXT, [](Lib*) { plat::fail_next(plat::Op::GlobalLock, 1); },
         "OpenClipboard IsClipboardFormatAvailable GetClipboardData GlobalSize GlobalLock CloseClipboard"},
        {"bitmap is no memory block", CF_BITMAP, [](Lib*) {},
         "OpenClipboard IsClipboardFormatAvailable GetClipboardData GlobalSize GlobalLock CloseClipboard"},
        {"zero-size block", 0x200, [](Lib*) {},
         "OpenClipboard IsClipboardFormatAvailable GetClipboardData GlobalSize GlobalLock CloseClipboard"},
    };
    for (const Case& c : cases) {
        SetUp();  // a fresh desktop for each case
        foreign(CF_TEXT, "abc");
        foreign(CF_BITMAP, "bits");
        foreign(0x200, "");
        // The fault is armed after the clipboard is filled, so that it hits the call under test
        // and not the preparation.
        c.arrange(this);
        trace.clear();
        char buf[100] = "zzz";
        WORD n = 77;
        EXPECT_EQ(DataFromClipboardN(hwnd, c.fmt, &n, buf, sizeof buf), nullptr) << c.name;
        EXPECT_EQ(buf[0], '\0') << c.name;
        EXPECT_EQ(n, 0) << c.name;
        EXPECT_EQ(ops(), c.calls) << c.name;
        expect_released();
    }
}

// Sizes are those of the rounded block: 4 bytes give 32 and 40 give 64. Failure is 0xFFFFFFFF, and
// the block is measured without being locked.
TEST_F(ClipboardData, ClipboardDatasizeReportsTheBlockSize) {
    foreign(CF_TEXT, std::string("abc\0", 4));
    foreign(kReg, std::string(40, 'r'));
    EXPECT_EQ(ClipboardDatasize(hwnd, CF_TEXT), 32u);  // the block, not the text
    EXPECT_EQ(ops(), "OpenClipboard IsClipboardFormatAvailable GetClipboardData GlobalSize CloseClipboard");
    EXPECT_EQ(ClipboardDatasize(hwnd, kReg), 64u);
    EXPECT_EQ(ClipboardDatasize(hwnd, CF_OEMTEXT), 0xFFFFFFFFu);
    // The previous check of ops came before the kReg query, so this list covers two queries, the
    // second ending early because the format is absent.
    EXPECT_EQ(ops(), "OpenClipboard IsClipboardFormatAvailable GetClipboardData GlobalSize CloseClipboard "
                     "OpenClipboard IsClipboardFormatAvailable CloseClipboard");
    plat::fail_next(plat::Op::GetClipboardData, 1);
    EXPECT_EQ(ClipboardDatasize(hwnd, CF_TEXT), 0xFFFFFFFFu);
    EXPECT_EQ(ops(), "OpenClipboard IsClipboardFormatAvailable GetClipboardData CloseClipboard");
    expect_released();
    // The hold comes last because it would make the earlier queries fail at the open.
    foreign_hold();
    EXPECT_EQ(ClipboardDatasize(hwnd, CF_TEXT), 0xFFFFFFFFu);
    EXPECT_EQ(ops(), "OpenClipboard");
}

// With window 0 the caller's bracket encloses the call: no open, no close,
// on the successful and the failing paths alike.
TEST_F(ClipboardData, WindowZeroNeitherOpensNorCloses) {
    foreign(CF_TEXT, "abc");
    ASSERT_TRUE(OpenClipboard(hwnd));
    trace.clear();
    char buf[100];
    WORD n = 0;
    EXPECT_EQ(DataFromClipboardN(0, CF_TEXT, &n, buf, sizeof buf), buf);
    EXPECT_EQ(n, 3);
    // This and the size query below need CF_OEMTEXT to be absent, so they must run before
    // AddToClipboard places it.
    EXPECT_EQ(DataFromClipboardN(0, CF_OEMTEXT, &n, buf, sizeof buf), nullptr);
    EXPECT_NE(CopyFromClipboardN(0, CF_TEXT, &n), nullptr);
    EXPECT_EQ(ClipboardDatasize(0, CF_TEXT), 32u);
    EXPECT_EQ(ClipboardDatasize(0, CF_OEMTEXT), 0xFFFFFFFFu);
    EXPECT_EQ(AddToClipboard(0, CF_OEMTEXT, "x", 2, 0), 0);
    // The earlier placement succeeded, so this one reaches the failing path after allocation,
    // still inside the caller's bracket.
    plat::fail_next(plat::Op::GlobalLock, 1);
    EXPECT_EQ(AddToClipboard(0, CF_OEMTEXT, "x", 2, 0), -2);
    std::string calls = ops();
    EXPECT_EQ(calls.find("OpenClipboard"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("CloseClipboard"), std::string::npos) << calls;
    EXPECT_EQ(plat::clip::holder_window(), hwnd);
    EXPECT_EQ(plat::mem::locks_held(), 0);
    // and the caller's bracket still works
    EXPECT_EQ(formats(), (std::vector<UINT>{CF_TEXT, CF_OEMTEXT}));
    EXPECT_TRUE(CloseClipboard());
}

// The length alone decides what is copied, so the NUL inside "he\0lo" does not end it. The last
// argument 0 keeps the formats already there.
TEST_F(ClipboardData, AddToClipboardPlacesExactlyLenBytes) {
    foreign(CF_TEXT, "old");
    EXPECT_EQ(AddToClipboard(hwnd, kReg, "he\0lo", 5, 0), 0);
    EXPECT_EQ(ops(), "GlobalAlloc GlobalLock OpenClipboard GlobalUnlock SetClipboardData CloseClipboard");
    EXPECT_EQ(formats(), (std::vector<UINT>{CF_TEXT, kReg}));
    EXPECT_EQ(block(kReg, 6), std::string("he\0lo\0", 6));  // the rest of the block is zero padding
    expect_released();
    // the block is the clipboard's now
    EXPECT_EQ(plat::mem::live_blocks(), 2);
}

// The last argument 1 asks for emptying. Allocation, locking and opening come before it, so a
// failure in any of them cannot cost the user the old contents.
TEST_F(ClipboardData, AddToClipboardEmptiesOnlyAfterTheBlockIsReady) {
    foreign(CF_TEXT, "old");
    foreign(CF_OEMTEXT, "old");
    EXPECT_EQ(AddToClipboard(hwnd, CF_DSPTEXT, "new", 4, 1), 0);
    EXPECT_EQ(ops(), "GlobalAlloc GlobalLock OpenClipboard GlobalUnlock EmptyClipboard SetClipboardData CloseClipboard");
    EXPECT_EQ(formats(), (std::vector<UINT>{CF_DSPTEXT}));
    EXPECT_EQ(block(CF_DSPTEXT, 4), std::string("new\0", 4));
    expect_released();
    EXPECT_EQ(plat::mem::live_blocks(), 1);  // the old blocks went with the emptying
}

// A failed placement: the result, the calls made, the block freed and the
// clipboard as it was.
TEST_F(ClipboardData, FailedPlacementsFreeTheBlockAndLeaveTheClipboard) {
    // The result is -1 when no block could be had and -2 when a later step fails. The block is
    // locked before the clipboard is opened, so a failed open has to unlock it before freeing it.
    struct Case {
        const char* name;
        int16_t len;
        void (*arrange)(Lib*);
        int16_t result;
        const char* calls;
    } cases[] = {
        {"allocation fails", 3, [](Lib*) { plat::fail_next(plat::Op::GlobalAlloc, 1); }, -1, "GlobalAlloc"},
        {"negative len widens to a huge size", -1, [](Lib*) {}, -1, "GlobalAlloc"},
        {"lock fails", 3, [](Lib*) { plat::fail_next(plat::Op::GlobalLock, 1); }, -2,
         "GlobalAlloc GlobalLock GlobalFree"},
        {"len 0: a block that cannot be locked", 0, [](Lib*) {}, -2, "GlobalAlloc GlobalLock GlobalFree"},
        {"held by another program", 3, [](Lib* t) { t->foreign_hold(); }, -2,
         "GlobalAlloc GlobalLock OpenClipboard GlobalUnlock GlobalFree"},
        {"open fails", 3, [](Lib*) { plat::fail_next(plat::Op::OpenClipboard, 1); }, -2,
         "GlobalAlloc GlobalLock OpenClipboard GlobalUnlock GlobalFree"},
    };
    for (const Case& c : cases) {
        SetUp();  // a fresh desktop for each case
        foreign(CF_TEXT, "old");
        c.arrange(this);
        trace.clear();
        // Emptying is requested on purpose: "old" surviving shows that the failure came before
        // EmptyClipboard.
        EXPECT_EQ(AddToClipboard(hwnd, CF_OEMTEXT, "new", c.len, 1), c.result) << c.name;
        EXPECT_EQ(ops(), c.calls) << c.name;
        EXPECT_EQ(formats(), (std::vector<UINT>{CF_TEXT}));
        EXPECT_EQ(block(CF_TEXT, 4), std::string("old\0", 4)) << c.name;
        EXPECT_EQ(plat::mem::live_blocks(), 1) << c.name;  // only the clipboard's
        expect_released();
    }
}

// The 16-bit -1 must arrive as 4294967295, not 65535, which might be granted as an ordinary block.
// The arguments are looked up in trace because ops gives only the names.
TEST_F(ClipboardData, NegativeLenReachesTheAllocationWidenedWithItsSign) {
    EXPECT_EQ(AddToClipboard(hwnd, CF_TEXT, "x", -1, 0), -1);
    EXPECT_NE(trace.find("GlobalAlloc(0x0002, 4294967295)"), std::string::npos) << trace;
}

}  // namespace
