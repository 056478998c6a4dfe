// winmain_test.cpp: the framework's entry, on an empty table so that only
// the framework's own calls are seen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TABHAND.h"
#include "desktop.h"
#include "harness.h"
#include "trace.h"
#include "trace_util.h"

tMSGEntry MsgTbl[] = {
    {0, 0, 0, NULL, 0},
};

namespace {

using tracetest::count;
using tracetest::result_of;
using tracetest::subst;

// The calls the program made itself (the trace's unindented call lines), results included.
std::string top_level(const std::string& trace) {
    std::istringstream in(trace);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ' ') continue;
        if (line[0] == '=') {
            out.pop_back();
            out += " " + line + "\n";
        } else {
            out += line + "\n";
        }
    }
    return out;
}

// The first n lines of text.
std::string head(const std::string& text, int n) {
    size_t p = 0;
    while (n-- > 0 && p != std::string::npos) p = text.find('\n', p) + 1;
    return text.substr(0, p);
}

TEST(TavikWinMain, RegistersCreatesShowsPaintsAndLoopsUntilTheQuitMessage) {
    harness::Run r = harness::run("close\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string calls = top_level(r.trace);
    // the class record holds the icon, cursor and brush just obtained
    std::string record = subst(
        "{0x0000, MAINWNDPROC, 0, 0, $INST, $ICON, $CURSOR, $BRUSH, NULL, \"TavikClass\"}", "$INST",
        std::to_string(plat::program_instance()));
    record = subst(subst(subst(record, "$ICON", result_of(r.trace, "LoadIcon")), "$CURSOR",
                         result_of(r.trace, "LoadCursor")),
                   "$BRUSH", result_of(r.trace, "GetStockObject"));
    std::string w = result_of(r.trace, "CreateWindow");
    EXPECT_NE(w, "0");
    EXPECT_EQ(head(calls, 7),
              "LoadIcon(0, 32512) = " + result_of(r.trace, "LoadIcon") + "\n"
              "LoadCursor(0, 32512) = " + result_of(r.trace, "LoadCursor") + "\n"
              "GetStockObject(0) = " + result_of(r.trace, "GetStockObject") + "\n"
              "RegisterClass(" + record + ") = 49152\n"
              // CW_USEDEFAULT four times
              "CreateWindow(\"TavikClass\", \"Hello World!\", 0x00CF0000, -32768, -32768, -32768, -32768, 0, 0, " +
                  std::to_string(plat::program_instance()) + ", NULL) = " + w + "\n"
              "ShowWindow(" + w + ", 1) = 0\n"
              "UpdateWindow(" + w + ")\n")
        << calls;
    // then only the loop, to the quit message
    std::string rest = calls.substr(head(calls, 7).size());
    std::istringstream in(rest);
    std::string line, last;
    const char* loop[] = {"GetMessage(out, 0, 0, 0) = ", "TranslateMessage(", "DispatchMessage("};
    int i = 0;
    while (std::getline(in, line)) {
        EXPECT_EQ(line.rfind(loop[i % 3], 0), 0u) << line;
        last = line;
        ++i;
    }
    EXPECT_EQ(last, "GetMessage(out, 0, 0, 0) = 0");
    EXPECT_EQ(i % 3, 1);
    EXPECT_EQ(count(r.trace, "PostQuitMessage(0)"), 1);
}

// The names of the calls, one a line (the script's comment lines left out).
std::string names(const std::string& calls) {
    std::istringstream in(calls);
    std::string line, out;
    while (std::getline(in, line))
        if (line.empty() || line[0] != '#') out += line.substr(0, line.find('(')) + "\n";
    return out;
}

TEST(TavikWinMain, FailedRegistrationEndsWithZeroAndNoWindow) {
    harness::Run r = harness::run("at start: fail RegisterClass\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string calls = top_level(r.trace);
    EXPECT_EQ(names(calls), "LoadIcon\nLoadCursor\nGetStockObject\nRegisterClass\n") << calls;
    EXPECT_EQ(result_of(r.trace, "RegisterClass"), "0");
    EXPECT_EQ(plat::last_picture(), nullptr);
}

TEST(TavikWinMain, FailedCreationEndsWithZeroAndNoWindow) {
    harness::Run r = harness::run("at start: fail CreateWindow\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string calls = top_level(r.trace);
    EXPECT_EQ(names(calls), "LoadIcon\nLoadCursor\nGetStockObject\nRegisterClass\nCreateWindow\n") << calls;
    EXPECT_EQ(result_of(r.trace, "CreateWindow"), "0");
    EXPECT_EQ(plat::last_picture(), nullptr);
}

// A copy started while another runs: no registration, its own window of the
// first copy's class, and the quit message's code as the exit code.
TEST(TavikWinMain, ALaterCopyUsesTheRegisteredClass) {
    plat::desktop_init();
    WNDCLASS wc{};
    wc.lpfnWndProc = MAINWNDPROC;
    wc.hInstance = plat::program_instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "TavikClass";
    ASSERT_NE(RegisterClass(&wc), 0);
    std::string trace;
    plat::trace::set_output(nullptr, &trace);
    PostQuitMessage(7);  // taken before any paint: the loop ends at its first GetMessage
    char cmdline[] = "whatever is here";
    int16_t rc = WinMain(plat::program_instance(), plat::program_instance(), cmdline, SW_SHOWNORMAL);
    plat::trace::set_output(nullptr, nullptr);
    EXPECT_EQ(rc, 7);
    std::string calls = top_level(trace);
    EXPECT_EQ(calls.find("RegisterClass"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("LoadIcon"), std::string::npos) << calls;
    EXPECT_NE(calls.find("CreateWindow(\"TavikClass\", \"Hello World!\""), std::string::npos) << calls;
    EXPECT_NE(plat::main_window(), 0);
}

}  // namespace
