// ormend2_test.h: what the program tests read from a run of ormend2.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "TIMER.h"
#include "fake_clock.h"
#include "harness.h"
#include "windows.h"

void MyUp(HWND hWnd, WPARAM wParam, LPARAM lParam);

namespace o2 {

// Calls of CheckMessage so far, counted by check_count.cpp.  The drawing
// calls it first thing in every kolmio, so this is the number of kolmio
// calls, also of those that return at once while a stopped drawing unwinds.
extern int g_check_calls;

// The tests of one executable share the program's module variables and the
// test clock.  Each starts from a settled program: the shell's flags are
// static in ORMEND.cpp, so a run with nothing to do (one complete drawing)
// clears them; then the pen is up, and the stopwatches, the clock and the
// count of calls are as at load time.
class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        harness::run("");
        MyUp(0, 0, 0);
        std::fill(t1, t1 + 10, 0);
        std::fill(t2, t2 + 10, 0);
        fake_clock::set(fake_clock::kStart);
        g_check_calls = 0;
    }
};

// The text of a trace line after its indentation.
inline std::string_view unindent(std::string_view line) {
    size_t i = line.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string_view{} : line.substr(i);
}

// Calls the function f(line) for every line of the trace, without indentation.
template <class F>
void each_line(const std::string& trace, F f) {
    size_t at = 0;
    while (at < trace.size()) {
        size_t end = trace.find('\n', at);
        if (end == std::string::npos) end = trace.size();
        f(unindent(std::string_view(trace).substr(at, end - at)));
        at = end + 1;
    }
}

// The part of a trace from its first line that starts with `from`
// (unindented), or "".
inline std::string after(const std::string& trace, const std::string& from) {
    if (trace.starts_with(from)) return trace;
    size_t at = trace.find("\n" + from);
    return at == std::string::npos ? std::string() : trace.substr(at + 1);
}

// Number of calls of the operation op in the trace.
inline int count_calls(const std::string& trace, std::string_view op) {
    int n = 0;
    each_line(trace, [&](std::string_view l) {
        if (l.size() > op.size() && l.substr(0, op.size()) == op && l[op.size()] == '(') ++n;
    });
    return n;
}

// The texts given to SetWindowText, as the trace writes them (quoted).
inline std::vector<std::string> captions(const std::string& trace) {
    std::vector<std::string> v;
    each_line(trace, [&](std::string_view l) {
        if (!l.starts_with("SetWindowText(")) return;
        size_t a = l.find('"'), b = l.rfind('"');
        if (a != std::string_view::npos && b > a) v.emplace_back(l.substr(a, b - a + 1));
    });
    return v;
}

// One MoveTo ('M') or LineTo ('L') of the trace.
struct Pen {
    char op;
    int hdc, x, y;
    bool operator==(const Pen&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const Pen& p) {
    return o << (p.op == 'M' ? "MoveTo" : "LineTo") << "(" << p.hdc << ", " << p.x << ", " << p.y << ")";
}

// Every MoveTo and LineTo of the trace, in order.
inline std::vector<Pen> pen_calls(const std::string& trace) {
    std::vector<Pen> v;
    each_line(trace, [&](std::string_view l) {
        char op = l.starts_with("MoveTo(") ? 'M' : l.starts_with("LineTo(") ? 'L' : 0;
        if (!op) return;
        Pen p{op, 0, 0, 0};
        std::string s(l.substr(7));
        if (std::sscanf(s.c_str(), "%d, %d, %d", &p.hdc, &p.x, &p.y) == 3) v.push_back(p);
    });
    return v;
}

// Whether the calls are whole outlines: a MoveTo, then three LineTo on the
// same context ending where the MoveTo was.
inline bool whole_outlines(const std::vector<Pen>& v) {
    if (v.size() % 4) return false;
    for (size_t i = 0; i < v.size(); i += 4) {
        const Pen& m = v[i];
        if (m.op != 'M') return false;
        for (size_t j = 1; j < 4; ++j)
            if (v[i + j].op != 'L' || v[i + j].hdc != m.hdc) return false;
        if (v[i + 3].x != m.x || v[i + 3].y != m.y) return false;
    }
    return true;
}

}  // namespace o2
