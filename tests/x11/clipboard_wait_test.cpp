// What a program of ours goes on serving while one of its clipboard calls
// waits for another owner: an INCR transfer to a requestor that reads
// slowly is not held up by another owner that never answers.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;

TEST_F(ClipboardPeers, AnIncrTransferWeServeGoesOnWhileTheProgramWaitsForAnotherOwner) {
    const size_t kSize = 5000000;  // five chunks
    std::string window;
    auto placer = start_placer({"fill:big:" + std::to_string(kSize)}, &window);
    xtest::Process reader({fixture("clipboard_requestor"), "--mode=pause=1", "--timeout=20000", "big"}, x.display());
    ASSERT_TRUE(xtest::wait_until([&] { return reader.err_so_far().find("requestor paused") != std::string::npos; },
                                  xtest::milliseconds(10000)))
        << reader.err_so_far();

    // Another owner takes CLIPBOARD and answers nothing; our program, told
    // it lost the clipboard, is clicked into reading it.
    auto staller = start_owner({"--mode=silent", "UTF8_STRING=never"});
    ASSERT_FALSE(window_named("lost").empty());
    ASSERT_EQ(client({"xdotool", "mousemove", "--window", window, "20", "20", "click", "1"}).exit_code, 0);
    auto asked = [&] {
        auto r = owner_requests(*staller);
        return std::find(r.begin(), r.end(), "TARGETS") != r.end();
    };
    ASSERT_TRUE(xtest::wait_until(asked, xtest::milliseconds(10000))) << staller->err_so_far();

    // It waits for that answer now; the reader takes the rest meanwhile.
    kill(reader.pid(), SIGUSR1);
    xtest::Output got = reader.wait(xtest::milliseconds(10000));
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_TRUE(got.out == pattern(kSize)) << got.out.size() << " bytes";
    EXPECT_EQ(client({"xdotool", "getwindowname", window}).out, "reading\n") << "the wait ended before the transfer";
    // The wait ends at its bound, and the program goes on with no formats.
    EXPECT_FALSE(window_named("read 0").empty());
}

}  // namespace
