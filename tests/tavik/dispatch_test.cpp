// dispatch_test.cpp: the framework's dispatcher on tables of the tests'
// own, run through WinMain on the offscreen desktop.
//
// Each test fills MsgTbl before its run.  Handlers log who ran with which
// device context and leave a TextOut with their letter in the trace, so
// that BeginPaint/GetDC, the handler, EndPaint/ReleaseDC and the default
// processing show in their order.  The driver row, taken by the script's
// mouse-down, sends the cases' messages to the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TABHAND.h"
#include "harness.h"
#include "trace_util.h"

tMSGEntry MsgTbl[10];

namespace {

using tracetest::block_of;
using tracetest::count;

struct Call {
    char who;
    HDC hdc;
};
std::vector<Call> g_calls;
LRESULT g_ret[5] = {101, 102, 103, 104, 105};

// Handler K ('A' + K): logged, marked in the trace, returns g_ret[K].
template <int K>
LRESULT H(tMSGParam* p)
{
    char who = static_cast<char>('A' + K);
    g_calls.push_back({who, p->hDC});
    TextOut(p->hDC, 0, 0, &who, 1);
    return g_ret[K];
}

std::string who_ran() {
    std::string s;
    for (const Call& c : g_calls) s += c.who;
    return s;
}

struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT ret_a;  // what handler A returns for this one
};
std::vector<Sent> g_send;
std::vector<LRESULT> g_results;

// The driver row's handler: sends every case and keeps the results.
LRESULT Driver(tMSGParam* p)
{
    for (const Sent& s : g_send) {
        g_ret[0] = s.ret_a;
        g_results.push_back(SendMessage(p->hWnd, s.message, s.wParam, s.lParam));
    }
    return 0;
}

constexpr tMSGEntry kEnd = {0, 0, 0, NULL, 0};
constexpr UINT U1 = WM_USER + 1, U2 = WM_USER + 2, U3 = WM_USER + 3;

// Fresh logs and results; each test writes the rows it uses and an end row.
class TavikDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_send.clear();
        g_results.clear();
        for (int k = 0; k < 5; ++k) g_ret[k] = 101 + k;
    }

    // The run's trace lines expected, with $W for the window and $DC for
    // the context that the first handler call got.
    std::string expect(const std::string& text) const {
        std::string t = tracetest::subst(text, "$W", tracetest::result_of(run.trace, "CreateWindow"));
        return tracetest::subst(t, "$DC", g_calls.empty() ? "?" : std::to_string(g_calls[0].hdc));
    }

    harness::Run run;
};
using TavikDispatchDeathTest = TavikDispatch;

