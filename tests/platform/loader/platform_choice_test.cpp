// Which desktop a run gets: x11 where a display opens and no script is
// given, offscreen otherwise, with one line when nothing was asked of that
// run; and the starts that --platform=x11 or --display refuse with one
// line and exit code 2 (a script's clipboard line among them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "program.h"

namespace {

using xtest::milliseconds;

int count_lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

std::string script_file() {
    std::string path = xtest::temp_dir() + "/close.txt";
    std::ofstream(path) << "close\n";
    return path;
}

TEST(PlatformChoice, X11OrANamedDisplayRefusesADisplayThatDoesNotOpenOrParseAndAScriptsClipboardLine) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string trace = xtest::temp_dir() + "/refused.txt", script = xtest::temp_dir() + "/hold.txt";
    // Another program's use of the clipboard: the display's clipboard is not ours to play it on.
    std::ofstream(script) << "close\nclipboard-hold\n";
    struct Case {
        std::vector<std::string> args;
        std::string env_display;  // "" for none
        std::string named;        // what the line must name
    };
    const Case cases[] = {
        {{"--platform=x11", "--display=:9876"}, "", ":9876"},
        {{"--platform=x11"}, ":9876", ":9876"},
        {{"--platform=x11", "--display=nothing-like-a-display"}, x.display(), "nothing-like-a-display"},
        {{"--platform=x11", "--display=:1.2.x"}, "", ":1.2.x"},
        {{"--platform=x11"}, "", "no display"},
        {{"--platform=x11", "--script=" + script}, x.display(), "hold.txt:2: clipboard-hold"},
        {{"--platform=x11", "--display=" + x.display(), "--script=" + script}, "", "hold.txt:2: clipboard-hold"},
        // A display named on the command line is asked for, platform or not.
        {{"--display=:9876"}, "", ":9876"},
        {{"--display=:9876"}, x.display(), ":9876"},
        {{"--display=nothing-like-a-display"}, "", "nothing-like-a-display"},
    };
    for (const Case& c : cases) {
        for (const char* exe : {TAVIK_EXE, ORMEND2_EXE}) {
            std::vector<std::string> argv = {exe, "--trace=" + trace};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            xtest::Output o = xtest::run(argv, c.env_display);
            SCOPED_TRACE(argv.back() + " with DISPLAY=" + c.env_display);
            EXPECT_EQ(o.exit_code, 2);
            EXPECT_EQ(count_lines(o.err), 1) << o.err;
            EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
            // the program was not started
            EXPECT_EQ(xtest::read_file(trace).find("RegisterClass"), std::string::npos);
        }
    }
}

TEST(PlatformChoice, ADisplayThatOpensGivesAWindowThatWaitsForTheUser) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    for (bool in_env : {true, false}) {
        SCOPED_TRACE(in_env ? "DISPLAY" : "--display");
        std::vector<std::string> args;
        if (!in_env) args.push_back("--display=" + x.display());
        xtest::Program p(x, ORMEND2_EXE, args, in_env);
        ASSERT_NE(p.window(), "") << p.no_window();
        // the offscreen run would have asked itself to close by now
        EXPECT_TRUE(p.process().running());
        // A close in the first drawing is acted on only at the next message.
        ASSERT_TRUE(p.wait_caption(" s."));
        ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
        xtest::Output o = p.end();
        EXPECT_EQ(o.exit_code, 0);
        EXPECT_EQ(o.err, "");
    }
}

TEST(PlatformChoice, AnOffscreenRunThatNothingWasAskedOfSaysSoInOneLine) {
    std::string trace = xtest::temp_dir() + "/quiet.txt";
    struct Case {
        std::vector<std::string> args;
        std::string env_display;  // "" for none
        std::string said;         // what the one line must name, "" for silence
    };
    const Case cases[] = {
        {{}, "", "no display"},
        {{}, ":9876", ":9876"},
        {{"--pace=0"}, "", "no display"},  // how fast is not an output
        {{"--trace=" + trace}, "", ""},
        {{"--trace=" + trace}, ":9876", ""},
        {{"--platform=offscreen"}, "", ""},
        {{"--platform=offscreen"}, ":9876", ""},
    };
    for (const Case& c : cases) {
        for (const char* exe : {TAVIK_EXE, ORMEND2_EXE}) {
            std::vector<std::string> argv = {exe};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            SCOPED_TRACE(std::string(exe) + " " + (c.args.empty() ? "" : c.args[0]) + " with DISPLAY=" + c.env_display);
            xtest::Output o = xtest::run(argv, c.env_display, milliseconds(15000));
            EXPECT_EQ(o.exit_code, 0);
            if (c.said.empty()) {
                EXPECT_EQ(o.err, "");
                continue;
            }
            EXPECT_EQ(count_lines(o.err), 1) << o.err;
            for (const std::string& w : {c.said, std::string("offscreen"), std::string("--screenshot=FILE")})
                EXPECT_NE(o.err.find(w), std::string::npos) << w << " in " << o.err;
        }
    }
}

TEST(PlatformChoice, WithoutAnOpenDisplayOrWithAScriptTheRunIsOffscreenAndSaysNothing) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string shot = xtest::temp_dir() + "/offscreen.png", script = script_file();
    struct Case {
        std::vector<std::string> args;
        std::string env_display;
    };
    const Case cases[] = {
        {{}, ""},
        {{}, ":9876"},
        {{"--script=" + script}, x.display()},
    };
    for (const Case& c : cases) {
        std::remove(shot.c_str());
        std::vector<std::string> argv = {ORMEND2_EXE, "--screenshot=" + shot};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.back() + " with DISPLAY=" + c.env_display);
        xtest::Output o = xtest::run(argv, c.env_display, milliseconds(15000));
        EXPECT_EQ(o.exit_code, 0);
        EXPECT_EQ(o.err, "");
        xtest::Picture p = xtest::read_png(shot);
        ASSERT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.width, 640);
        EXPECT_GT(xtest::count_not_white(p), 1000);  // the figure
    }
}

}  // namespace
