// Parsing the offscreen script: every action's forms, the escapes, the `at`
// forms, and every kind of error with its file and line.
#include <gtest/gtest.h>

#include <string>

#include "script.h"

namespace {

using plat::offscreen::Action;
using plat::offscreen::Line;
using plat::offscreen::Script;
using plat::offscreen::When;

// Bytes as a readable string: printable ASCII as is, the rest as <HH>.
std::string bytes(const std::string& s) {
    std::string out;
    char buf[8];
    // The loop variable must be unsigned. Where plain char is signed, 0xE4 would arrive as -28,
    // print as FFFFFFE4 and be cut off by the eight-byte buffer.
    for (unsigned char c : s) {
        // '<' is escaped too, so that a literal "<0A>" in the text comes out as "<3C>0A>" and
        // cannot be mistaken for a newline byte.
        if (c >= 0x20 && c < 0x7F && c != '<') {
            out += static_cast<char>(c);
        } else {
            snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        }
    }
    return out;
}

// One parsed line in a canonical form: when, action, then its arguments.
// (Built with += only: GCC 12 warns falsely on "literal" + std::string.)
std::string describe(const Line& l) {
    std::string s;
    // A line without an `at` prefix has When::Wait and gets no prefix here, so a plain "close"
    // comes back as "close".
    if (l.when == When::Start) s = "start ";
    // The operation and its call number are joined by '#', and the number is printed in decimal:
    // "at  BeginPaint   0x2 :  invalidate" becomes "BeginPaint#2 invalidate".
    if (l.when == When::Call) {
        s += plat::op_name(l.op);
        s += '#';
        s += std::to_string(l.call);
        s += ' ';
    }
    s += plat::offscreen::action_name(l.action);
    // Only the first nargs entries are printed, which keeps the two forms of invalidate apart:
    // none for the bare word, four for "invalidate 1 -2 30 40".
    for (int i = 0; i < l.nargs; ++i) {
        s += ' ';
        s += std::to_string(l.args[i]);
    }
    switch (l.action) {
        // An empty format_name means the format was given as a number. The two cannot be confused,
        // because the parser refuses an empty name. The "name:" mark also keeps a format named "7"
        // distinct from format number 7.
        case Action::ClipboardAdd:
            s += l.format_name.empty() ? " " : " name:";
            s += l.format_name.empty() ? std::to_string(l.format) : bytes(l.format_name);
            [[fallthrough]];
        // Reached for clipboard-add as well, whose data is shown the same way. The brackets make
        // empty data and spaces at either end visible, as in "[ kept ]".
        case Action::ClipboardText:
            s += " [";
            s += bytes(l.data);
            s += ']';
            break;
        // The count is printed even when the script gives none, so "fail GlobalAlloc" yields "fail
        // GlobalAlloc 1" and the table checks the default.
        case Action::Fail:
            s += ' ';
            s += plat::op_name(l.fail_op);
            s += ' ';
            s += std::to_string(l.fail_count);
            break;
        // The file name travels in the line's data field. It is printed raw, so a path with
        // unprintable bytes would not be escaped here.
        case Action::Screenshot:
            s += " [";
            s += l.data;
            s += ']';
            break;
        // The other actions carry nothing beyond the numbers already printed.
        default:
            break;
    }
    return s;
}

// Returns "" when the parser refuses the text, with the reason left in *err; callers rely on that
// to tell refusal from success. Text that parses to any number of lines other than one gives
// "lines: N", so a row split in two by mistake shows up as a mismatch instead of passing on its
// first line.
std::string parse_one(const std::string& text, std::string* err) {
    Script s;
    if (!plat::offscreen::parse_script(text, "s.txt", &s, err)) return "";
    return s.lines.size() == 1 ? describe(s.lines[0]) : "lines: " + std::to_string(s.lines.size());
}

// The script text as the parser receives it, and the form describe() must give for it.
struct Good {
    const char* text;
    const char* parsed;
};

// Escapes are doubled so that the parser decodes them, not the compiler. The rows also pin down
// the order of steps: spaces at the ends are trimmed before escapes are decoded, so "\x20kept\x20"
// keeps its spaces. A '#' inside a word ("C#") or inside a quoted argument is text, while one
// after a space starts a comment. In clipboard-text a quote is an ordinary character and hides no
// comment. The byte-order mark is a separate literal because the 'c' of "close" would otherwise be
// read as another hex digit of \xBF.
const Good kGood[] = {
    {"close",                                  "close"},
    {"  close   # and a comment",              "close"},
    {"invalidate",                             "invalidate"},
    {"invalidate 1 -2 30 40",                  "invalidate 1 -2 30 40"},
    {"minimize",                               "minimize"},
    {"restore",                                "restore"},
    {"resize 320 0x20",                        "resize 320 32"},
    {"mouse-down 3 -4",                        "mouse-down 3 -4"},
    {"mouse-move\t0x10   5",                   "mouse-move 16 5"},
    {"mouse-up 32767 -32768",                  "mouse-up 32767 -32768"},
    {"clipboard-empty",                        "clipboard-empty"},
    {"clipboard-hold",                         "clipboard-hold"},
    {"clipboard-release",                      "clipboard-release"},
    {"clipboard-text Hello, world",            "clipboard-text [Hello, world]"},
    {"clipboard-text   two  spaces kept  ",    "clipboard-text [two  spaces kept]"},
    {"clipboard-text a\\x41\\xe4\\n\\\\b",     "clipboard-text [aA<E4><0A>\\b]"},
    {"clipboard-text C# stays # this goes",    "clipboard-text [C# stays]"},
    {"clipboard-text \"quotes\" are text",     "clipboard-text [\"quotes\" are text]"},
    {"clipboard-text a\"b # c",                "clipboard-text [a\"b]"},
    {"clipboard-text tab\\there \\\"q\\\"",      "clipboard-text [tab<09>here \"q\"]"},
    {"clipboard-text \\x20kept\\x20",            "clipboard-text [ kept ]"},
    {"clipboard-text",                         "clipboard-text []"},
    {"clipboard-add 7 \"ab\\\"c\\x00\"",       "clipboard-add 7 [ab\"c<00>]"},
    {"clipboard-add 0x81 hex:0aFF00",          "clipboard-add 129 [<0A><FF><00>]"},
    {"clipboard-add 65535 hex:",               "clipboard-add 65535 []"},
    {"clipboard-add 1 \"\"",                   "clipboard-add 1 []"},
    {"clipboard-add name:Link \"x # y\" # c",  "clipboard-add name:Link [x # y]"},
    {"clipboard-add name:\"Rich Text Format\" \"x\"", "clipboard-add name:Rich Text Format [x]"},
    {"clipboard-add name:\"a\\\"b\\tc # d\" hex:00", "clipboard-add name:a\"b<09>c # d [<00>]"},
    {"clipboard-add name:Rich\\x20Text \"x\"",  "clipboard-add name:Rich Text [x]"},
    {"clipboard-add name:a\"b \"x\" # c",       "clipboard-add name:a\"b [x]"},
    {"fail GlobalAlloc",                       "fail GlobalAlloc 1"},
    {"fail CreateWindow 2",                    "fail CreateWindow 2"},
    {"screenshot out/shot 1.png",              "screenshot [out/shot 1.png]"},
    {"screenshot \"path with space.png\" # c", "screenshot [path with space.png]"},
    {"\xEF\xBB\xBF" "close",                   "close"},  // a UTF-8 byte-order mark
    {"at PeekMessage 9223372036854775807: close", "PeekMessage#9223372036854775807 close"},
    {"at start: fail GlobalAlloc 3",           "start fail GlobalAlloc 3"},
    {"at PeekMessage 1000: close",             "PeekMessage#1000 close"},
    {"at PeekMessage 1:mouse-down 1 2",        "PeekMessage#1 mouse-down 1 2"},
    {"at  BeginPaint   0x2 :  invalidate",     "BeginPaint#2 invalidate"},
    {"at start: clipboard-add name:A \"b:c\"", "start clipboard-add name:A [b:c]"},
};

TEST(ScriptParse, EveryActionForm) {
    for (const Good& g : kGood) {
        std::string err;
        // The parser's message is printed with a mismatch, so a row that was refused shows why and
        // not just an empty string.
        EXPECT_EQ(parse_one(g.text, &err), g.parsed) << g.text << "\n" << err;
    }
}

TEST(ScriptParse, LinesKeepTheirNumbersAndOrder) {
    // Mixes CRLF and LF ends, a comment line, an empty line and one of blanks only, and ends
    // without a newline.
    const char* text =
        "# a script\r\n"
        "\n"
        "at start: clipboard-empty\r\n"
        "   \t\n"
        "mouse-down 1 2   # press\n"
        "at LineTo 3: mouse-up 1 2\n"
        "close";  // no newline at the end
    Script s;
    std::string err;
    ASSERT_TRUE(plat::offscreen::parse_script(text, "x", &s, &err)) << err;
    // Fatal, because the checks below index four lines.
    ASSERT_EQ(s.lines.size(), 4u);
    const int numbers[] = {3, 5, 6, 7};
    // The source kept for each line has lost its comment, its carriage return and the blanks
    // before the comment.
    const char* sources[] = {"at start: clipboard-empty", "mouse-down 1 2", "at LineTo 3: mouse-up 1 2", "close"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.lines[i].number, numbers[i]);
        EXPECT_EQ(s.lines[i].source, sources[i]);
    }
    EXPECT_EQ(s.lines[2].when, When::Call);
    EXPECT_EQ(s.lines[3].when, When::Wait);
}

