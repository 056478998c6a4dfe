// The trace as a reader sees it, and fault injection by count.
#include "fixture.h"
#include "ops.h"

namespace {

using fixture::Desktop;

TEST_F(Desktop, ACallWithNothingInsideShowsItsResultOnItsLine) {
    HWND hwnd = shown_window();
    HDC hdc = GetDC(hwnd);
    // The count of 6 takes in every byte: a, the quote, b, the backslash, 0xE4 and the newline.
    TextOut(hdc, 10, 20, "a\"b\\\xE4\n", 6);
    TextOut(hdc, 10, 20, "abcdef", 2);
    ReleaseDC(hwnd, hdc);
    std::string h = std::to_string(hwnd), d = std::to_string(hdc);
    EXPECT_EQ(take_trace(), "GetDC(" + h + ") = " + d + "\n" +
                                "TextOut(" + d + ", 10, 20, \"a\\\"b\\\\\\xe4\\n\", 6) = 1\n" +
                                "TextOut(" + d + ", 10, 20, \"ab\", 2) = 1\n" +
                                "ReleaseDC(" + h + ", " + d + ") = 1\n");
}

TEST_F(Desktop, TextStaysAValidCLiteral) {
    HWND hwnd = shown_window();
    HDC hdc = GetDC(hwnd);
    // Drops the GetDC line, so that what is searched below comes from TextOut alone.
    take_trace();
    // a hex digit after \xHH would run into the escape; a backslash and x stay as they are
    TextOut(hdc, 0, 0, "\xE4" "a" "\x01" "9g\\x41", 9);
    std::string t = take_trace();
    // After \xe4 the a is a hex digit and becomes \x61, as 9 becomes \x39 after \x01; g is none,
    // so plain text resumes there.
    EXPECT_NE(t.find("\"\\xe4\\x61\\x01\\x39g\\\\x41\""), std::string::npos) << t;
    ReleaseDC(hwnd, hdc);
}

TEST_F(Desktop, LongTextIsCutAt120Bytes) {
    HWND hwnd = shown_window();
    std::string text(130, 'x');
    SetWindowText(hwnd, text.c_str());
    std::string t = take_trace();
    // rfind from position 0 tests only the start, so lines after the call's own may follow. The
    // dots stand outside the closing quote.
    EXPECT_EQ(t.rfind("SetWindowText(" + std::to_string(hwnd) + ", \"" + std::string(120, 'x') + "\"...)\n", 0), 0u)
        << t;
}

TEST_F(Desktop, RecordsShowTheirFields) {
    HWND hwnd = shown_window();
    PostMessage(hwnd, WM_USER, 3, -4);
    MSG msg;
    PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
    take_trace();
    TranslateMessage(&msg);
    std::string t = take_trace();
    // 1024 is WM_USER; time and point differ from run to run, so they are taken from msg.
    EXPECT_EQ(t, "TranslateMessage({" + std::to_string(hwnd) + ", 1024, 3, -4, " + std::to_string(msg.time) + ", {" +
                     std::to_string(msg.pt.x) + ", " + std::to_string(msg.pt.y) + "}}) = 0\n");
}

TEST_F(Desktop, FailMakesTheNextCallsFailWithoutEffect) {
    HWND hwnd = shown_window();
    plat::fail_next(plat::Op::GetDC, 2);
    EXPECT_EQ(GetDC(hwnd), 0);
    EXPECT_EQ(GetDC(hwnd), 0);
    HDC hdc = GetDC(hwnd);
    EXPECT_NE(hdc, 0);
    plat::fail_next(plat::Op::LineTo, 1);
    MoveTo(hdc, 0, 5);
    EXPECT_EQ(LineTo(hdc, 100, 5), FALSE);
    EXPECT_EQ(pixels(hwnd).at(0, 5), plat::kWhite);
    // Draws from (0, 5) with no new MoveTo: had the failed call moved the position to (100, 5),
    // pixel (0, 5) would stay white.
    EXPECT_EQ(LineTo(hdc, 100, 5), TRUE);
    EXPECT_EQ(pixels(hwnd).at(0, 5), plat::kBlack);
}

TEST_F(Desktop, FaultCountsHoldAtTheirTopInsteadOfWrapping) {
    HWND hwnd = shown_window();
    plat::fail_next(plat::Op::GetDC, 0xFFFFFFFFu);
    plat::fail_next(plat::Op::GetDC, 1);
    EXPECT_EQ(GetDC(hwnd), 0);
    // Wrapping would have made the sum 0 and let GetDC succeed; held at the top, it loses one to
    // the failed call.
    EXPECT_EQ(plat::g_op_state[static_cast<int>(plat::Op::GetDC)].fail_left, 0xFFFFFFFFu - 1);
}

TEST_F(Desktop, TriggerRunsJustBeforeTheNthCall) {
    HWND hwnd = shown_window();
    // Static because a lambda used as a plain function pointer cannot capture a local.
    static HWND target;
    target = hwnd;
    plat::set_trigger(plat::Op::PeekMessage, plat::g_op_state[static_cast<int>(plat::Op::PeekMessage)].calls + 2);
    plat::g_trigger_hook = [](plat::Op, uint64_t) { PostMessage(target, WM_USER, 0, 0); };
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    // The hook posts before this second call looks at the queue, so the same call finds the
    // message.
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    plat::g_trigger_hook = nullptr;
}

}  // namespace
