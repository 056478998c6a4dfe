// The compositor going away under a running program: weston killed takes
// XWayland with it, and the program sees its display go as after any
// display loss: told on standard error, a close request, its own end (or,
// where the server tells first of the window going with weston's frame, as
// a window destroyed by another client).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "compositor.h"
#include "program.h"

namespace {

using xtest::milliseconds;

struct Exe {
    const char* name;
    const char* path;
};
const Exe kPrograms[] = {{"tavik", TAVIK_EXE}, {"ormend2", ORMEND2_EXE}};

TEST(CompositorLoss, WestonKilledEndsBothProgramsAsADisplayLoss) {
    for (const Exe& exe : kPrograms) {
        SCOPED_TRACE(exe.name);
        wltest::Compositor w;
        ASSERT_TRUE(w.ok()) << w.error();
        std::string trace = xtest::temp_dir() + "/" + exe.name + ".txt";
        xtest::Program p(w.display(), exe.path, {"--platform=x11", "--trace=" + trace});
        ASSERT_NE(p.window(), "") << p.no_window();
        // not in the first drawing, whose close waits for a message that never comes
        if (exe.path == std::string(ORMEND2_EXE)) {
            ASSERT_TRUE(p.wait_caption(" s."));
        }
        w.kill(SIGKILL);
        xtest::Output o = p.end(milliseconds(10000));
        EXPECT_FALSE(o.timed_out);
        EXPECT_EQ(o.exit_code, 0);
        EXPECT_EQ(o.err.rfind(std::string(exe.name) + ": ", 0), 0u) << o.err;
        // weston's window manager goes with it, and with its frame our
        // window, so the server may tell of that destroy before the
        // connection breaks (a line each, if the program still looks at
        // the connection then): either way it ends by its own path
        std::string t = xtest::read_file(trace);
        const long lines = std::count(o.err.begin(), o.err.end(), '\n');
        if (o.err.find("another client destroyed the window") != std::string::npos) {
            EXPECT_NE(t.find("> WM_DESTROY("), std::string::npos) << o.err;
            EXPECT_TRUE(lines == 1 ||
                        (lines == 2 && o.err.find("the connection to the X server broke") != std::string::npos))
                << o.err;
        } else {
            EXPECT_EQ(lines, 1) << o.err;
            EXPECT_NE(o.err.find("the connection to the X server broke"), std::string::npos) << o.err;
            EXPECT_NE(t.find("> WM_CLOSE("), std::string::npos);
            EXPECT_NE(t.find("GetMessage(out, 0, 0, 0) = 0"), std::string::npos);
        }
    }
}

}  // namespace