// A script with nothing to do is accepted, not reported as an error.
TEST(ScriptParse, EmptyScriptHasNoLines) {
    Script s;
    std::string err;
    ASSERT_TRUE(plat::offscreen::parse_script("# nothing\n\n", "x", &s, &err));
    EXPECT_TRUE(s.lines.empty());
}

struct Bad {
    const char* text;
    const char* error;  // the whole message
};

const Bad kBad[] = {
    {"jump 1 2",                       "s.txt:1: unknown action 'jump'"},
    {"Close",                          "s.txt:1: unknown action 'Close' (did you mean close?)"},
    {"mouse-mvoe 1 2",                 "s.txt:1: unknown action 'mouse-mvoe' (did you mean mouse-move?)"},
    {"close now",                      "s.txt:1: wrong argument count (close)"},
    {"resize 10",                      "s.txt:1: wrong argument count (resize W H)"},
    {"invalidate 1 2 3",               "s.txt:1: wrong argument count (invalidate [X Y W H])"},
    {"mouse-down 1 2 3",               "s.txt:1: wrong argument count (mouse-down X Y)"},
    {"mouse-down x 2",                 "s.txt:1: bad number 'x'"},
    {"mouse-move 0x 2",                "s.txt:1: bad number '0x'"},
    {"mouse-up 1 2.5",                 "s.txt:1: bad number '2.5'"},
    {"resize -1 10",                   "s.txt:1: number out of range '-1' (0 to 32767)"},
    {"mouse-move 40000 0",             "s.txt:1: number out of range '40000' (-32768 to 32767)"},
    {"mouse-move 99999999999999999999 0", "s.txt:1: number out of range '99999999999999999999' (-32768 to 32767)"},
    {"clipboard-text a\\qb",           "s.txt:1: bad escape '\\q'"},
    {"clipboard-text a\\x4",           "s.txt:1: bad escape '\\x4'"},
    {"clipboard-text \\xZZ",           "s.txt:1: bad escape '\\xZZ'"},
    {"clipboard-text ends\\",          "s.txt:1: bad escape '\\' at the end"},
    {"clipboard-add 7 \"abc",          "s.txt:1: unterminated string"},
    {"clipboard-add 7 \"a\\\"",        "s.txt:1: unterminated string"},
    {"clipboard-add 7 \"a\" b",        "s.txt:1: text after the closing quote"},
    {"clipboard-add 7 \"a\\q\"",       "s.txt:1: bad escape '\\q'"},
    {"clipboard-add 7 hex:0A0",        "s.txt:1: odd number of hex digits"},
    {"clipboard-add 7 hex:0G",         "s.txt:1: bad hex digit 'G'"},
    {"clipboard-add 7 abc",            "s.txt:1: bad data (a \"string\" or hex:...)"},
    {"clipboard-add 0 \"a\"",          "s.txt:1: bad format '0' (a number 1 to 0xFFFF or name:NAME)"},
    {"clipboard-add 0x10000 \"a\"",    "s.txt:1: bad format '0x10000' (a number 1 to 0xFFFF or name:NAME)"},
    {"clipboard-add name: \"a\"",      "s.txt:1: empty format name"},
    {"clipboard-add name:\"\" \"a\"",    "s.txt:1: empty format name"},
    {"clipboard-add name:\"abc",        "s.txt:1: unterminated string"},
    {"clipboard-add name:\"a b\"c \"x\"", "s.txt:1: text after the closing quote"},
    {"screenshot \"a.png\" b",          "s.txt:1: text after the closing quote"},
    {"clipboard-add 7",                "s.txt:1: wrong argument count (clipboard-add FORMAT DATA)"},
    {"fail",                           "s.txt:1: wrong argument count (fail OPERATION [N])"},
    {"fail Frobnicate",                "s.txt:1: unknown operation 'Frobnicate'"},
    {"fail globalalloc",               "s.txt:1: unknown operation 'globalalloc' (did you mean GlobalAlloc?)"},
    {"at PeekMesage 3: close",         "s.txt:1: unknown operation 'PeekMesage' (did you mean PeekMessage?)"},
    {"fail GetMessage",                "s.txt:1: GetMessage cannot be made to fail"},
    {"fail GlobalAlloc 0",             "s.txt:1: number out of range '0' (1 to 4294967295)"},
    {"fail GlobalAlloc 1 2",           "s.txt:1: wrong argument count (fail OPERATION [N])"},
    {"screenshot",                     "s.txt:1: wrong argument count (screenshot FILE)"},
    {"at PeekMessage 10 close",        "s.txt:1: 'at' without ':' (at start: ACTION, or at OPERATION N: ACTION)"},
    {"at Bogus 3: close",              "s.txt:1: unknown operation 'Bogus'"},
    {"at PeekMessage 0: close",        "s.txt:1: bad call number '0' (1 to 9223372036854775807)"},
    {"at PeekMessage -1: close",       "s.txt:1: bad call number '-1' (1 to 9223372036854775807)"},
    {"at PeekMessage 9223372036854775808: close",
     "s.txt:1: bad call number '9223372036854775808' (1 to 9223372036854775807)"},
    {"at PeekMessage: close",          "s.txt:1: bad 'at' form (at start: ACTION, or at OPERATION N: ACTION)"},
    {"at begin: close",                "s.txt:1: bad 'at' form (at start: ACTION, or at OPERATION N: ACTION)"},
    {"at start:   # nothing",          "s.txt:1: no action after ':'"},
    {"at start: jump",                 "s.txt:1: unknown action 'jump'"},
    {"# one\n\nclose\n  frob",         "s.txt:4: unknown action 'frob'"},
    {"at start: close\nclose\nat start: close", "s.txt:3: 'at start:' after other lines (start lines come first)"},
    {"frob\nalso bad",                 "s.txt:1: unknown action 'frob'"},
};

