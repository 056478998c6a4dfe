// Runs of a small test program through the loader: the order in which the
// script's lines run, call triggers, faults, screenshots, the idle end, the
// runs refused at start, and the harness's trace filter.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clipboard.h"
#include "desktop.h"
#include "driver.h"
#include "harness.h"
#include "memory.h"
#include "windows.h"

namespace {

// What the test program does besides showing its window and pumping messages.
enum class Mode {
    Plain,        // nothing more
    Peek,         // peeks 12 times before its message loop
    Allocate,     // three GlobalAllocs before the loop and on each button press
    HoldClipboard,  // on a button press, opens the clipboard and asks about CF_TEXT while open
    IgnoreClose,  // refuses WM_CLOSE
    PageSoFar,    // on a button press, asks for the trace page of the run so far
};

Mode g_mode = Mode::Plain;
bool g_winmain_called = false;
std::string g_cmdline;
std::vector<std::string> g_log;

// Each test starts from the program's first state: runs share this process.
class OffscreenRun : public testing::Test {
protected:
    void SetUp() override {
        g_mode = Mode::Plain;
        g_winmain_called = false;
        g_cmdline.clear();
        g_log.clear();
    }
};

void note(const std::string& s) { g_log.push_back(s); }

void allocate_three() {
    for (int i = 0; i < 3; ++i) note(GlobalAlloc(GMEM_MOVEABLE, 16) ? "alloc ok" : "alloc failed");
}

// A black line from (10, 10) to (50, 10): something a screenshot must show.
void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    MoveTo(dc, 10, 10);
    LineTo(dc, 50, 10);
    EndPaint(hwnd, &ps);
}

void mouse(const char* what, const MSG& m) {
    note(std::string(what) + " " + std::to_string(LOWORD(m.lParam)) + " " + std::to_string(HIWORD(m.lParam)) +
         " wp=" + std::to_string(m.wParam) + " t=" + std::to_string(m.time));
}

MSG g_current;  // the message being dispatched, for its time

// What the loader offers a driver's user in the middle of the run.
std::string page_so_far() {
    if (!plat::g_page_so_far) return "no page so far";
    std::string html, why;
    if (!plat::g_page_so_far(&html, &why)) return "no page so far: " + why;
    bool whole = html.find("\"complete\":false") != std::string::npos && html.find("</html>") != std::string::npos;
    bool now = html.find("WM_LBUTTONDOWN(") != std::string::npos;
    return std::string("page so far") + (whole ? ", whole" : "") + (now ? ", to the button press" : "");
}

LRESULT CALLBACK TestWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_LBUTTONDOWN:
            mouse("down", g_current);
            if (g_mode == Mode::Allocate) allocate_three();
            if (g_mode == Mode::PageSoFar) note(page_so_far());
            if (g_mode == Mode::HoldClipboard && OpenClipboard(hwnd)) {
                note(IsClipboardFormatAvailable(CF_TEXT) ? "text" : "no text");
                CloseClipboard();
            }
            return 0;
        case WM_MOUSEMOVE:
            mouse("move", g_current);
            return 0;
        case WM_LBUTTONUP:
            mouse("up", g_current);
            return 0;
        case WM_CLOSE:
            if (g_mode == Mode::IgnoreClose) return 0;
            break;
        case WM_DESTROY:
            PostQuitMessage(7);
            return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

