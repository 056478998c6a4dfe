// The trace as a reader sees it, and fault injection by count.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "fixture.h"
#include "input.h"
#include "ops.h"

namespace {

using fixture::Desktop;

// A reader of one trace line as C: true when the line, after its
// indentation and its marker, is a call expression or a value.
class CLine {
public:
    explicit CLine(const std::string& line) : s_(line) {}

    // The marker picks the grammar: anything may follow "# ", exactly one value must follow "< "
    // or "= ", and other lines hold a call after an optional "> ". Reading moves i_ forward and
    // does not rewind it, so ask each CLine once.
    bool valid() {
        while (peek() == ' ') ++i_;
        if (eat("# ")) return true;
        if (eat("< ") || eat("= ")) return value() && done();
        eat("> ");
        if (!call()) return false;
        // The result is optional because a call with lines nested inside it shows its result
        // later, on a "= " line of its own.
        if (eat(" = ") && !value()) return false;
        return done();
    }

private:
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    // Moves i_ only when the whole of t matches, so a failed eat lets the caller try another form
    // at the same place.
    bool eat(const char* t) {
        size_t n = strlen(t);
        if (s_.compare(i_, n, t) != 0) return false;
        i_ += n;
        return true;
    }
    bool done() const { return i_ == s_.size(); }
    bool ident() {
        if (!isalpha(static_cast<unsigned char>(peek())) && peek() != '_') return false;
        while (isalnum(static_cast<unsigned char>(peek())) || peek() == '_') ++i_;
        return true;
    }
    bool number() {
        eat("-");
        if (eat("0x")) {
            size_t from = i_;
            while (isxdigit(static_cast<unsigned char>(peek()))) ++i_;
            return i_ > from;
        }
        size_t from = i_;
        while (isdigit(static_cast<unsigned char>(peek()))) ++i_;
        return i_ > from;
    }
    bool text() {
        if (!eat("\"")) return false;
        while (peek() != '"') {
            if (peek() == '\0' || !isprint(static_cast<unsigned char>(peek()))) return false;
            // Tested before the single backslash, whose set has no x. As in C, the escape takes
            // all the hex digits that follow it.
            if (eat("\\x")) {
                if (!isxdigit(static_cast<unsigned char>(peek()))) return false;
                while (isxdigit(static_cast<unsigned char>(peek()))) ++i_;
            } else if (eat("\\")) {
                // strchr also finds the terminating zero of its set, so the end of the line needs
                // the second test.
                if (!strchr("\\\"ntr", peek()) || peek() == '\0') return false;
                ++i_;
            } else {
                ++i_;
            }
        }
        ++i_;
        eat("/*...*/");
        return true;
    }
    // The caller has eaten the opening bracket. An empty list closes at once; after each ", "
    // another value must come, so "(1, )" fails.
    bool list(char close) {
        if (eat(std::string(1, close).c_str())) return true;
        do {
            if (!value()) return false;
        } while (eat(", "));
        return eat(std::string(1, close).c_str());
    }
    // value() and list() call each other, which lets records nest: {5, {604, 423}} is a list whose
    // second value is a list.
    bool value() {
        if (eat("{")) return list('}');
        if (peek() == '"') return text();
        if (ident()) return true;
        return number();
    }
    // A number may stand in the name's place, since a message without a name shows as one: WM_USER
    // is 0x0400 in the traces below.
    bool call() { return (ident() || number()) && eat("(") && list(')'); }