TEST_F(TavikDispatch, FirstMatchingRowOnlyWithWildcardsOnTheRowsSide) {
    MsgTbl[0] = {WM_LBUTTONDOWN, MSG_ANY, MSG_ANY, Driver, 0};
    MsgTbl[1] = {U1, 5, MSG_ANY, H<0>, 0};
    MsgTbl[2] = {U1, MSG_ANY, 0x12347FFF, H<1>, 0};
    MsgTbl[3] = {U1, MSG_ANY, 0x7FFF0000, H<2>, 0};
    MsgTbl[4] = {U1, MSG_ANY, 0x00007FFF, H<3>, 0};
    MsgTbl[5] = {MSG_ANY, 9, MSG_ANY, H<4>, 0};
    MsgTbl[6] = {U2, 5, 77, H<0>, 0};
    MsgTbl[7] = kEnd;
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        char who;  // 0: no row, default processing
    } cases[] = {
        {U1, 5, 123, 'A'},
        {U1, 5, 0x12347FFF, 'A'},  // B matches too: only the first runs
        {U1, 6, 0x12347FFF, 'B'},
        {U1, 6, 0x7FFF0000, 'C'},
        {U1, 6, 0x7FFF, 'D'},      // 0x12347FFF and 0x7FFF0000 are plain values
        {U1, 6, 0x00017FFF, 'D'},
        {U1, 9, 5, 'D'},           // the MSG_ANY row behind it is not reached
        {U3, 9, -1, 'E'},
        {0, 9, 0, 'E'},            // message 0 only through a MSG_ANY row
        {0, 5, 0, 0},
        {0x7FFF, 9, 0, 'E'},
        // incoming values equal to MSG_ANY are no wildcards
        {U2, MSG_ANY, 77, 0},
        {U2, 5, 0x7FFF, 0},
        {MSG_ANY, 5, 123, 0},
        {U2, 5, 77, 'A'},
    };
    std::string expected_who;
    for (const Case& c : cases) {
        g_send.push_back({c.message, c.wParam, c.lParam, g_ret[0]});
        if (c.who) expected_who += c.who;
    }
    run = harness::run("mouse-down 5 5\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(who_ran(), expected_who);
    ASSERT_EQ(g_results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        LRESULT want = cases[i].who ? g_ret[cases[i].who - 'A'] : 0;  // DefWindowProc gives 0 for these
        EXPECT_EQ(g_results[i], want) << "case " << i;
    }
    for (const Call& c : g_calls) EXPECT_EQ(c.hdc, 0);
    // the unmatched ones went to DefWindowProc with their arguments as received
    std::string def = harness::filter(run.trace, {"DefWindowProc"});
    for (const char* call : {"DefWindowProc($W, WM_NULL, 5, 0) = 0", "DefWindowProc($W, 0x0402, 32767, 77) = 0",
                             "DefWindowProc($W, 0x0402, 5, 32767) = 0", "DefWindowProc($W, 0x7FFF, 5, 123) = 0"})
        EXPECT_EQ(count(def, expect(call)), 1) << call << "\n" << def;
}

