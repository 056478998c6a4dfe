// clipboard_peers.cpp: starting the peers, and reading tavik's listings
// back from its trace: three TextOut lines a format, between an
// OpenClipboard and its CloseClipboard.
#include "clipboard_peers.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace cliptest {

namespace {

// The bytes of a C literal as the trace writes them.
std::string unquote(const std::string& lit) {
    // The quotes at both ends are skipped by starting at 1 and stopping one short of the last
    // character, so lit must still have them. Each escape is turned back into its one byte: the
    // literal "a\x41B" gives aAB.
    std::string out;
    for (size_t i = 1; i + 1 < lit.size(); ++i) {
        if (lit[i] != '\\') {
            out += lit[i];
            continue;
        }
        char c = lit[++i];
        if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'r') out += '\r';
        else if (c == 'x') {
            // An \x escape is read as exactly two hex digits, so a digit that follows is plain
            // text. After the jump of 2, i stands on the second digit and the loop's own ++i moves
            // past it.
            out += static_cast<char>(std::stoi(lit.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            // Covers the escaped quote and the escaped backslash, which stand for themselves.
            out += c;
        }
    }
    return out;
}

// The text literal of a TextOut line ("TextOut(hdc, x, y, "...", n)"), or "".
std::string text_out_literal(const std::string& line) {
    size_t at = line.find("TextOut(");
    if (at == std::string::npos) return "";
    size_t open = line.find('"', at);
    if (open == std::string::npos) return "";
    size_t end = open + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    // The quotes stay in the result, so a TextOut of an empty text gives a literal of two quotes
    // and can be told from a line with no TextOut, which gives "". A literal that the line does
    // not finish counts as none.
    return end < line.size() ? line.substr(open, end - open + 1) : "";
}

// Walks the trace once. Each OpenClipboard that succeeded starts a new listing, and the TextOut
// literals that follow are gathered in threes, each three making one Line of the newest listing.
std::vector<Listing> listings_of(const std::string& trace) {
    std::vector<Listing> out;
    std::istringstream in(trace);
    std::vector<std::string> texts;
    // An OpenClipboard whose result came on a line of its own, after the
    // lines that came in between (a warning).
    bool open_pending = false;
    for (std::string line; std::getline(in, line);) {
        std::string literal = text_out_literal(line);
        // On a blank line find_first_not_of gives npos; the min turns that into the line's length,
        // so body is empty and substr does not throw.
        std::string body = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
        bool opened = false;
        if (body.rfind("OpenClipboard(", 0) == 0) {
            // The result may stand on the call's own line ("OpenClipboard(5) = 1"). When the line
            // ends at the parenthesis, the result is still to come as "= 1" on a later line, and
            // open_pending remembers that.
            opened = body.find(") = 1") != std::string::npos;
            open_pending = body.back() == ')';
        } else if (open_pending && body.rfind("= ", 0) == 0) {
            opened = body == "= 1";
            open_pending = false;
        }
        if (opened) {
            out.emplace_back();
            // Texts left over from an unfinished three are dropped, or every later format would be
            // put together from the wrong lines.
            texts.clear();
        } else if (!literal.empty() && !out.empty()) {
            // Reached only once a listing exists, so what is drawn before the first successful
            // open is ignored.
            texts.push_back(unquote(literal));
            if (texts.size() == 3) {
                out.back().push_back({texts[0], texts[1], texts[2]});
                texts.clear();
            }
        }
    }
    return out;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup when it prints a Line in a failed
// expectation, so it has to stay in the namespace of Line. PrintToString quotes the texts and
// escapes unprintable bytes.
void PrintTo(const Line& l, std::ostream* os) {
    *os << testing::PrintToString(l.number) << "|" << testing::PrintToString(l.name) << "|"
        << testing::PrintToString(l.data);
}

std::string tavik_exe() { return TAVIK_EXE; }
std::string fixture(const std::string& name) { return std::string(FIXTURE_DIR) + "/" + name; }
std::string placer_exe() { return PLACER_EXE; }

// i * 7 alone would repeat every 256 bytes; i / 251 shifts the values as it goes, so a block that
// is lost or swapped shows. Byte 0 is 0x00 and byte 1 is 0x07, but byte 256 is (1792 + 1) & 0xFF =
// 0x01.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[3];
    // The bytes are taken as unsigned char because a negative char would be widened with its sign
    // and no longer fit two digits and the terminator in buf.
    for (unsigned char c : bytes) {
        snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

void write_file(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends and a
    // program started next can read all of it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// n counts the closes in the whole trace since the program's start, not since the last call, so a
// test that waits for another listing must pass a higher n.
bool Tavik::listed(int n, xtest::milliseconds timeout) {
    return xtest::wait_until([&] { return count_of(p->err_so_far(), "CloseClipboard() = 1") >= n; }, timeout);
}

void Tavik::expose() { xtest::run({fixture("xfix"), "expose", window, "0", "0", "592", "373"}, display); }

// The trace is parsed only after the program has ended, when all of its standard error is there. A
// wrong exit code fails the test but the listings are still returned.
std::vector<Listing> Tavik::close_and_listings() {
    xtest::run({fixture("xfix"), "close", window}, display);
    xtest::Output o = p->wait(xtest::milliseconds(15000));
    EXPECT_EQ(o.exit_code, 0) << o.err.substr(0, 2000);
    return listings_of(o.err);
}

void ClipboardPeers::SetUp() {
    ASSERT_TRUE(x.ok()) << x.error();
    dir = xtest::temp_dir();
}

// Returns once the owner has written "owner ready", so that what the caller starts next finds it
// ready. The expectation is not fatal: after 30 seconds without that line the process is returned
// all the same.
std::unique_ptr<xtest::Process> ClipboardPeers::start_owner(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {fixture("clipboard_owner")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto p = std::make_unique<xtest::Process>(argv, x.display());
    EXPECT_TRUE(xtest::wait_until([&] { return p->err_so_far().find("owner ready") != std::string::npos; },
                                  xtest::milliseconds(30000)))
        << p->err_so_far();
    return p;
}

std::string ClipboardPeers::window_named(const std::string& name) {
    // xdotool gives up with BadWindow when a window goes while it walks the
    // tree (a peer that a test has just ended): it is asked again.
    xtest::Output o;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // xdotool takes the name as a regular expression, here tied to the whole title. Callers
        // may pass a pattern, as start_placer does, and special characters in a plain title need
        // escaping.
        o = client({"xdotool", "search", "--sync", "--name", "^" + name + "$"});
        // Only the first id is used when several windows match; empty output gives an empty id and
        // another attempt.
        std::string id = o.out.substr(0, o.out.find('\n'));
        if (!id.empty()) return id;
    }
    ADD_FAILURE() << "no window named " << name << ": " << o.err;
    return "";
}

Tavik ClipboardPeers::start_tavik(const std::vector<std::string>& options) {
    // The trace has to be on: listed and close_and_listings read it back from the program's
    // standard error.
    std::vector<std::string> argv = {tavik_exe(), "--platform=x11", "--trace=-"};
    argv.insert(argv.end(), options.begin(), options.end());
    Tavik t;
    t.p = std::make_unique<xtest::Process>(argv, x.display());
    t.display = x.display();
    t.window = window_named("zorvic");
    return t;
}

std::unique_ptr<xtest::Process> ClipboardPeers::start_placer(const std::vector<std::string>& items,
                                                             std::string* window,
                                                             const std::vector<std::string>& options) {
    std::vector<std::string> argv = {placer_exe(), "--platform=x11"};
    argv.insert(argv.end(), options.begin(), options.end());
    // Options go before the "--" and items after it, so an item is kept apart from the options
    // whatever it begins with.
    argv.push_back("--");
    argv.insert(argv.end(), items.begin(), items.end());
    auto p = std::make_unique<xtest::Process>(argv, x.display());
    *window = window_named("tavik-place: [0-9]+ formats?, [0-9]+ bytes?");
    return p;
}

std::unique_ptr<xtest::Process> ClipboardPeers::start_xterm(const std::string& title,
                                                            const std::vector<std::string>& resources,
                                                            const std::string& command, std::string* window) {
    std::vector<std::string> argv = {"env", "LC_ALL=C.UTF-8", "xterm", "-title", title};
    for (const std::string& r : resources) argv.insert(argv.end(), {"-xrm", r});
    // This has to come last, since xterm takes everything after -e as the command to run.
    argv.insert(argv.end(), {"-e", "sh", "-c", command});
    auto p = std::make_unique<xtest::Process>(argv, x.display());
    *window = window_named(title);
    return p;
}

// Writes n pattern bytes to a file named after the item and returns the argument for start_placer.
// For "A" and 3 the file A.bin holds 00 07 0E and the item is "name-file:A:" followed by its path.
// A second call with the same name overwrites the file.
std::string ClipboardPeers::pattern_item(const std::string& name, size_t n) {
    std::string path = dir + "/" + name + ".bin";
    write_file(path, pattern(n));
    return "name-file:" + name + ":" + path;
}

xtest::Output ClipboardPeers::client(const std::vector<std::string>& argv, int timeout_ms) {
    return xtest::run(argv, x.display(), xtest::milliseconds(timeout_ms));
}

// Gives the requests written up to this moment, in order, with the 8 characters of "request " cut
// off. A request still on its way is not in it, so a test may have to wait first.
std::vector<std::string> owner_requests(xtest::Process& owner) {
    std::vector<std::string> out;
    std::istringstream in(owner.err_so_far());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("request ", 0) == 0) out.push_back(line.substr(8));
    return out;
}

}  // namespace cliptest
