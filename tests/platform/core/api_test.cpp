// api_test.cpp: the public memory and clipboard operations: traced as the
// trace format says, and failed on request without any effect.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clipboard.h"
#include "desktop.h"
#include "memory.h"
#include "ops.h"
#include "trace.h"

using namespace plat;

namespace {

// Calls the public memory and clipboard operations with two windows, a and b, and checks them from
// two sides. One test collects the trace in a string and compares it whole; the other makes the
// operations fail one by one and asks the mem and clip internals whether anything moved. Order
// counts in both, since a step works on the block, lock or clipboard state left by the steps
// before it. The window procedure answers WM_DESTROYCLIPBOARD with 0 itself, which is the nested
// result the trace shows.
LRESULT CALLBACK QuietProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROYCLIPBOARD) return 0;
    return DefWindowProc(hwnd, msg, wp, lp);
}

class Api : public ::testing::Test {
protected:
    void SetUp() override {
        desktop_init();
        ops_reset();
        WNDCLASS wc{};
        wc.lpfnWndProc = QuietProc;
        wc.hInstance = program_instance();
        wc.lpszClassName = "ApiTest";
        ASSERT_NE(RegisterClass(&wc), 0);
        a = CreateWindow("ApiTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, program_instance(), nullptr);
        b = CreateWindow("ApiTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, program_instance(), nullptr);
        ASSERT_NE(a, 0);
        ASSERT_NE(b, 0);
    }
    // TraceLines points the trace at a string local to the test, so it must be detached before
    // later operations write there.
    void TearDown() override { trace::set_output(nullptr, nullptr); }

    HWND a = 0, b = 0;
};

std::string num(unsigned v) { return std::to_string(v); }

TEST_F(Api, TraceLines) {
    // The window a owns the clipboard before the trace starts.
    ASSERT_NE(OpenClipboard(a), FALSE);
    // Opening alone makes no owner; emptying does. That is why b's EmptyClipboard further down has
    // a window to notify.
    ASSERT_NE(EmptyClipboard(), FALSE);
    ASSERT_NE(CloseClipboard(), FALSE);

    std::string text;
    trace::set_output(nullptr, &text);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 3);
    char* p = static_cast<char*>(GlobalLock(h));
    memcpy(p, "hi", 3);
    GlobalUnlock(h);
    // The block was asked for with 3 bytes, but the size reported is 32: sizes come back rounded
    // up.
    GlobalSize(h);
    GlobalLock(0);
    OpenClipboard(b);
    EmptyClipboard();
    SetClipboardData(CF_TEXT, h);
    IsClipboardFormatAvailable(CF_TEXT);
    GetClipboardData(CF_TEXT);
    // The byte 1 in the name shows how the trace escapes unprintable characters, and it counts as
    // one of the 5 characters returned below.
    UINT fmt = RegisterClipboardFormat("Link\x01");
    char name[50];
    GetClipboardFormatName(fmt, name, sizeof name);
    GetClipboardFormatName(fmt, nullptr, 0);
    EnumClipboardFormats(0);
    EnumClipboardFormats(CF_TEXT);
    CloseClipboard();
    // The clipboard owns the block since SetClipboardData, also after closing, so the free is
    // refused and returns the handle itself.
    GlobalFree(h);
    RegisterClipboardFormat(nullptr);
    trace::flush();

    // Handle values are given out at run time, so the expected text is built from them; the other
    // numbers are fixed.
    std::string H = num(h), A = num(a), B = num(b);
    // A call that sends a message gets its result on a line of its own, after the indented
    // message, as EmptyClipboard does here.
    EXPECT_EQ(text,
              "GlobalAlloc(0x0002, 3) = " + H + "\n"
              "GlobalLock(" + H + ") = ptr\n"
              "GlobalUnlock(" + H + ") = 0\n"
              "GlobalSize(" + H + ") = 32\n"
              "GlobalLock(0) = NULL\n"
              "OpenClipboard(" + B + ") = 1\n"
              "EmptyClipboard()\n"
              "  > WM_DESTROYCLIPBOARD(" + A + ", 0, 0)\n"
              "  < 0\n"
              "= 1\n"
              "SetClipboardData(1, " + H + ") = " + H + "\n"
              "IsClipboardFormatAvailable(1) = 1\n"
              "GetClipboardData(1) = " + H + "\n"
              "RegisterClipboardFormat(\"Link\\x01\") = 49152\n"
              "GetClipboardFormatName(49152, out, 50) = 5\n"
              "GetClipboardFormatName(49152, NULL, 0) = 0\n"
              "EnumClipboardFormats(0) = 1\n"
              "EnumClipboardFormats(1) = 0\n"
              "CloseClipboard() = 1\n"
              "GlobalFree(" + H + ") = " + H + "\n"
              "RegisterClipboardFormat(NULL) = 0\n");
}

TEST_F(Api, AnInjectedFailureGivesTheFailureValueAndChangesNothing) {
    fail_next(Op::GlobalAlloc, 1);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 10), 0);
    EXPECT_EQ(mem::live_blocks(), 0);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
    ASSERT_NE(h, 0);

    fail_next(Op::GlobalLock, 1);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(mem::locks_held(), 0);
    // A real lock is needed first, so that the failed unlock has a count of 1 to leave alone.
    ASSERT_NE(GlobalLock(h), nullptr);
    fail_next(Op::GlobalUnlock, 1);
    EXPECT_EQ(GlobalUnlock(h), FALSE);
    EXPECT_EQ(mem::locks_held(), 1);
    GlobalUnlock(h);
    fail_next(Op::GlobalSize, 1);
    EXPECT_EQ(GlobalSize(h), 0u);
    fail_next(Op::GlobalFree, 1);
    // GlobalFree reports failure by returning the handle; success would be 0.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_TRUE(mem::is_block(h));

    fail_next(Op::OpenClipboard, 1);
    EXPECT_EQ(OpenClipboard(a), FALSE);
    EXPECT_EQ(clip::holder_window(), 0);
    ASSERT_NE(OpenClipboard(a), FALSE);
    fail_next(Op::SetClipboardData, 1);
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), 0);
    EXPECT_EQ(clip::format_count(), 0);
    // After the failed call the block is still the program's, so the same handle can be set again
    // below.
    EXPECT_FALSE(mem::clipboard_owned(h));
    ASSERT_EQ(SetClipboardData(CF_TEXT, h), h);

    // CF_TEXT is on the clipboard now, so the "nothing there" answers of these three queries can
    // come only from the fault.
    fail_next(Op::IsClipboardFormatAvailable, 1);
    EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT), FALSE);
    fail_next(Op::GetClipboardData, 1);
    EXPECT_EQ(GetClipboardData(CF_TEXT), 0);
    fail_next(Op::EnumClipboardFormats, 1);
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    fail_next(Op::EmptyClipboard, 1);
    EXPECT_EQ(EmptyClipboard(), FALSE);
    EXPECT_EQ(clip::format_count(), 1);
    EXPECT_TRUE(mem::is_block(h));
    fail_next(Op::CloseClipboard, 1);
    EXPECT_EQ(CloseClipboard(), FALSE);
    EXPECT_EQ(clip::holder_window(), a);

    fail_next(Op::RegisterClipboardFormat, 1);
    EXPECT_EQ(RegisterClipboardFormat("Link"), 0u);
    UINT link = RegisterClipboardFormat("Link");
    EXPECT_EQ(link, clip::kFirstRegistered);  // the failed call registered nothing
    char name[10] = "kept";
    fail_next(Op::GetClipboardFormatName, 1);
    EXPECT_EQ(GetClipboardFormatName(link, name, sizeof name), 0);
    EXPECT_STREQ(name, "kept");

    // Each fault was used up by one call: everything works again.
    EXPECT_NE(IsClipboardFormatAvailable(CF_TEXT), FALSE);
    EXPECT_EQ(GetClipboardData(CF_TEXT), h);
    EXPECT_EQ(EnumClipboardFormats(0), UINT(CF_TEXT));
    EXPECT_EQ(GetClipboardFormatName(link, name, sizeof name), 4);
    EXPECT_NE(EmptyClipboard(), FALSE);
    EXPECT_NE(CloseClipboard(), FALSE);
    // The block h was the only one, and emptying the clipboard freed it.
    EXPECT_EQ(mem::live_blocks(), 0);
}

}  // namespace