TEST_F(TavikDispatch, OnlyTheExactMsgDefaultAsksForDefaultProcessing) {
    MsgTbl[0] = {WM_LBUTTONDOWN, MSG_ANY, MSG_ANY, Driver, 0};
    MsgTbl[1] = {U1, MSG_ANY, MSG_ANY, H<0>, 0};
    MsgTbl[2] = {U1, MSG_ANY, MSG_ANY, H<1>, 0};  // matches too, never tried
    MsgTbl[3] = kEnd;
    const LRESULT rets[] = {-1, 0x1234FFFE, 0x0000FFFF, 0x7FFF1234, 0, MSG_DEFAULT};
    for (LRESULT v : rets) g_send.push_back({U1, 3, 4, v});
    run = harness::run("mouse-down 5 5\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // MSG_DEFAULT gets DefWindowProc's 0; every other value passes unchanged
    EXPECT_EQ(g_results, (std::vector<LRESULT>{-1, 0x1234FFFE, 0x0000FFFF, 0x7FFF1234, 0, 0}));
    EXPECT_EQ(who_ran(), "AAAAAA");
    EXPECT_EQ(count(run.trace, expect("DefWindowProc($W, 0x0401, 3, 4)")), 1) << run.trace;
}

TEST_F(TavikDispatch, EmptyTableGivesDefaultProcessingAndRowsBehindTheEndAreNotRead) {
    MsgTbl[0] = {0, MSG_ANY, MSG_ANY, H<1>, 1};  // an end row whatever its other fields
    MsgTbl[1] = {MSG_ANY, MSG_ANY, MSG_ANY, H<0>, 1};
    run = harness::run("invalidate\nmouse-down 3 3\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(who_ran(), "");
    EXPECT_EQ(count(run.trace, "BeginPaint"), 0);
    EXPECT_EQ(count(run.trace, "GetDC"), 0);
    EXPECT_EQ(block_of(run.trace, "> WM_DESTROY"), expect("> WM_DESTROY($W, 0, 0)\n"
                                                          "  PostQuitMessage(0)\n"
                                                          "< 0\n"));
    EXPECT_EQ(count(run.trace, expect("DefWindowProc($W, WM_DESTROY,")), 0);
    // WM_PAINT went to DefWindowProc, which validated: the run did not loop
    EXPECT_EQ(count(run.trace, expect("DefWindowProc($W, WM_PAINT, 0, 0)")), 2);
}

TEST_F(TavikDispatch, PaintRowGetsThePaintContextBetweenBeginPaintAndEndPaint) {
    MsgTbl[0] = {WM_PAINT, MSG_ANY, MSG_ANY, H<0>, 1};
    MsgTbl[1] = kEnd;
    g_ret[0] = 0;
    run = harness::run("");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(who_ran(), "A");
    EXPECT_NE(g_calls[0].hdc, 0);
    EXPECT_EQ(harness::filter(block_of(run.trace, "> WM_PAINT"), {"WM_PAINT", "BeginPaint", "TextOut", "EndPaint"}),
              expect("> WM_PAINT($W, 0, 0)\n"
                     "  BeginPaint($W, out)\n"
                     "  = $DC\n"
                     "  TextOut($DC, 0, 0, \"A\", 1) = 1\n"
                     "  EndPaint($W, {$DC, 0, {0, 0, 640, 480}})\n"
                     "< 0\n"));
    EXPECT_EQ(count(run.trace, expect("DefWindowProc($W, WM_PAINT,")), 0);
}

TEST_F(TavikDispatch, MsgDefaultFromAPaintHandlerComesAfterEndPaint) {
    MsgTbl[0] = {WM_PAINT, MSG_ANY, MSG_ANY, H<0>, 1};
    MsgTbl[1] = kEnd;
    g_ret[0] = MSG_DEFAULT;
    run = harness::run("");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(who_ran(), "A");
    EXPECT_EQ(harness::filter(block_of(run.trace, "> WM_PAINT"),
                              {"WM_PAINT", "WM_ERASEBKGND", "BeginPaint", "TextOut", "EndPaint", "DefWindowProc"}),
              expect("> WM_PAINT($W, 0, 0)\n"
                     "  BeginPaint($W, out)\n"
                     "    > WM_ERASEBKGND($W, $DC, 0)\n"
                     "      DefWindowProc($W, WM_ERASEBKGND, $DC, 0) = 1\n"
                     "    < 1\n"
                     "  = $DC\n"
                     "  TextOut($DC, 0, 0, \"A\", 1) = 1\n"
                     "  EndPaint($W, {$DC, 0, {0, 0, 640, 480}})\n"
                     "  DefWindowProc($W, WM_PAINT, 0, 0) = 0\n"
                     "< 0\n"));
}

TEST_F(TavikDispatch, PaintRowWithoutContextCallsNoBeginPaint) {
    MsgTbl[0] = {WM_PAINT, MSG_ANY, MSG_ANY, H<0>, 0};
    MsgTbl[1] = kEnd;
    g_ret[0] = MSG_DEFAULT;  // DefWindowProc validates
    run = harness::run("");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(who_ran(), "A");
    EXPECT_EQ(g_calls[0].hdc, 0);
    std::string paint = block_of(run.trace, "> WM_PAINT");
    EXPECT_EQ(harness::filter(paint, {"WM_PAINT", "TextOut"}), expect("> WM_PAINT($W, 0, 0)\n"
                                                                      "  TextOut(0, 0, 0, \"A\", 1) = 0\n"
                                                                      "< 0\n"));
    size_t def = paint.find(expect("\n  DefWindowProc($W, WM_PAINT, 0, 0)\n"));
    ASSERT_NE(def, std::string::npos) << paint;
    EXPECT_LT(paint.find("TextOut"), def) << paint;
    EXPECT_EQ(count(run.trace, "BeginPaint"), 0);
    EXPECT_EQ(count(run.trace, "EndPaint"), 0);
}

TEST_F(TavikDispatch, FailedBeginPaintMeansHandledWithoutTheHandler) {
    MsgTbl[0] = {WM_PAINT, MSG_ANY, MSG_ANY, H<0>, 1};
    MsgTbl[1] = kEnd;
    g_ret[0] = MSG_DEFAULT;
    run = harness::run("at start: fail BeginPaint\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(block_of(run.trace, "> WM_PAINT"), expect("> WM_PAINT($W, 0, 0)\n"
                                                        "  BeginPaint($W, out) = 0\n"
                                                        "< 0\n"));
    // the region stayed invalid, so the paint came again and got the handler
    EXPECT_EQ(who_ran(), "A");
    EXPECT_EQ(count(run.trace, "EndPaint"), 1);
    EXPECT_EQ(count(run.trace, expect("DefWindowProc($W, WM_PAINT, 0, 0)")), 1);
}

TEST_F(TavikDispatch, OtherMessagesGetAWindowContextReleasedBeforeDefaultProcessing) {
    MsgTbl[0] = {WM_LBUTTONDOWN, MSG_ANY, MSG_ANY, H<0>, 1};
    MsgTbl[1] = {WM_LBUTTONUP, MSG_ANY, MSG_ANY, H<1>, 1};
    MsgTbl[2] = kEnd;
    g_ret[0] = 55;
    g_ret[1] = MSG_DEFAULT;
    run = harness::run("mouse-down 5 6\nmouse-up 7 8\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(who_ran(), "AB");
    EXPECT_NE(g_calls[0].hdc, 0);
    const std::initializer_list<const char*> names = {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "GetDC", "TextOut",
                                                      "ReleaseDC", "DefWindowProc"};
    EXPECT_EQ(harness::filter(block_of(run.trace, "> WM_LBUTTONDOWN"), names),
              expect("> WM_LBUTTONDOWN($W, 0x0001, 0x00060005)\n"
                     "  GetDC($W) = $DC\n"
                     "  TextOut($DC, 0, 0, \"A\", 1) = 1\n"
                     "  ReleaseDC($W, $DC) = 1\n"
                     "< 55\n"));
    std::string b = std::to_string(g_calls[1].hdc);
    EXPECT_EQ(harness::filter(block_of(run.trace, "> WM_LBUTTONUP"), names),
              expect("> WM_LBUTTONUP($W, 0x0000, 0x00080007)\n"
                     "  GetDC($W) = " + b + "\n"
                     "  TextOut(" + b + ", 0, 0, \"B\", 1) = 1\n"
                     "  ReleaseDC($W, " + b + ") = 1\n"
                     "  DefWindowProc($W, WM_LBUTTONUP, 0x0000, 0x00080007) = 0\n"
                     "< 0\n"));
}

TEST_F(TavikDispatch, FailedGetDCMeansHandledWithoutTheHandler) {
    MsgTbl[0] = {WM_LBUTTONDOWN, MSG_ANY, MSG_ANY, H<0>, 1};
    MsgTbl[1] = kEnd;
    g_ret[0] = MSG_DEFAULT;
    run = harness::run("fail GetDC\nmouse-down 5 6\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(who_ran(), "");
    EXPECT_EQ(block_of(run.trace, "> WM_LBUTTONDOWN"), expect("> WM_LBUTTONDOWN($W, 0x0001, 0x00060005)\n"
                                                             "  GetDC($W) = 0\n"
                                                             "< 0\n"));
}

TEST_F(TavikDispatch, DestroyRowReturningMsgDefaultStillEndsTheProgram) {
    MsgTbl[0] = {WM_DESTROY, MSG_ANY, MSG_ANY, H<0>, 0};
    MsgTbl[1] = kEnd;
    g_ret[0] = MSG_DEFAULT;
    run = harness::run("");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(who_ran(), "A");
    EXPECT_EQ(harness::filter(block_of(run.trace, "> WM_DESTROY"), {"WM_DESTROY", "TextOut", "PostQuitMessage"}),
              expect("> WM_DESTROY($W, 0, 0)\n"
                     "  TextOut(0, 0, 0, \"A\", 1) = 0\n"
                     "  PostQuitMessage(0)\n"
                     "< 0\n"));
}

// A WM_DESTROY that the table handles posts no quit message: the loop goes
// on with no window, and the run ends as a program that never finishes.
TEST_F(TavikDispatchDeathTest, DestroyRowWithAResultKeepsTheLoopRunning) {
    MsgTbl[0] = {WM_DESTROY, MSG_ANY, MSG_ANY, H<0>, 0};
    MsgTbl[1] = kEnd;
    g_ret[0] = 0;
    EXPECT_EXIT(harness::run(""), ::testing::ExitedWithCode(3), "run ended");
}

}  // namespace
