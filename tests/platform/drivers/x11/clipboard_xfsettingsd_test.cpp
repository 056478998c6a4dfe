// xfsettingsd, Xfce's settings daemon, as the clipboard manager: it owns
// CLIPBOARD_MANAGER and answers SAVE_TARGETS, so that what a program of
// ours placed is still on the clipboard once the program has ended.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;
using namespace std::string_literals;

class Xfsettingsd : public ClipboardPeers {
protected:
    void SetUp() override {
        ClipboardPeers::SetUp();
        if (HasFatalFailure()) return;
        for (const char* tool : {"xfsettingsd", "dbus-run-session"})
            if (client({"sh", "-c", std::string("command -v ") + tool}).exit_code != 0)
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
        // A home of its own for its settings, and a session bus of its own
        // for the settings store it talks to.
        std::string home = dir + "/home";
        mkdir(home.c_str(), 0700);
        daemon = std::make_unique<xtest::Process>(
            std::vector<std::string>{"env", "-u", "SESSION_MANAGER", "-u", "DBUS_SESSION_BUS_ADDRESS", "HOME=" + home,
                                     "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
                                     "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home, "NO_AT_BRIDGE=1",
                                     "dbus-run-session", "--", "xfsettingsd", "--disable-wm-check",
                                     "--sm-client-disable"},
            x.display());
        xtest::Output owner = client({fixture("selection_owner"), "--timeout=20000", "CLIPBOARD_MANAGER"}, 25000);
        if (owner.exit_code != 0)
            GTEST_SKIP() << "xfsettingsd did not take CLIPBOARD_MANAGER"
                         << (daemon->running() ? "" : " (it ended)") << ": " << daemon->err_so_far();
    }

    std::unique_ptr<xtest::Process> daemon;
};

TEST_F(Xfsettingsd, KeepsWhatWePlacedOnceTheProgramHasEnded) {
    std::string window;
    auto placer = start_placer({"text:kept\\x20text", "name:text/html:<b>k</b>", "link:zorvic_link:srv|top!item",
                                pattern_item("big", 200000)},
                               &window);
    auto t0 = std::chrono::steady_clock::now();
    client({fixture("xfix"), "close", window});
    xtest::Output end = placer->wait(xtest::milliseconds(15000));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(end.exit_code, 0) << end.err;
    EXPECT_LT(took, 4.5) << "the manager's answer did not end the wait";

    // Our program is gone: the manager serves every format, the one that
    // goes by INCR too.
    struct {
        std::string target, bytes;
    } cases[] = {
        {"UTF8_STRING", "kept text"},
        {"text/html", "<b>k</b>"},
        {"zorvic_link", "srv\0top\0item\0\0"s},
        {"CF_DSPTEXT", "srv|top!item\0"s},
        {"big", pattern(200000)},
    };
    for (const auto& c : cases) {
        xtest::Output o = client({"xclip", "-o", "-selection", "clipboard", "-t", c.target});
        EXPECT_EQ(o.exit_code, 0) << c.target << ": " << o.err;
        EXPECT_TRUE(o.out == c.bytes) << c.target << ": " << testing::PrintToString(o.out.substr(0, 100));
    }
}

}  // namespace
