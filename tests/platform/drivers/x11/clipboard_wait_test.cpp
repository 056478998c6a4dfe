// What a program of ours goes on serving while it waits for another
// client: an INCR transfer to a requestor that reads slowly is not held
// up by a clipboard manager that never answers at the program's end; and
// what it keeps for later: an uncovering during its first wait.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;

TEST_F(ClipboardPeers, AnIncrTransferWeServeGoesOnWhileTheProgramWaitsForTheManagerAtItsEnd) {
    const size_t kSize = 5000000;  // five chunks
    xtest::Process manager({fixture("clipboard_manager"), "--mode=silent"}, x.display());
    ASSERT_TRUE(xtest::wait_until([&] { return manager.err_so_far().find("manager ready") != std::string::npos; },
                                  xtest::milliseconds(10000)));
    std::string window;
    auto placer = start_placer({pattern_item("big", kSize)}, &window);
    xtest::Process reader({fixture("clipboard_requestor"), "--mode=pause=1", "--timeout=20000", "big"}, x.display());
    ASSERT_TRUE(xtest::wait_until([&] { return reader.err_so_far().find("requestor paused") != std::string::npos; },
                                  xtest::milliseconds(10000)))
        << reader.err_so_far();

    // Closed, the program asks the manager to save the clipboard; the
    // manager says nothing, and the program waits for it.
    client({fixture("xfix"), "close", window});
    ASSERT_TRUE(xtest::wait_until([&] { return manager.out_so_far().find("save asked") != std::string::npos; },
                                  xtest::milliseconds(10000)))
        << manager.err_so_far();

    // The reader takes the rest meanwhile.
    kill(reader.pid(), SIGUSR1);
    xtest::Output got = reader.wait(xtest::milliseconds(10000));
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_TRUE(got.out == pattern(kSize)) << got.out.size() << " bytes";
    EXPECT_TRUE(placer->running()) << "the wait ended before the transfer";
    // The wait ends at its bound.
    EXPECT_EQ(placer->wait(xtest::milliseconds(10000)).exit_code, 0);
}

TEST_F(ClipboardPeers, AnUncoveringDuringTheFirstWaitIsRepaintedThoughItMergedWithTheMapsExposure) {
    // The first repaint waits 3 s for data that never comes; the exposure
    // of tavik's map comes during that wait and is kept, and so is the
    // uncovering, merged into it.
    auto owner = start_owner({"--timeout=60000", "--mode=silent-data", "text/html=y"});
    Tavik t = start_tavik();
    t.expose();
    ASSERT_FALSE(t.listed(1, xtest::milliseconds(0))) << "the uncovering came after the wait";
    EXPECT_TRUE(t.listed(2, xtest::milliseconds(10000))) << t.p->err_so_far().substr(0, 2000);
    // Merged, nothing was dropped: no word of dropped events.
    EXPECT_EQ(t.p->err_so_far().find("events came during one clipboard wait"), std::string::npos);
    EXPECT_EQ(t.close_and_listings().size(), 2u);
}

}  // namespace
