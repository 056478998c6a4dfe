// A script played in a real window: its lines reach the program through the
// core's input as offscreen, at the same calls, while the X server shows
// the run; its close is a close request; its clipboard lines, another
// program's use of the desktop's own clipboard, are refused before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "program.h"

namespace {

using xtest::milliseconds;

const char kDemo[] =
    "at PeekMessage 5000: invalidate\n"
    "at PeekMessage 9000: mouse-down 560 20\n"
    "at PeekMessage 9500: mouse-move 620 460\n";

std::string write_script(const std::string& name, const std::string& text) {
    std::string path = xtest::temp_dir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// A trace with what a display makes differ put aside: the times of the
// messages (a real clock: the fifth field of a MSG record, {hwnd, message,
// wParam, lParam, time, {x, y}}), the stopwatch's reading in the caption
// (wall time, natively too) and the instance (the display's copies give it).
std::string times_aside(const std::string& trace) {
    auto digits_before = [](const std::string& l, size_t p) {
        while (p > 0 && isdigit(static_cast<unsigned char>(l[p - 1]))) --p;
        return p;
    };
    std::string out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        // The spans of digits to put aside, in order: [from, to).
        std::vector<std::pair<size_t, size_t>> aside;
        const std::string reg = "RegisterClass({0x0000, MainWndProcS, 0, 0, ";
        if (line.rfind(reg, 0) == 0) aside.push_back({reg.size(), line.find_first_not_of("0123456789", reg.size())});
        for (size_t p = line.find(", {"); p != std::string::npos; p = line.find(", {", p + 1)) {
            size_t r = digits_before(line, p), open = line.rfind('{', r);
            if (r < p && open != std::string::npos && std::count(line.begin() + open, line.begin() + r, ',') == 4)
                aside.push_back({r, p});
        }
        // The stopwatch's reading in the caption: the drawing's wall time.
        const std::string watch = "vessik: ";
        for (size_t p = line.find(watch); p != std::string::npos; p = line.find(watch, p + 1)) {
            size_t r = p + watch.size(), e = line.find_first_not_of("0123456789.", r);
            if (e != r && e != std::string::npos && line.compare(e, 3, " s.") == 0) aside.push_back({r, e});
        }
        size_t null = line.rfind(", NULL)");
        if (line.rfind("CreateWindow(", 0) == 0 && null != std::string::npos) aside.push_back({digits_before(line, null), null});
        std::sort(aside.begin(), aside.end());
        size_t from = 0;
        for (auto [a, b] : aside) {
            out.append(line, from, a - from);
            out += "X";
            from = b;
        }
        out.append(line, from, std::string::npos);
        out += '\n';
    }
    return out;
}

TEST(ScriptOnX11, TheDemoGivesTheOffscreenTraceTimesAside) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string script = write_script("demo.script", kDemo), on_x = xtest::temp_dir() + "/x11.txt",
                off = xtest::temp_dir() + "/offscreen.txt";
    xtest::Output o = xtest::run({ORMEND2_EXE, "--platform=offscreen", "--script=" + script, "--trace=" + off}, "");
    ASSERT_EQ(o.exit_code, 0) << o.err;
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--script=" + script, "--trace=" + on_x});
    xtest::Output w = p.end(milliseconds(30000));
    EXPECT_EQ(w.exit_code, 0) << w.err;
    EXPECT_EQ(w.err, "");
    std::string offscreen = xtest::read_file(off), x11 = xtest::read_file(on_x);
    // The mouse's lines came from the script, inside the big paint.
    ASSERT_NE(offscreen.find("# script line 3: at PeekMessage 9500: mouse-move 620 460"), std::string::npos);
    EXPECT_NE(x11, offscreen);  // the times do differ
    std::string a = times_aside(x11), b = times_aside(offscreen);
    size_t at = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin();
    size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    EXPECT_TRUE(a == b) << "the traces differ beyond their times, first at:\n" << a.substr(line, 300) << "\nagainst:\n"
                        << b.substr(line, 300);
}

TEST(ScriptOnX11, TheWindowShowsWhatTheOffscreenScreenshotHolds) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    xtest::Picture expected = xtest::offscreen_picture(ORMEND2_EXE, kDemo);
    ASSERT_TRUE(expected.ok()) << expected.error;
    // A last line that waits for a call keeps the script, and the window, on.
    std::string script = write_script("held.script", std::string(kDemo) + "at GetMessage 1000000: close\n");
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--script=" + script});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_TRUE(p.wait_caption("s.")) << p.end().err;
    xtest::Picture shown = p.stable_pixels();
    EXPECT_EQ(xtest::compare(shown, expected), "");
    EXPECT_GT(xtest::count_not_white(shown), 10000);
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    xtest::Output o = p.end();
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.err.find("held.script:4: warning: never ran"), std::string::npos) << o.err;
}

TEST(ScriptOnX11, ItsCloseDuringAPacedDrawingIsACloseRequestAndEndsTheRunWithZero) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string script = write_script("close.script", "at PeekMessage 3000: close\n"),
                trace = xtest::temp_dir() + "/closed.txt";
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=30", "--script=" + script, "--trace=" + trace});
    xtest::Output o = p.end(milliseconds(30000));
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    std::string t = xtest::read_file(trace);
    // Asked at the nested level, the window is destroyed by the main loop
    // once the drawing has unwound, and nothing else destroys it.
    EXPECT_NE(t.find("        > WM_CLOSE("), std::string::npos);
    size_t destroy = t.find("\nDestroyWindow(");
    ASSERT_NE(destroy, std::string::npos);
    EXPECT_EQ(t.find("DestroyWindow("), destroy + 1);
    // The triangles before the 3000th poll, and none after it.
    size_t triangles = 0;
    for (size_t at = t.find("MoveTo("); at != std::string::npos; at = t.find("MoveTo(", at + 1)) ++triangles;
    EXPECT_EQ(triangles, 2999u);
}

TEST(ScriptOnX11, AClipboardLineIsRefusedBeforeTheRun) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    for (const char* line : {"clipboard-text hi", "clipboard-hold", "clipboard-add 7 \"x\"", "clipboard-empty"}) {
        std::string script = write_script("clip.script", std::string("invalidate\n") + line + "\n");
        xtest::Output o = xtest::run({TAVIK_EXE, "--platform=x11", "--script=" + script}, x.display());
        EXPECT_EQ(o.exit_code, 2) << line;
        std::string said = "tavik: " + script + ":2: " + std::string(line).substr(0, std::string(line).find(' '));
        EXPECT_EQ(o.err.substr(0, said.size()), said) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

}  // namespace
