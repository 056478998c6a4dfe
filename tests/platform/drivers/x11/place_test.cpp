// tavik-place as a user runs it: items from the command line, files and
// standard input, read back from the X side; every bad item refused with
// one line, exit code 2, and the clipboard the user had left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clipboard_peers.h"

namespace {

using namespace cliptest;
using namespace std::string_literals;

// sh: file $0 of the text $1 and 2^27 - 1 LFs, which as CF_TEXT (CR LF,
// one NUL) take 256 MiB less one byte, and as many more as $1 has bytes.
const char kLines[] = "printf %s \"$1\" >\"$0\" && head -c 134217727 /dev/zero | tr '\\0' '\\n' >>\"$0\"";

int count_lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// The program run through sh, so that its standard input can be given.
std::vector<std::string> placed_with_input(const std::string& input, const std::vector<std::string>& items) {
    std::string cmd = "printf '%s' \"$1\" | exec \"$2\" --platform=x11 -- ";
    for (size_t i = 0; i < items.size(); ++i) cmd += "\"${" + std::to_string(i + 3) + "}\" ";
    std::vector<std::string> argv = {"sh", "-c", cmd, "sh", input, placer_exe()};
    argv.insert(argv.end(), items.begin(), items.end());
    return argv;
}

TEST_F(ClipboardPeers, PlaceTakesTextAndNamedFormatsFromItsCommandLineFilesAndStandardInput) {
    std::string text = dir + "/notes.txt", bytes = dir + "/page.bin";
    write_file(text, "gr\xc3\xbc\xc3\x9f \xe2\x82\xac\nzwei\n");  // UTF-8
    write_file(bytes, "\x01\x00\xff<p>"s);
    xtest::Process p(placed_with_input("from stdin", {"text-file:" + text, "name-file:application/x-bytes:" + bytes,
                                                      "name-file:text/x-in:-", "name:a\\x20b:two\\x20words\\n"}),
                     x.display());
    // CF_TEXT of 15 bytes (CR LF, NUL), named blocks of 6, 10 and 10.
    ASSERT_FALSE(window_named("tavik-place: 4 formats, 41 bytes").empty()) << p.err_so_far();
    struct {
        std::string target, bytes;
    } cases[] = {
        {"UTF8_STRING", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac\nzwei\n"},  // through Windows-1252 and back
        {"STRING", "gr\xfc\xdf ?\nzwei\n"},
        {"application/x-bytes", "\x01\x00\xff<p>"s},
        {"text/x-in", "from stdin"},
        {"a b", "two words\n"},
    };
    for (const auto& c : cases) {
        xtest::Output o = client({"xclip", "-o", "-selection", "clipboard", "-t", c.target});
        EXPECT_TRUE(o.out == c.bytes) << c.target << ": " << testing::PrintToString(o.out);
    }
    // The program sees Windows text: CR LF line ends.
    Tavik t = start_tavik();
    ASSERT_TRUE(t.listed(1)) << t.p->err_so_far();
    EXPECT_EQ(t.close_and_listings().at(0).at(0).data, "gr\xfc\xdf \x80\r\nzwei\r\n");
    ASSERT_EQ(client({fixture("xfix"), "close", window_named("tavik-place: .*")}).exit_code, 0);
    EXPECT_EQ(p.wait(xtest::milliseconds(10000)).exit_code, 0);
}

// One shell word is one item, whatever blanks, tabs, quotes and
// backslashes it holds.
TEST_F(ClipboardPeers, PlaceTakesEachArgumentAsOneItemWithItsBlanksAndQuotes) {
    xtest::Process p({placer_exe(), "--platform=x11", "--", "text:hello world", "name:x-q:say \"hi\"\\\\ \t\\x41\\\\",
                      "name:x-e:\"\""},
                     x.display());
    ASSERT_FALSE(window_named("tavik-place: 3 formats, .*").empty()) << p.err_so_far();
    struct {
        std::string target, bytes;
    } cases[] = {
        {"UTF8_STRING", "hello world"},
        {"x-q", "say \"hi\"\\ \tA\\"},
        {"x-e", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard", "-t", c.target}).out, c.bytes) << c.target;
    ASSERT_EQ(client({fixture("xfix"), "close", window_named("tavik-place: .*")}).exit_code, 0);
    EXPECT_EQ(p.wait(xtest::milliseconds(10000)).exit_code, 0);
}

// A link's text is CF_DSPTEXT, a predefined format: no registered name is
// it, not even one of the byte 0x81.
TEST_F(ClipboardPeers, PlaceTellsALinksTextFromANameOfTheByte0x81) {
    xtest::Process p({placer_exe(), "--platform=x11", "--", "link:L:a|b!c", "name:\\x81:data"}, x.display());
    ASSERT_FALSE(window_named("tavik-place: 3 formats, .*").empty()) << p.err_so_far();
    ASSERT_EQ(client({fixture("xfix"), "close", window_named("tavik-place: .*")}).exit_code, 0);
    EXPECT_EQ(p.wait(xtest::milliseconds(10000)).exit_code, 0);
}

// The longest format name and link text are placed; one byte more is
// refused (the table of refusals below).
TEST_F(ClipboardPeers, PlaceTakesTheLongestFormatNameAndLinkText) {
    const std::string name(255, 'n'), link = "s|t!" + std::string(94, 'i');
    xtest::Process p({placer_exe(), "--platform=x11", "--", "name:" + name + ":x", "link:l:" + link}, x.display());
    ASSERT_FALSE(window_named("tavik-place: 3 formats, .*").empty()) << p.err_so_far();
    EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard", "-t", name}).out, "x");
    EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard", "-t", "CF_DSPTEXT"}).out, link + '\0');
    ASSERT_EQ(client({fixture("xfix"), "close", window_named("tavik-place: .*")}).exit_code, 0);
    EXPECT_EQ(p.wait(xtest::milliseconds(10000)).exit_code, 0);
}

// A text cut inside a character (head -c) keeps the rest of its UTF-8; a
// user with Windows-1252 text says so, and nothing of it is decoded.
TEST_F(ClipboardPeers, PlaceTakesWhatIsNotUtf8AsWindows1252WithOneWarningOrNoneWhenAsked) {
    std::string ansi = dir + "/ansi.txt";
    write_file(ansi, "caf\xe9 \x80 \xc3\xa9");
    const std::string b34(34, 'b');
    struct Case {
        std::vector<std::string> items;
        std::string input, utf8, warning;  // what UTF8_STRING gives; what the warning names
    } cases[] = {
        {{"text-file:-"}, "caf\xc3\xa9 \xe2\x82\xac ok\xc3", "caf\xc3\xa9 \xe2\x82\xac ok\xc3\x83",
         "'text-file:-': bytes that are not UTF-8, the first at offset 12, are taken as Windows-1252"},
        {{"text:\xe2\x82\xac\x80\xe2\x82x"}, "", "\xe2\x82\xac\xe2\x82\xac\xc3\xa2\xe2\x80\x9ax",
         "'text:\xe2\x82\xac\x80\xe2\x82x': bytes that are not UTF-8, the first at offset 3,"},
        {{"text:\x80" + b34}, "", "\xe2\x82\xac" + b34,
         "'text:\x80" + b34 + "': bytes that are not UTF-8, the first at offset 0,"},  // the item named whole: 40 bytes
        {{"text:\x80" + b34 + "b"}, "", "\xe2\x82\xac" + b34 + "b",
         "'text:\x80" + b34 + "...': bytes that are not UTF-8"},  // 41: cut to 40
        {{"text-1252-file:" + ansi}, "", "caf\xc3\xa9 \xe2\x82\xac \xc3\x83\xc2\xa9", ""},
        {{"text-1252:\xe9\xc3\xa9"}, "", "\xc3\xa9\xc3\x83\xc2\xa9", ""},
        {{"text:caf\xc3\xa9"}, "", "caf\xc3\xa9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.at(0));
        xtest::Process p(placed_with_input(c.input, c.items), x.display());
        std::string window = window_named("tavik-place: 1 format, [0-9]+ bytes");
        xtest::Output o = client({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
        EXPECT_TRUE(o.out == c.utf8) << testing::PrintToString(o.out);
        ASSERT_EQ(client({fixture("xfix"), "close", window}).exit_code, 0);
        xtest::Output end = p.wait(xtest::milliseconds(10000));
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_EQ(count_lines(end.err), c.warning.empty() ? 0 : 1) << end.err;
        EXPECT_NE(end.err.find(c.warning), std::string::npos) << end.err;
    }
}

TEST_F(ClipboardPeers, PlaceRefusesEveryBadItemInOneLineAndPlacesNothing) {
    std::string nul = dir + "/nul.txt", big = dir + "/sparse.bin", empty = dir + "/empty.bin", lines = dir + "/lines.txt";
    write_file(nul, "a\0b"s);
    write_file(empty, "");
    ASSERT_EQ(client({"sh", "-c", "truncate -s 268435457 \"$0\"", big}).exit_code, 0);  // 256 MiB and a byte
    ASSERT_EQ(client({"sh", "-c", kLines, lines, "ab"}).exit_code, 0);                  // the same as CF_TEXT
    client({"sh", "-c", "printf before | xclip -i -selection clipboard"});
    struct Case {
        std::vector<std::string> items;
        std::string named;  // what the line must name
    } cases[] = {
        {{}, "nothing to place"},
        {{"paste"}, "'paste': not an item"},
        {{"text:a", "text:b"}, "CF_TEXT is given twice"},
        {{"name:Rich:x", "name:RICH:y"}, "RICH is given twice"},  // names are one without regard to case
        {{"text:ok", "text:bad\\q"}, "a bad escape"},
        {{"text:\\x4"}, "a bad escape"},
        {{"name::x"}, "a format name is 1 to 255 bytes"},
        {{"name:" + std::string(256, 'n') + ":x"}, "a format name is 1 to 255 bytes"},
        {{"name-file:x"}, "a format name and ':'"},
        {{"text:a\\x00b"}, "holds no NUL"},
        {{"text-file:" + nul}, "holds no NUL"},
        {{"text:\xc4\x85"}, "U+0105 has no Windows-1252 code"},
        {{"text-file:" + dir + "/missing"}, "cannot read " + dir + "/missing"},
        {{"name-file:big:" + big}, "larger than 256 MiB"},
        {{"text-file:" + lines}, "larger than 256 MiB"},
        {{"text-file:-", "name-file:x:-"}, "standard input is read once only"},
        {{"link:l:" + std::string(99, 'x')}, "at most 98 bytes"},
        {{"text:a", "name:foo:"}, "'name:foo:': an empty item"},
        {{"name-file:foo:" + empty}, "an empty item"},
        // What the user typed is shown, and no byte of it reaches the terminal raw.
        {{"x\x1b[2J\x81"}, "'x\\x1b[2J\\x81': not an item"},
        {{"name:\\x81:a", "name:\\x81:b"}, "the format \\x81 is given twice"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {placer_exe(), "--platform=x11", "--"};
        argv.insert(argv.end(), c.items.begin(), c.items.end());
        SCOPED_TRACE(c.named);
        xtest::Output o = client(argv);
        EXPECT_EQ(o.exit_code, 2);
        EXPECT_EQ(count_lines(o.err), 1) << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard"}).out, "before");
    }
}

TEST_F(ClipboardPeers, PlaceTakesItemsOfTheLargest256MiB) {
    std::string big = dir + "/exact.bin", lines = dir + "/lines.txt";
    ASSERT_EQ(client({"sh", "-c", "truncate -s 268435456 \"$0\"", big}).exit_code, 0);
    ASSERT_EQ(client({"sh", "-c", kLines, lines, "a"}).exit_code, 0);
    struct {
        std::string item, target;
        const char* bytes;  // what xclip reads of it
    } cases[] = {
        {"name-file:big:" + big, "big", "268435456\n"},
        {"text-file:" + lines, "STRING", "134217728\n"},  // LF again
    };
    for (const auto& c : cases) {
        std::string window;
        auto placer = start_placer({c.item}, &window);
        EXPECT_EQ(client({"xdotool", "getwindowname", window}).out, "tavik-place: 1 format, 268435456 bytes\n");
        xtest::Output size = client({"sh", "-c", "xclip -o -selection clipboard -t \"$0\" | wc -c", c.target}, 30000);
        EXPECT_EQ(size.out, c.bytes) << c.item << ": " << size.err;
    }
}

TEST_F(ClipboardPeers, PlaceHelpIsItsOwnUsageAndAHeldClipboardIsExitCodeOne) {
    xtest::Output help = client({placer_exe(), "--platform=x11", "--", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* w : {"text:TEXT", "text-file:FILE", "text-1252:TEXT", "text-1252-file:FILE", "name:NAME:DATA",
                          "name-file:NAME:FILE", "link:NAME"})
        EXPECT_NE(help.out.find(w), std::string::npos) << w;
    std::string script = dir + "/held.txt";
    write_file(script, "at start: clipboard-hold\n");
    xtest::Output held = client({placer_exe(), "--script=" + script, "--", "text:x"});
    EXPECT_EQ(held.exit_code, 1);
    EXPECT_NE(held.err.find("held open by another program: nothing placed"), std::string::npos) << held.err;
}

// With no display the clipboard is the offscreen run's alone: nothing that
// another program could read was placed, so the run is no success.
TEST_F(ClipboardPeers, PlaceWithNoDisplayPlacesNothingAndSaysSo) {
    // A display by a socket path in the test's own directory: no server is there.
    std::string gone = dir + "/no-server:0";
    client({"sh", "-c", "printf before | xclip -i -selection clipboard"});
    for (const std::vector<std::string>& env : {std::vector<std::string>{"env", "-u", "DISPLAY"},
                                                std::vector<std::string>{"env", "DISPLAY=" + gone}}) {
        SCOPED_TRACE(env.back());
        std::vector<std::string> argv = env;
        std::string trace = dir + "/shared.txt";
        argv.insert(argv.end(), {placer_exe(), "--trace=" + trace, "--", "text:x"});
        xtest::Output o = client(argv);
        EXPECT_EQ(o.exit_code, 1) << o.err;
        EXPECT_EQ(xtest::read_file(trace).rfind("PlatClipboardShared() = 0\n", 0), 0u) << xtest::read_file(trace);
        EXPECT_NE(o.err.find("no other program can read this desktop's clipboard"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("nothing placed"), std::string::npos) << o.err;
    }
    EXPECT_EQ(client({"xclip", "-o", "-selection", "clipboard"}).out, "before");
}

// The question is an operation of its own: a script's line can be timed at it.
TEST_F(ClipboardPeers, PlaceAsksWhetherTheClipboardIsSharedAsAnOperation) {
    std::string script = dir + "/at.script", trace = dir + "/at.txt";
    write_file(script, "at PlatClipboardShared 1: clipboard-empty\n");
    xtest::Output o = client({"env", "-u", "DISPLAY", placer_exe(), "--platform=offscreen", "--script=" + script,
                              "--trace=" + trace, "--", "text:x"});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(xtest::read_file(trace).rfind("PlatClipboardShared()\n  # script line 1: at PlatClipboardShared 1:", 0), 0u)
        << xtest::read_file(trace);
}

}  // namespace
