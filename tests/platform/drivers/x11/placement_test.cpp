// Where windows placed by CW_USEDEFAULT open: with no window manager, a
// caption lower for each copy of the program on the display, as the
// offscreen desktop cascades one run's windows; under a window manager,
// where it puts them, with no position hint of ours.  The program is told
// the position the server reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "program.h"

namespace {

using xtest::milliseconds;

// The client area's top left in the last WM_MOVE of a trace, "x,y".
std::string last_move(const std::string& trace) {
    size_t at = trace.rfind("> WM_MOVE(27, 0, 0x");
    if (at == std::string::npos) return "none";
    unsigned long packed = std::stoul(trace.substr(at + 19, 8), nullptr, 16);
    return std::to_string(static_cast<int16_t>(packed & 0xFFFF)) + "," +
           std::to_string(static_cast<int16_t>(packed >> 16));
}

std::string at(const xtest::Geometry& g) { return std::to_string(g.x) + "," + std::to_string(g.y); }

struct Copy {
    std::unique_ptr<xtest::Program> p;
    std::string trace;
    xtest::Geometry g;
};

Copy start(const xtest::XServer& x, const std::string& exe, const std::string& name) {
    Copy c;
    c.trace = xtest::temp_dir() + "/" + name + ".txt";
    c.p = std::make_unique<xtest::Program>(x, exe, std::vector<std::string>{"--platform=x11", "--trace=" + c.trace});
    EXPECT_NE(c.p->window(), "") << c.p->no_window();
    // a close during ormend2's first drawing waits for a message that only
    // the pointer brings: closed once that drawing is done
    if (exe == ORMEND2_EXE) {
        EXPECT_TRUE(c.p->wait_caption(" s.")) << name;
    }
    c.g = c.p->geometry();
    return c;
}

// Closes the copy and checks that the program saw where its window was.
void close_and_check_move(Copy& c) {
    ASSERT_EQ(c.p->xfix({"close"}).exit_code, 0);
    EXPECT_EQ(c.p->end(milliseconds(10000)).exit_code, 0);
    EXPECT_EQ(last_move(xtest::read_file(c.trace)), at(c.g));
}

TEST(Placement, WithNoWindowManagerCopiesCascadeAndAClosedOnesStepIsTakenAgain) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    Copy a = start(x, ORMEND2_EXE, "a");
    Copy b = start(x, ORMEND2_EXE, "b");
    // the client area, a frame and a caption in from the window's corner
    EXPECT_EQ(at(a.g), "4,23");
    EXPECT_EQ(at(b.g), "28,47");
    close_and_check_move(a);
    Copy c = start(x, ORMEND2_EXE, "c");
    EXPECT_EQ(at(c.g), "4,23");
    Copy d = start(x, ORMEND2_EXE, "d");
    EXPECT_EQ(at(d.g), "52,71");
    for (Copy* copy : {&b, &c, &d}) close_and_check_move(*copy);
}

TEST(Placement, UnderAWindowManagerItPlacesTheCopiesAndTheProgramIsToldWhere) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    xtest::WindowManager wm(x);
    ASSERT_TRUE(wm.ok()) << wm.error();
    Copy a = start(x, ORMEND2_EXE, "a");
    Copy b = start(x, ORMEND2_EXE, "b");
    EXPECT_NE(at(a.g), at(b.g));
    for (Copy* copy : {&a, &b}) {
        std::string hints = copy->p->property("WM_NORMAL_HINTS");
        EXPECT_NE(hints.find("user specified size: 640 by 480"), std::string::npos) << hints;
        EXPECT_EQ(hints.find("specified location"), std::string::npos) << hints;
    }
    // a window the program placed itself keeps its position hint
    Copy t = start(x, TAVIK_EXE, "tavik");
    EXPECT_NE(t.p->property("WM_NORMAL_HINTS").find("user specified location: 14, 33"), std::string::npos)
        << t.p->property("WM_NORMAL_HINTS");
    for (Copy* copy : {&a, &b, &t}) close_and_check_move(*copy);
}

}  // namespace