TEST(ScriptParse, ErrorsNameFileLineAndReason) {
    for (const Bad& b : kBad) {
        Script s;
        std::string err;
        EXPECT_FALSE(plat::offscreen::parse_script(b.text, "s.txt", &s, &err)) << b.text;
        // The whole message is compared, so any change to the parser's wording, including the
        // usage hints in parentheses, needs the same change in the table.
        EXPECT_EQ(err, b.error) << b.text;
    }
}

// Returns the message of a script that must be refused. The check is not fatal, so an unexpected
// success still returns and the caller's comparison fails too. Only 60 bytes of the text are
// printed, since some callers pass megabytes.
std::string parse_error(const std::string& text) {
    Script s;
    std::string err;
    EXPECT_FALSE(plat::offscreen::parse_script(text, "s.txt", &s, &err)) << text.substr(0, 60);
    return err;
}

TEST(ScriptParse, MessagesShowOtherBytesEscapedAndCutLongWords) {
    // The length 9 is given because the text holds a NUL: without it the string would end after
    // "fr".
    EXPECT_EQ(parse_error(std::string("fr\0b\x1b[2J\xe4", 9)), "s.txt:1: unknown action 'fr\\x00b\\x1b[2J\\xe4'");
    // A word of 40 bytes is shown whole; a longer one, its first 40 and "...".
    struct {
        size_t bytes;
        std::string shown;
    } words[] = {{40, std::string(40, 'x')}, {41, std::string(40, 'x') + "..."}, {10 << 20, std::string(40, 'x') + "..."}};
    // The last word is 10 << 20 bytes, or 10 MiB, and its message must be as short as that for 41
    // bytes.
    for (const auto& w : words)
        EXPECT_EQ(parse_error("fail " + std::string(w.bytes, 'x')), "s.txt:1: unknown operation '" + w.shown + "'")
            << w.bytes;
}

TEST(ScriptParse, NamesAndScriptsPastTheLimitsAreRefused) {
    // 255 bytes is the longest name accepted; the two refusals below each add one byte.
    const std::string name(255, 'n');
    std::string err;
    EXPECT_NE(parse_one("clipboard-add name:" + name + " \"x\"", &err), "") << err;
    EXPECT_EQ(parse_error("clipboard-add name:" + name + "n \"x\""), "s.txt:1: format name of 256 bytes (at most 255)");
    // The limit counts decoded bytes: \x41 takes four characters in the script but adds one byte
    // to the name, giving 256.
    EXPECT_EQ(parse_error("clipboard-add name:\"" + name + "\\x41\" \"x\""),
              "s.txt:1: format name of 256 bytes (at most 255)");

    Script s;
    // Exactly 64 MiB (67108864 bytes) of newlines is accepted, and one more byte is refused. That
    // message carries no line number, as it concerns the script as a whole.
    EXPECT_TRUE(plat::offscreen::parse_script(std::string(64 << 20, '\n'), "s.txt", &s, &err)) << err;
    EXPECT_EQ(parse_error(std::string((64 << 20) + 1, '\n')), "s.txt: the script is larger than 64 MiB");
}

}  // namespace
