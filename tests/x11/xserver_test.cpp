// The harness itself: servers of their own on distinct displays, clients
// that reach them, a server that is gone once stopped, and children that
// are killed at their deadline.
#include <gtest/gtest.h>
#include <signal.h>

#include "xserver.h"

namespace {

using xtest::milliseconds;

TEST(XServer, TwoServersOnDistinctDisplaysUntilStopped) {
    xtest::XServer a, b;
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_NE(a.display(), b.display());
    xtest::Output info = xtest::run({"xdpyinfo"}, a.display());
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("1280x1024 pixels"), std::string::npos) << info.out;

    // stopped: the process is gone (its display may be another test's by now)
    pid_t gone = a.pid();
    a.stop();
    EXPECT_FALSE(a.ok());
    EXPECT_NE(kill(gone, 0), 0);
    EXPECT_EQ(xtest::run({"xdpyinfo"}, b.display()).exit_code, 0);
}

TEST(Process, ChildGetsOnlyTheDisplayGivenAndIsKilledAtItsDeadline) {
    xtest::Output env = xtest::run({"sh", "-c", "echo \"[$DISPLAY]\"; echo err >&2; exit 7"}, ":99");
    EXPECT_EQ(env.exit_code, 7);
    EXPECT_EQ(env.out, "[:99]\n");
    EXPECT_EQ(env.err, "err\n");
    EXPECT_EQ(xtest::run({"sh", "-c", "echo \"[${DISPLAY-unset}]\""}, "").out, "[unset]\n");

    xtest::Output slow = xtest::run({"sleep", "30"}, "", milliseconds(100));
    EXPECT_TRUE(slow.timed_out);
    EXPECT_EQ(slow.exit_code, -1);
    EXPECT_EQ(slow.signal, SIGKILL);
}

}  // namespace