    std::string s_;
    size_t i_ = 0;
};

// Every line of a trace that touches each kind of argument reads as C.
TEST_F(Desktop, EveryTraceLineIsACExpression) {
    HWND hwnd = shown_window();
    // Each quote needs an escape and 130 bytes exceed the 120 that are shown, so escaping and
    // cutting meet in one literal.
    SetWindowText(hwnd, std::string(130, '"').c_str());
    HDC hdc = GetDC(hwnd);
    TextOut(hdc, -5, 7, "\xE4\x01" "9\\", 4);
    MoveTo(hdc, -3, 4);
    ReleaseDC(hwnd, hdc);
    PostMessage(hwnd, WM_USER + 9, 0xFFFF, -1);
    plat::input::mouse_down(hwnd, 5, 6);
    plat::input::close(hwnd);
    pump();
    GlobalAlloc(GMEM_MOVEABLE, 0);
    std::string t = take_trace();
    // Without this an empty or cut-short trace would pass the loop below unnoticed.
    ASSERT_GT(t.size(), 1000u);
    std::istringstream in(t);
    for (std::string line; std::getline(in, line);) EXPECT_TRUE(CLine(line).valid()) << line;
}

// Message numbers by name, styles and flags in hex, packed values as a
// person reads them.
TEST_F(Desktop, NumbersShowAsAPersonReadsThem) {
    HWND hwnd = shown_window();
    std::string h = std::to_string(hwnd);
    HDC hdc = GetDC(hwnd);
    MoveTo(hdc, -3, 4);
    std::string d = std::to_string(hdc);
    EXPECT_EQ(take_trace(), "GetDC(" + h + ") = " + d + "\nMoveTo(" + d + ", -3, 4) = {0, 0}\n");
    // MoveTo returns the position before it, x in the low word: (-3, 4) packs to 0x0004FFFD, and
    // the trace unpacks the words as signed.
    EXPECT_EQ(MoveTo(hdc, 1, 2), MAKELONG(-3, 4));
    EXPECT_EQ(take_trace(), "MoveTo(" + d + ", 1, 2) = {-3, 4}\n");
    ReleaseDC(hwnd, hdc);
    take_trace();

    SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    std::string t = take_trace();
    EXPECT_EQ(t.rfind("SendMessage(" + h + ", WM_SYSCOMMAND, 0xF020, 0x00000000)\n"
                      "  > WM_SYSCOMMAND(" + h + ", 0xF020, 0x00000000)\n"
                      "    DefWindowProc(" + h + ", WM_SYSCOMMAND, 0xF020, 0x00000000)\n"
                      "      > WM_SIZE(" + h + ", 1, 0x00000000)\n", 0), 0u) << t;
    PostMessage(hwnd, WM_USER, 1, 2);
    MSG msg;
    PeekMessage(&msg, hwnd, WM_NULL, WM_USER, PM_REMOVE);
    PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(take_trace(), "PostMessage(" + h + ", 0x0400, 1, 2) = 1\n"
              "PeekMessage(out, " + h + ", 0, 0x0400, 0x0001) = 1\n"
              "PeekMessage(out, 0, 0, 0, 0x0000) = 0\n");
    plat::input::restore(hwnd);
    pump();
    plat::input::mouse_down(hwnd, 600, 400);
    PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
    take_trace();
    TranslateMessage(&msg);
    // 0x01900258 is y 400 over x 600; the screen point adds the client area's offset of (4, 23) to
    // them.
    EXPECT_EQ(take_trace(), "TranslateMessage({" + h + ", WM_LBUTTONDOWN, 0x0001, 0x01900258, " +
                                std::to_string(msg.time) + ", {604, 423}}) = 0\n");
}

TEST_F(Desktop, ACallWithNothingInsideShowsItsResultOnItsLine) {
    HWND hwnd = shown_window();
    HDC hdc = GetDC(hwnd);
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
    take_trace();
    // a hex digit after \xHH would run into the escape; a backslash and x stay as they are
    TextOut(hdc, 0, 0, "\xE4" "a" "\x01" "9g\\x41", 9);
    std::string t = take_trace();
    EXPECT_NE(t.find("\"\\xe4\\x61\\x01\\x39g\\\\x41\""), std::string::npos) << t;
    ReleaseDC(hwnd, hdc);
}

TEST_F(Desktop, LongTextIsCutAt120Bytes) {
    HWND hwnd = shown_window();
    struct {
        size_t n;
        std::string shown;  // after the text's 120 bytes at most
    } cases[] = {{120, "\""}, {121, "\"/*...*/"}, {130, "\"/*...*/"}};
    for (const auto& c : cases) {
        std::string text(c.n, 'x'), shown(1, '"');
        // At 120 bytes all are shown and the quote closes plainly; from 121 on, 120 are shown and
        // the cut mark follows.
        shown.append(std::min<size_t>(c.n, 120), 'x').append(c.shown);
        SetWindowText(hwnd, text.c_str());
        HDC hdc = GetDC(hwnd);
        TextOut(hdc, 0, 0, text.data(), static_cast<int>(c.n));
        ReleaseDC(hwnd, hdc);
        std::string t = take_trace();
        EXPECT_NE(t.find("SetWindowText(" + std::to_string(hwnd) + ", " + shown + ")\n"), std::string::npos) << c.n << t;
        EXPECT_NE(t.find(", 0, 0, " + shown + ", " + std::to_string(c.n) + ")"), std::string::npos) << c.n << t;
    }
}

TEST_F(Desktop, RecordsShowTheirFields) {
    HWND hwnd = shown_window();
    PostMessage(hwnd, WM_USER, 3, -4);
    MSG msg;
    PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
    take_trace();
    TranslateMessage(&msg);
    std::string t = take_trace();
    EXPECT_EQ(t, "TranslateMessage({" + std::to_string(hwnd) + ", 0x0400, 3, -4, " + std::to_string(msg.time) + ", {" +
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
    // The failed LineTo leaves the current position at (0, 5) too, or the second one would start
    // at (100, 5) and not blacken this pixel.
    EXPECT_EQ(pixels(hwnd).at(0, 5), plat::kWhite);
    EXPECT_EQ(LineTo(hdc, 100, 5), TRUE);
    EXPECT_EQ(pixels(hwnd).at(0, 5), plat::kBlack);
}

TEST_F(Desktop, FaultCountsHoldAtTheirTopInsteadOfWrapping) {
    HWND hwnd = shown_window();
    plat::fail_next(plat::Op::GetDC, 0xFFFFFFFFu);
    plat::fail_next(plat::Op::GetDC, 1);
    EXPECT_EQ(GetDC(hwnd), 0);
    // Counts for the same operation add up. A 32-bit sum of 0xFFFFFFFF and 1 would wrap to 0 and
    // GetDC would succeed; held at the top, the one failure leaves 0xFFFFFFFE.
    EXPECT_EQ(plat::g_op_state[static_cast<int>(plat::Op::GetDC)].fail_left, 0xFFFFFFFFu - 1);
}

TEST_F(Desktop, TriggerRunsJustBeforeTheNthCall) {
    HWND hwnd = shown_window();
    static HWND target;
    // Assigned apart from the declaration, because a static's initialiser runs once and a repeated
    // test would keep the first window's handle.
    target = hwnd;
    // The trigger takes an absolute call number, so the calls made so far are added: the first
    // PeekMessage finds an empty queue, the second finds what the hook posted just before it.
    plat::set_trigger(plat::Op::PeekMessage, plat::g_op_state[static_cast<int>(plat::Op::PeekMessage)].calls + 2);
    plat::g_trigger_hook = [](plat::Op, uint64_t) { PostMessage(target, WM_USER, 0, 0); };
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    plat::g_trigger_hook = nullptr;
}

}  // namespace
