// CopyQ, a clipboard application, as the other program: it places a
// clipboard of several types that tavik lists, and it reads what we place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;

class CopyQ : public ClipboardPeers {
protected:
    void SetUp() override {
        ClipboardPeers::SetUp();
        if (HasFatalFailure()) return;
        // A home of its own: its configuration and its socket.
        home = dir + "/home";
        mkdir(home.c_str(), 0700);
        server = std::make_unique<xtest::Process>(with_env({"copyq"}), x.display());
        ASSERT_TRUE(xtest::wait_until([&] { return copyq({"eval", "1"}).exit_code == 0; }, xtest::milliseconds(20000)))
            << server->err_so_far();
    }
    void TearDown() override {
        if (server) copyq({"exit"});
    }

    std::vector<std::string> with_env(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"env", "HOME=" + home, "XDG_RUNTIME_DIR=" + home};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    xtest::Output copyq(const std::vector<std::string>& args) {
        std::vector<std::string> argv = with_env({"copyq"});
        argv.insert(argv.end(), args.begin(), args.end());
        return client(argv);
    }

    std::string home;
    std::unique_ptr<xtest::Process> server;
};

TEST_F(CopyQ, ItsClipboardOfSeveralTypesIsListedInItsOrder) {
    ASSERT_EQ(copyq({"copy", "text/plain", "plain from copyq", "text/html", "<b>rich</b>", "application/x-zorvic", "zz"})
                  .exit_code,
              0);
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    std::vector<Listing> listings = t.close_and_listings();
    ASSERT_EQ(listings.size(), 1u);
    std::vector<std::string> names, texts;
    for (const Line& l : listings[0]) {
        names.push_back(l.name);
        if (l.name.empty()) texts.push_back(l.data);
    }
    // CopyQ offers the types last given first, and a marker of its own.
    EXPECT_EQ(names, (std::vector<std::string>{"application/x-zorvic", "text/html", "", "application/x-copyq-owner"}));
    EXPECT_EQ(texts, std::vector<std::string>{"plain from copyq"});
    EXPECT_EQ(listings[0][1].data.substr(0, 11), "<b>rich</b>");
}

TEST_F(CopyQ, ReadsWhatWePlace) {
    std::string window;
    auto placer = start_placer({"text:caf\\xe9\\x20ours", "name:text/html:<i>ours</i>"}, &window);
    EXPECT_EQ(copyq({"clipboard"}).out, "caf\xc3\xa9 ours");
    EXPECT_EQ(copyq({"clipboard", "text/html"}).out, "<i>ours</i>");
}

}  // namespace