int16_t PASCAL WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdline, int16_t show) {
    g_winmain_called = true;
    g_cmdline = cmdline;
    if (g_mode == Mode::Allocate) allocate_three();
    WNDCLASS wc{};
    wc.lpfnWndProc = TestWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "RunTest";
    if (!RegisterClass(&wc)) return 1;
    HWND hwnd = CreateWindow("RunTest", "run test", WS_OVERLAPPEDWINDOW, 0, 0, 208, 150, 0, 0, instance, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    for (int i = 1; g_mode == Mode::Peek && i <= 12; ++i) {
        if (!PeekMessage(&g_current, 0, 0, 0, PM_REMOVE)) continue;
        note("peek " + std::to_string(i));
        DispatchMessage(&g_current);
    }
    while (GetMessage(&g_current, 0, 0, 0)) {
        TranslateMessage(&g_current);
        DispatchMessage(&g_current);
    }
    return static_cast<int16_t>(g_current.wParam);
}

namespace {

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string dir_name() { return "offscreen_run_" + std::to_string(getpid()); }

// A directory of its own for each test's files.
std::string temp_dir() {
    std::string d = testing::TempDir() + dir_name();
    mkdir(d.c_str(), 0777);
    return d;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct Png {
    int width = 0, height = 0;
    int bit_depth = 0, color_type = 0;  // as the file's header says
    std::vector<uint32_t> px;           // 0x00RRGGBB
};

// Reads a PNG; false when it is not a readable PNG.
bool read_png(const std::string& path, Png* out) {
    std::ifstream f(path, std::ios::binary);
    std::string head(26, '\0');
    if (!f.read(head.data(), 26)) return false;
    out->bit_depth = static_cast<unsigned char>(head[24]);
    out->color_type = static_cast<unsigned char>(head[25]);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return false;
    out->width = static_cast<int>(img.width);
    out->height = static_cast<int>(img.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out->px.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return true;
}

// The PNG holds exactly the framebuffer's pixels, as 8-bit RGB.
void expect_png_of(const std::string& path, const plat::Framebuffer& fb) {
    Png png;
    ASSERT_TRUE(read_png(path, &png)) << path;
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(png.width, fb.width);
    ASSERT_EQ(png.height, fb.height);
    for (size_t i = 0; i < fb.px.size(); ++i) {
        ASSERT_EQ(png.px[i], fb.px[i] & 0xFFFFFF)
            << "first difference at (" << i % fb.width << ", " << i / fb.width << ")";
    }
}

TEST_F(OffscreenRun, EmptyScriptClosesTheWindowAndReturnsWinMainsResult) {
    harness::Run r = harness::run("");
    EXPECT_TRUE(g_winmain_called);
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.trace.find("> WM_SYSCOMMAND("), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("> WM_DESTROY("), std::string::npos);
}

// While a trace page is written, the loader offers the page of the run so
// far (the web driver's page asks for it mid-run); without one, and once
// the run is over, it offers none.
TEST_F(OffscreenRun, ThePageSoFarIsOfferedWhileATracePageIsWritten) {
    g_mode = Mode::PageSoFar;
    std::string page = temp_dir() + "/so_far.html";
    harness::Run r = harness::run("mouse-down 1 2\n", {"--trace-page=" + page});
    EXPECT_EQ(r.exit_code, 7) << r.err;
    EXPECT_EQ(g_log, (std::vector<std::string>{"down 1 2 wp=1 t=10", "page so far, whole, to the button press"}));
    EXPECT_EQ(plat::g_page_so_far, nullptr);
    EXPECT_TRUE(exists(page));
    g_log.clear();
    harness::run("mouse-down 1 2\n");
    EXPECT_EQ(g_log, (std::vector<std::string>{"down 1 2 wp=1 t=10", "no page so far"}));
    unlink(page.c_str());
}

TEST_F(OffscreenRun, PlainLinesRunOnePerWaitInFileOrder) {
    harness::Run r = harness::run("mouse-down 1 2\nmouse-move 3 4   # drag\nmouse-up 5 6\n");
    EXPECT_EQ(r.exit_code, 7);
    // The virtual clock steps 10 ms a wait: one line ran at each.
    std::vector<std::string> expected = {"down 1 2 wp=1 t=10", "move 3 4 wp=1 t=20", "up 5 6 wp=0 t=30"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(r.err, "");
}

TEST_F(OffscreenRun, CallLineFiresJustBeforeThatCallDoesItsWork) {
    g_mode = Mode::Peek;
    harness::Run r = harness::run("at PeekMessage 5: mouse-down 3 4\nat PeekMessage 5: mouse-up 3 4\n");
    // Both lines waited for call 5: the first message is there at call 5, the second at 6.
    std::vector<std::string> expected = {"peek 5", "down 3 4 wp=1 t=0", "peek 6", "up 3 4 wp=0 t=0"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(r.exit_code, 7);
}

TEST_F(OffscreenRun, CallLineArmedOnlyWhenTheLineBeforeHasRun) {
    // GetMessage call 1 waits and runs line 1; line 2 is armed then and fires at call 2.
    harness::Run r = harness::run("mouse-down 1 1\nat GetMessage 2: mouse-move 9 9\nmouse-up 4 4\n");
    std::vector<std::string> expected = {"down 1 1 wp=1 t=10", "move 9 9 wp=1 t=10", "up 4 4 wp=0 t=20"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(r.err, "");
}

TEST_F(OffscreenRun, LinesAfterOneThatNeverRunsNeverRunAndAreWarned) {
    // Call 1 of GetMessage is past when line 2 is armed: it cannot run, nor can line 3.
    harness::Run r = harness::run("mouse-down 3 3\nat GetMessage 1: mouse-move 9 9\nmouse-up 4 4\n");
    std::vector<std::string> expected = {"down 3 3 wp=1 t=10"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.err,
              "<script>:2: warning: never ran: at GetMessage 1: mouse-move 9 9 "
              "(GetMessage had already made 1 call when its turn came)\n"
              "<script>:3: warning: never ran: mouse-up 4 4 (after line 2, which never ran)\n");
}

struct FailCase {
    const char* name;
    const char* script;
    std::vector<std::string> log;
};

// Test names and printed parameters stay short and the same from run to run.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class OffscreenFail : public OffscreenRun, public testing::WithParamInterface<FailCase> {};

TEST_P(OffscreenFail, NextCallsOfTheOperationFail) {
    g_mode = Mode::Allocate;
    harness::Run r = harness::run(GetParam().script);
    EXPECT_EQ(g_log, GetParam().log);
    EXPECT_EQ(r.exit_code, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OffscreenFail,
    testing::Values(
        FailCase{"AtStart", "at start: fail GlobalAlloc 2",
                 {"alloc failed", "alloc failed", "alloc ok"}},
        FailCase{"AtAWait", "fail GlobalAlloc\nmouse-down 1 1",
                 {"alloc ok", "alloc ok", "alloc ok", "down 1 1 wp=1 t=20", "alloc failed", "alloc ok", "alloc ok"}},
        FailCase{"AtTheCallItself", "at GlobalAlloc 2: fail GlobalAlloc 2\nmouse-down 1 1",
                 {"alloc ok", "alloc failed", "alloc failed", "down 1 1 wp=1 t=10", "alloc ok", "alloc ok",
                  "alloc ok"}}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(OffscreenRun, AFaultThatNoCallUsedIsWarned) {
    g_mode = Mode::Allocate;
    // LineTo fails at the first paint; one MoveTo of three fails; no GlobalAlloc comes after line 3.
    harness::Run r = harness::run("at start: fail LineTo\nat start: fail MoveTo 3\nfail GlobalAlloc 2\nclose\n");
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.err, "<script>:3: warning: fault never used: fail GlobalAlloc 2 (no call of GlobalAlloc came after it)\n");
}

TEST_F(OffscreenRun, TheTraceShowsWhereEachScriptLineRan) {
    harness::Run r = harness::run("at start: clipboard-empty\nmouse-down 1 2   # press\nat GetMessage 3: close\n");
    EXPECT_EQ(r.trace.rfind("# script line 1: at start: clipboard-empty\n", 0), 0u) << r.trace;
    EXPECT_NE(r.trace.find("GetMessage(out, 0, 0, 0)\n"
                           "  # script line 2: mouse-down 1 2\n"
                           "= 1\n"
                           "TranslateMessage("),
              std::string::npos)
        << r.trace;
    EXPECT_NE(r.trace.find("GetMessage(out, 0, 0, 0)\n"
                           "  # script line 3: at GetMessage 3: close\n"),
              std::string::npos)
        << r.trace;
}

TEST_F(OffscreenRun, WindowActionWithoutWindowIsWarnedAndTheRunGoesOn) {
    harness::Run r = harness::run("at CreateWindow 1: mouse-down 1 1\nmouse-up 2 2\n");
    std::vector<std::string> expected = {"up 2 2 wp=0 t=10"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(r.err, "<script>:1: warning: mouse-down: there is no window\n");
    EXPECT_EQ(r.exit_code, 7);
}

TEST_F(OffscreenRun, ClipboardActionsReachTheClipboard) {
    harness::Run r = harness::run(
        "at start: clipboard-text hi\\x21\n"
        "at start: clipboard-add name:Run.Test \"a\\\"b\"\n"
        "at start: clipboard-add 0x81 hex:00FF\n");
    EXPECT_EQ(r.err, "");
    UINT named = plat::clip::register_format("run.test");  // names compare without case
    struct Expect {
        UINT fmt;
        std::string bytes;
    };
    const Expect expected[] = {{CF_TEXT, std::string("hi!\0", 4)}, {named, "a\"b"}, {0x81, std::string("\0\xFF", 2)}};
    for (const Expect& e : expected) {
        HANDLE h = plat::clip::data_of(e.fmt);
        ASSERT_NE(h, 0) << e.fmt;
        const char* p = static_cast<const char*>(plat::mem::lock(h));
        ASSERT_NE(p, nullptr);
        ASSERT_GE(plat::mem::size(h), e.bytes.size());
        EXPECT_EQ(std::string(p, e.bytes.size()), e.bytes) << e.fmt;
        plat::mem::unlock(h);
    }
}

int count_of(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// A script's clipboard line is another program's change: with
// --follow-clipboard the window is uncovered after each that changed the
// clipboard (not before the window, not for a refused one, not for
// another action), and the trace says why; without it, nothing of that.
TEST_F(OffscreenRun, WithFollowClipboardAScriptsClipboardChangeRepaints) {
    g_mode = Mode::HoldClipboard;
    const std::string script = "at start: clipboard-text before\n"
                               "clipboard-text A\n"
                               "mouse-up 1 1\n"
                               "clipboard-empty\n"
                               "clipboard-add 0x81 hex:00\n"
                               "mouse-down 1 1\n"
                               "at IsClipboardFormatAvailable 1: clipboard-text refused\n"
                               "clipboard-hold\n";
    harness::Run with = harness::run(script, {"--follow-clipboard"});
    EXPECT_EQ(count_of(with.trace, "BeginPaint("), 4) << with.trace;
    EXPECT_EQ(count_of(with.trace, "# the clipboard changed"), 3) << with.trace;
    EXPECT_NE(with.trace.find("  # script line 2: clipboard-text A\n"
                              "  # the clipboard changed: new owner script line 2\n"
                              "= 1\n"),
              std::string::npos)
        << with.trace;
    harness::Run without = harness::run(script);
    EXPECT_EQ(count_of(without.trace, "BeginPaint("), 1) << without.trace;
    EXPECT_EQ(count_of(without.trace, "# the clipboard changed"), 0);
    EXPECT_EQ(with.err, without.err);
}

TEST_F(OffscreenRun, FollowingWithoutAWindowIsSaidInOneLine) {
    harness::Run r = harness::run("at start: fail CreateWindow\nat start: clipboard-text x\n", {"--follow-clipboard"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "the clipboard cannot be followed here: the program has no window; it ran without "
                     "--follow-clipboard\n");
}

TEST_F(OffscreenRun, ClipboardActionRefusedWhileTheProgramHoldsItIsWarned) {
    g_mode = Mode::HoldClipboard;
    harness::Run r = harness::run("mouse-down 1 1\nat IsClipboardFormatAvailable 1: clipboard-text x\n");
    EXPECT_EQ(r.exit_code, 7);
    std::vector<std::string> expected = {"down 1 1 wp=1 t=10", "no text"};
    EXPECT_EQ(g_log, expected);
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("<script>:2: warning: clipboard-text: refused: ", 0), 0u) << r.err;
}

TEST_F(OffscreenRun, ScreenshotWhenScriptIsDoneIsTheWindowsPixels) {
    std::string path = temp_dir() + "/done.png";
    harness::Run r = harness::run("", {"--screenshot=" + path});
    EXPECT_EQ(r.exit_code, 7);
    ASSERT_NE(plat::last_picture(), nullptr);
    const plat::Framebuffer& fb = *plat::last_picture();
    EXPECT_EQ(fb.width, 200);  // the 208-wide window less its frame
    expect_png_of(path, fb);
    // The line is there: its first point drawn, its last not.
    EXPECT_EQ(fb.at(10, 10) & 0xFFFFFF, plat::kBlack);
    EXPECT_EQ(fb.at(49, 10) & 0xFFFFFF, plat::kBlack);
    EXPECT_EQ(fb.at(50, 10) & 0xFFFFFF, plat::kWhite);
}

TEST_F(OffscreenRun, ScreenshotActionTakesTheClientAreaNow) {
    std::string dir = temp_dir();
    harness::Run r = harness::run("resize 100 60\nscreenshot " + dir + "/small.png\nresize 120 80\n",
                                  {"--screenshot=" + dir + "/final.png"});
    EXPECT_EQ(r.err, "");
    Png small, final_png;
    ASSERT_TRUE(read_png(dir + "/small.png", &small));
    EXPECT_EQ(small.width, 100);
    EXPECT_EQ(small.height, 60);
    ASSERT_TRUE(read_png(dir + "/final.png", &final_png));
    EXPECT_EQ(final_png.width, 120);
    EXPECT_EQ(final_png.height, 80);
}

TEST_F(OffscreenRun, ProgramEndingEarlyGetsItsScreenshotOfTheLastPicture) {
    std::string path = temp_dir() + "/early.png";
    harness::Run r = harness::run("close\nmouse-move 1 1\n", {"--screenshot=" + path});
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.err, "<script>:2: warning: never ran: mouse-move 1 1 (the program ended before it waited again)\n");
    EXPECT_EQ(plat::main_window(), 0);
    ASSERT_NE(plat::last_picture(), nullptr);
    expect_png_of(path, *plat::last_picture());
}

TEST_F(OffscreenRun, IdleAfterTheCloseRequestEndsTheRunWithThree) {
    g_mode = Mode::IgnoreClose;
    std::string trace = temp_dir() + "/idle.txt";
    EXPECT_EXIT(harness::run("mouse-down 1 1\nat DestroyWindow 1: close\n", {"--trace=" + trace}),
                testing::ExitedWithCode(3),
                "<script>:2: warning: never ran: at DestroyWindow 1: close "
                "\\(the run ended after 0 calls of DestroyWindow\\)\n"
                ".*none will come");
    // The trace was written out before the process ended, up to the refused close.
    std::ifstream f(trace);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_NE(text.str().find("> WM_CLOSE("), std::string::npos) << text.str();
}

TEST_F(OffscreenRun, TraceFileHoldsTheTraceAndArgumentsBecomeTheCommandLine) {
    std::string path = temp_dir() + "/trace.txt";
    harness::Run r = harness::run("", {"--trace=" + path, "--", "one", "two three", "--help"});
    EXPECT_EQ(g_cmdline, "one \"two three\" --help");
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_FALSE(r.trace.empty());
    EXPECT_EQ(text.str(), r.trace);
}

// Each argument comes through as one: plain words as they are (what tavik
// and ormend2 always got), the others quoted as the original's command
// lines did, so that a reader splitting by those rules gets them back.
// The keys and the other buttons, by script, reach the program as the
// original's messages: virtual-key codes, lParam's repeat count, scan
// code and flags (extended, Alt's context, previous state, transition),
// WM_CHAR and WM_SYSCHAR from TranslateMessage right after their key-down,
// the system keys while Alt is down without Control, the MK_ flags of
// the buttons held and of Shift and Control.
TEST_F(OffscreenRun, KeysAndTheOtherButtonsArriveWithTheOriginalsValuesInItsOrder) {
    harness::Run r = harness::run(
        "key shift+a\n"
        "key-down alt\nkey x\nkey-up alt\n"
        "key f10\n"
        "key-down a\nkey-down a\nkey-up a\n"
        "key capslock\nkey b\n"
        "key ctrl+alt+left\n"
        "right-down 10 20\nkey-down shift\nmouse-move 11 21\nkey-up shift\nright-up 12 22\n"
        "middle-down 5 6\nmiddle-up 5 6\n");
    EXPECT_EQ(r.exit_code, 7) << r.err;
    // Each dispatched from the main loop, to DefWindowProc's 0.
    const char* dispatched[] = {
        // Shift+A: the capital, typed
        "> WM_KEYDOWN(27, 0x0010, 0x002A0001)",
        "> WM_KEYDOWN(27, 0x0041, 0x001E0001)",
        "> WM_CHAR(27, 0x0041, 0x001E0001)",
        "> WM_KEYUP(27, 0x0041, 0xC01E0001)",
        "> WM_KEYUP(27, 0x0010, 0xC02A0001)",
        // Alt+X: system keys with the context bit; Alt's own release without it
        "> WM_SYSKEYDOWN(27, 0x0012, 0x20380001)",
        "> WM_SYSKEYDOWN(27, 0x0058, 0x202D0001)",
        "> WM_SYSCHAR(27, 0x0078, 0x202D0001)",
        "> WM_SYSKEYUP(27, 0x0058, 0xE02D0001)",
        "> WM_SYSKEYUP(27, 0x0012, 0xC0380001)",
        // F10 is a system key on its own
        "> WM_SYSKEYDOWN(27, 0x0079, 0x00440001)",
        "> WM_SYSKEYUP(27, 0x0079, 0xC0440001)",
        // a key held: the repeat has the previous-state bit
        "> WM_KEYDOWN(27, 0x0041, 0x001E0001)",
        "> WM_CHAR(27, 0x0061, 0x001E0001)",
        "> WM_KEYDOWN(27, 0x0041, 0x401E0001)",
        "> WM_CHAR(27, 0x0061, 0x401E0001)",
        "> WM_KEYUP(27, 0x0041, 0xC01E0001)",
        // Caps Lock makes the letters capitals
        "> WM_KEYDOWN(27, 0x0014, 0x003A0001)",
        "> WM_KEYUP(27, 0x0014, 0xC03A0001)",
        "> WM_KEYDOWN(27, 0x0042, 0x00300001)",
        "> WM_CHAR(27, 0x0042, 0x00300001)",
        "> WM_KEYUP(27, 0x0042, 0xC0300001)",
        // Control with Alt: no system keys; an arrow is an extended key
        "> WM_KEYDOWN(27, 0x0011, 0x001D0001)",
        "> WM_KEYDOWN(27, 0x0012, 0x20380001)",
        "> WM_KEYDOWN(27, 0x0025, 0x214B0001)",
        "> WM_KEYUP(27, 0x0025, 0xE14B0001)",
        "> WM_KEYUP(27, 0x0012, 0xC0380001)",
        "> WM_KEYUP(27, 0x0011, 0xC01D0001)",
        // the right button held, and Shift, in a move's wParam
        "> WM_RBUTTONDOWN(27, 0x0002, 0x0014000A)",
        "> WM_KEYDOWN(27, 0x0010, 0x002A0001)",
        "> WM_MOUSEMOVE(27, 0x0006, 0x0015000B)",
        "> WM_KEYUP(27, 0x0010, 0xC02A0001)",
        "> WM_RBUTTONUP(27, 0x0000, 0x0016000C)",
        "> WM_MBUTTONDOWN(27, 0x0010, 0x00060005)",
        "> WM_MBUTTONUP(27, 0x0000, 0x00060005)",
    };
    std::string want;
    for (const char* line : dispatched) want += std::string("  ") + line + "\n  < 0\n";
    EXPECT_EQ(harness::filter(r.trace, {"WM_KEYDOWN", "WM_KEYUP", "WM_CHAR", "WM_SYSKEYDOWN", "WM_SYSKEYUP",
                                        "WM_SYSCHAR", "WM_RBUTTONDOWN", "WM_RBUTTONUP", "WM_MBUTTONDOWN",
                                        "WM_MBUTTONUP", "WM_MOUSEMOVE"}),
              want);
}

// The wParams of the trace's dispatched messages of one kind, in order.
std::vector<unsigned> wparams(const std::string& trace, const char* message) {
    std::vector<unsigned> out;
    std::istringstream lines(harness::filter(trace, {message}));
    const std::string start = std::string("> ") + message + "(27, ";
    for (std::string line; std::getline(lines, line);)
        if (size_t at = line.find(start); at != std::string::npos)
            out.push_back(unsigned(std::stoul(line.substr(at + start.size()), nullptr, 16)));
    return out;
}

// Every key of the script, alone and with Shift: the characters that the
// US layout gives it, and none from the keys that type nothing; with
// Control and under Caps Lock; the keypad's and the function keys' codes
// in their runs.
TEST_F(OffscreenRun, EachKeyTypesWhatTheUsLayoutGivesItAloneAndShifted) {
    struct Row {
        std::vector<std::string> names;
        std::string plain, shifted;  // typed by the names in turn
    } rows[] = {
        {{"backspace", "tab", "return", "enter", "escape", "esc", "space"}, "\b\t\r\r\x1b\x1b ", "\b\t\r\r\x1b\x1b "},
        {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "0123456789", ")!@#$%^&*("},
        {{"a", "m", "z"}, "amz", "AMZ"},
        {{"numpad0", "numpad1", "numpad2", "numpad3", "numpad4", "numpad5", "numpad6", "numpad7", "numpad8",
          "numpad9", "multiply", "add", "subtract", "decimal", "divide"},
         "0123456789*+-./", "0123456789*+-./"},
        {{"semicolon", "equal", "comma", "minus", "period", "slash", "grave", "bracketleft", "backslash",
          "bracketright", "apostrophe"},
         ";=,-./`[\\]'", ":+<_>?~{|}\""},
        {{"shift", "control", "ctrl", "alt", "pageup", "pagedown", "end", "home", "left", "up", "right", "down",
          "insert", "delete", "numlock", "scrolllock", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11",
          "f12"},
         "", ""},
    };
    for (const Row& row : rows) {
        std::string script;
        for (const std::string& name : row.names) script += "key " + name + "\n";
        for (const std::string& name : row.names) script += "key shift+" + name + "\n";
        SCOPED_TRACE("the row of " + row.names[0]);
        harness::Run r = harness::run(script);
        EXPECT_EQ(r.exit_code, 7) << r.err;
        std::string typed;
        for (unsigned ch : wparams(r.trace, "WM_CHAR")) typed += char(ch);
        EXPECT_EQ(typed, row.plain + row.shifted);
    }
    // Control makes a letter, A to Z, its control code, and nothing else
    // types; Caps Lock shifts the letters alone, Shift then undoing it.
    struct {
        const char* script;
        std::string typed;
    } held[] = {
        {"key ctrl+a\nkey ctrl+m\nkey ctrl+z\nkey ctrl+1\nkey ctrl+space\nkey ctrl+return\nkey ctrl+shift+b\n",
         "\x01\x0d\x1a\x02"},
        {"key capslock\nkey a\nkey z\nkey 1\nkey semicolon\nkey shift+a\nkey shift+1\nkey capslock\nkey a\n",
         "AZ1;a!a"},
        {"key-down capslock\nkey-down capslock\nkey-up capslock\nkey a\n", "A"},  // held, it turns on once
    };
    for (const auto& h : held) {
        SCOPED_TRACE(h.script);
        std::string typed;
        for (unsigned ch : wparams(harness::run(h.script).trace, "WM_CHAR")) typed += char(ch);
        EXPECT_EQ(typed, h.typed);
    }
    // F10 is a system key (above): the other function keys.
    std::string script;
    std::vector<unsigned> codes;
    for (unsigned i = 0; i < 10; ++i) script += "key numpad" + std::to_string(i) + "\n", codes.push_back(0x60 + i);
    for (unsigned i = 1; i <= 12; ++i)
        if (i != 10) script += "key f" + std::to_string(i) + "\n", codes.push_back(0x70 + i - 1);
    EXPECT_EQ(wparams(harness::run(script).trace, "WM_KEYDOWN"), codes);
}

// On the trace page, each key is the cause of its message: its code, and
// the message with its wParam and lParam.
TEST_F(OffscreenRun, AKeyIsTheCauseOfItsMessagesOnTheTracePage) {
    std::string page = temp_dir() + "/keys.html";
    harness::Run r = harness::run("key shift+a\n", {"--trace-page=" + page});
    EXPECT_EQ(r.exit_code, 7) << r.err;
    std::ifstream f(page);
    std::stringstream text;
    text << f.rdbuf();
    for (const char* cause : {
             R"("kind":"key","hwnd":27,"v":[16],"msg":"WM_KEYDOWN","wParam":16,"lParam":2752513,)",
             R"("kind":"key","hwnd":27,"v":[65],"msg":"WM_KEYDOWN","wParam":65,"lParam":1966081,)",
             R"("kind":"key","hwnd":27,"v":[65],"msg":"WM_KEYUP","wParam":65,"lParam":-1071775743,)",
         })
        EXPECT_NE(text.str().find(cause), std::string::npos) << cause;
}

// Alt+F4 is the system menu's Close: DefWindowProc posts SC_CLOSE, whose
// default sends WM_CLOSE; the script's own close never comes.
TEST_F(OffscreenRun, AltF4ClosesTheWindowThroughSysCommand) {
    harness::Run r = harness::run("key alt+f4\nclipboard-empty\n");
    EXPECT_EQ(r.exit_code, 7) << r.err;
    EXPECT_EQ(harness::filter(r.trace, {"WM_SYSKEYDOWN", "WM_SYSCOMMAND", "WM_CLOSE", "WM_DESTROY"}),
              "  > WM_SYSKEYDOWN(27, 0x0012, 0x20380001)\n  < 0\n"
              "  > WM_SYSKEYDOWN(27, 0x0073, 0x203E0001)\n  < 0\n"
              "  > WM_SYSCOMMAND(27, 0xF060, 0x00000000)\n"
              "      > WM_CLOSE(27, 0, 0)\n"
              "          > WM_DESTROY(27, 0, 0)\n          < 0\n"
              "      < 0\n"
              "  < 0\n");
    EXPECT_NE(r.err.find(":2: warning: never ran"), std::string::npos) << r.err;
}

// Script lines with keys that are not keys are refused before the run.
TEST_F(OffscreenRun, AKeyTheScriptDoesNotKnowIsRefused) {
    for (const char* line : {"key alt+", "key frob", "key-down a+b", "key a+b+c+d+e", "right-down 1"}) {
        SCOPED_TRACE(line);
        harness::Run r = harness::run(std::string(line) + "\n");
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_FALSE(g_winmain_called);
    }
}

// Four keys at once is the most a line takes: all four go down in order
// and up in the reverse order (five are refused above).
TEST_F(OffscreenRun, FourKeysAtOnceArePressedAndLetGo) {
    harness::Run r = harness::run("key shift+control+a+b\nclipboard-empty\n");
    EXPECT_NE(r.exit_code, 2) << r.err;
    EXPECT_TRUE(g_winmain_called);
    EXPECT_EQ(harness::filter(r.trace, {"WM_KEYDOWN", "WM_KEYUP"}),
              "  > WM_KEYDOWN(27, 0x0010, 0x002A0001)\n  < 0\n"
              "  > WM_KEYDOWN(27, 0x0011, 0x001D0001)\n  < 0\n"
              "  > WM_KEYDOWN(27, 0x0041, 0x001E0001)\n  < 0\n"
              "  > WM_KEYDOWN(27, 0x0042, 0x00300001)\n  < 0\n"
              "  > WM_KEYUP(27, 0x0042, 0xC0300001)\n  < 0\n"
              "  > WM_KEYUP(27, 0x0041, 0xC01E0001)\n  < 0\n"
              "  > WM_KEYUP(27, 0x0011, 0xC01D0001)\n  < 0\n"
              "  > WM_KEYUP(27, 0x0010, 0xC02A0001)\n  < 0\n");
}

TEST_F(OffscreenRun, AnArgumentWithABlankOrAQuoteIsQuotedOnTheCommandLine) {
    struct {
        std::vector<std::string> args;
        std::string cmdline;
    } cases[] = {
        {{}, ""},
        {{"a", "b\\c", "--x=1"}, "a b\\c --x=1"},
        {{"text:hello world"}, "\"text:hello world\""},
        {{"tab\there"}, "\"tab\there\""},
        {{""}, "\"\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"q\""}, "\"q\\\"\""},
        {{"end\\ x\\"}, "\"end\\ x\\\\\""},
        {{"b\\\"c"}, "\"b\\\\\\\"c\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options = {"--"};
        options.insert(options.end(), c.args.begin(), c.args.end());
        harness::run("", options);
        EXPECT_EQ(g_cmdline, c.cmdline);
    }
}

struct Refused {
    const char* name;
    std::vector<std::string> options;  // DIR stands for the test's directory
    std::string script;
    std::string message;               // the start of the one line
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class OffscreenRefused : public OffscreenRun, public testing::WithParamInterface<Refused> {};

std::string with_dir(std::string s, const std::string& dir) {
    for (size_t at; (at = s.find("DIR")) != std::string::npos;) s.replace(at, 3, dir);
    return s;
}

TEST_P(OffscreenRefused, ExitsTwoWithOneLineAndNeverStartsTheProgram) {
    std::string dir = temp_dir();
    std::ofstream(dir + "/bad.txt") << "# fine\nclose\nat PeekMessage x: close\n";
    std::vector<std::string> options;
    for (const std::string& o : GetParam().options) options.push_back(with_dir(o, dir));
    harness::Run r = harness::run(with_dir(GetParam().script, dir), options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_FALSE(g_winmain_called);
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    std::string expected = with_dir(GetParam().message, dir);
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    // The screenshot check leaves nothing behind.
    EXPECT_FALSE(exists(dir + "/fine.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OffscreenRefused,
    testing::Values(
        Refused{"UnknownOption", {"--bogus"}, "", "unknown option '--bogus'"},
        Refused{"OptionWithoutValue", {"--script"}, "", "option --script needs a value"},
        Refused{"OptionGivenTwice", {"--screenshot=DIR/a.png", "--screenshot=DIR/b.png"}, "",
                "option --screenshot given twice"},
        Refused{"FlagWithValue", {"--help=yes"}, "", "option --help takes no value"},
        Refused{"FollowWithValue", {"--follow-clipboard=yes"}, "", "option --follow-clipboard takes no value"},
        Refused{"StrayArgument", {"stray"}, "", "unexpected argument 'stray'"},
        Refused{"BadPlatform", {"--platform=win"}, "", "bad platform 'win' (offscreen or x11)"},
        Refused{"DisplayDoesNotOpen", {"--platform=x11", "--display=:4095.7"}, "", "cannot open display ':4095.7': "},
        Refused{"ScriptMissing", {"--script=DIR/missing.txt"}, "", "DIR/missing.txt: cannot read the script: "},
        Refused{"ScriptIsADirectory", {"--script=DIR"}, "", "DIR: cannot read the script: "},
        Refused{"ScriptFileInvalid", {"--script=DIR/bad.txt"}, "", "DIR/bad.txt:3: bad call number 'x'"},
        Refused{"ScriptTextInvalid", {}, "close\nfrob\n", "<script>:2: unknown action 'frob'"},
        Refused{"TraceUnwritable", {"--screenshot=DIR/fine.png", "--trace=DIR/no/t.txt"}, "",
                "DIR/no/t.txt: cannot write the trace: "},
        Refused{"ScreenshotUnwritable", {"--screenshot=DIR/no/s.png"}, "", "DIR/no/s.png: cannot write the screenshot: "},
        Refused{"ScreenshotIsADirectory", {"--screenshot=DIR"}, "", "DIR: cannot write the screenshot: is a directory"},
        Refused{"TraceAndScreenshotOneFile", {"--trace=DIR/out", "--screenshot=DIR/../" + dir_name() + "/out"}, "",
                "DIR/../" + dir_name() + "/out: the same file as the trace (DIR/out)"},
        Refused{"ScriptScreenshotIsTheFinalOne", {"--screenshot=DIR/fine.png"}, "close\nscreenshot DIR/./fine.png\n",
                "<script>:2: screenshot DIR/./fine.png: the same file as the screenshot (DIR/fine.png)"},
        Refused{"ScriptScreenshotUnwritable", {"--screenshot=DIR/fine.png"}, "close\nscreenshot DIR/no/a.png\n",
                "<script>:2: cannot write the screenshot DIR/no/a.png: "}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(HarnessFilter, KeepsNamedLinesAndTheResultsThatCloseThem) {
    const std::string trace =
        "RegisterClass({0, RunTest}) = 49152\n"
        "CreateWindow(\"RunTest\", 0)\n"
        "  > WM_CREATE(1, 0, 0x00000000)\n"
        "    GetClientRect(1, ptr)\n"
        "    GetMessageCount(1)\n"
        "    = 5\n"
        "  < 0\n"
        "= 1\n"
        "UpdateWindow(1)\n"
        "  > WM_PAINT(1, 0, 0)\n"
        "    BeginPaint(1, ptr) = 9\n"
        "  < 0\n"
        "GetMessage(ptr, 0, 0, 0)\n"
        "  > WM_SYSCOMMAND(1, 0xF060, 0x00000000)\n"
        "  < 0\n"
        "= 0\n";
    struct Case {
        std::initializer_list<const char*> names;
        const char* kept;
    };
    const Case cases[] = {
        {{"CreateWindow", "GetClientRect"}, "CreateWindow(\"RunTest\", 0)\n    GetClientRect(1, ptr)\n= 1\n"},
        {{"WM_CREATE", "WM_PAINT"}, "  > WM_CREATE(1, 0, 0x00000000)\n  < 0\n  > WM_PAINT(1, 0, 0)\n  < 0\n"},
        {{"GetMessage"}, "GetMessage(ptr, 0, 0, 0)\n= 0\n"},
        {{"UpdateWindow", "BeginPaint"}, "UpdateWindow(1)\n    BeginPaint(1, ptr) = 9\n"},
        {{"WM_SYSCOMMAND"}, "  > WM_SYSCOMMAND(1, 0xF060, 0x00000000)\n  < 0\n"},
        {{"Paint"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(harness::filter(trace, c.names), c.kept);
}

}  // namespace
