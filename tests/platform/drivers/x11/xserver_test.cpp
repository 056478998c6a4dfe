// The harness itself: servers of their own on distinct displays, clients
// that reach them, a server that is gone once stopped, one that ends at its
// start started again, and children that are killed at their deadline.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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

    // stopped: the process has ended and been reaped (its display, and on
    // a busy machine its pid, may be another's by now)
    pid_t gone = a.pid();
    a.stop();
    EXPECT_FALSE(a.ok());
    errno = 0;
    EXPECT_EQ(waitpid(gone, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(xtest::run({"xdpyinfo"}, b.display()).exit_code, 0);
}

// An "Xvfb" first in PATH that ends at its start, saying so in its log,
// the first `dies` times it is run, and is the real one afterwards.
class FlakyXvfb {
public:
    explicit FlakyXvfb(int dies) : dir_(xtest::temp_dir() + "/flaky" + std::to_string(++made_)) {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ + "/Xvfb") << "#!/bin/sh\n"
                                      << "echo x >>" << dir_ << "/runs\n"
                                      << "if [ $(wc -l <" << dir_ << "/runs) -le " << dies << " ]; then\n"
                                      << "  echo 'no screens for you' >&2; exit 3\n"
                                      << "fi\n"
                                      << "PATH=" << getenv("PATH") << " exec Xvfb \"$@\"\n";
        std::filesystem::permissions(dir_ + "/Xvfb", std::filesystem::perms::owner_all);
        path_ = getenv("PATH");
        setenv("PATH", (dir_ + ":" + path_).c_str(), 1);
    }
    ~FlakyXvfb() { setenv("PATH", path_.c_str(), 1); }
    size_t runs() const { return xtest::read_file(dir_ + "/runs").size() / 2; }

private:
    static inline int made_ = 0;
    std::string dir_, path_;
};

TEST(XServer, AServerEndingAtItsStartIsStartedOnceMoreAndToldWithItsLog) {
    {
        FlakyXvfb once(1);
        testing::internal::CaptureStderr();
        xtest::XServer x;
        std::string told = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(x.ok()) << x.error();
        EXPECT_EQ(once.runs(), 2u);
        EXPECT_NE(told.find("ended with exit code 3 before it named its display"), std::string::npos) << told;
        EXPECT_NE(told.find("no screens for you"), std::string::npos) << told;
        EXPECT_EQ(xtest::run({"xdpyinfo"}, x.display()).exit_code, 0);
    }
    FlakyXvfb always(2);
    testing::internal::CaptureStderr();
    xtest::XServer x;
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(x.ok());
    EXPECT_EQ(always.runs(), 2u);
    EXPECT_NE(x.error().find("ended with exit code 3 before it named its display; its log: no screens for you"),
              std::string::npos)
        << x.error();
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
