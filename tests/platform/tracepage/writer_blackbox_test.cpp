// The trace page from the built executables: refused starts (exit 2), a
// page lost at the end (exit 4, the old file kept, no temporary left), and a
// tavik run whose clipboard is hostile.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fresh_dir.h"
#include "page_read.h"

namespace {

using nlohmann::json;

using Result = pageread::Run;

std::string dir() {
    static std::string d = testdir::fresh("tracepage_bb_");
    return d;
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs exe with args in the test's directory; file_limit > 0 limits the size of every file it writes.
Result run(const char* exe, const std::vector<std::string>& args, rlim_t file_limit = 0) {
    return pageread::run_in(dir(), exe, args, file_limit);
}

using pageread::entries;

TEST(PageOptions, ARefusedPageStopsTheRunBeforeItStartsWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--trace-page=a.html", "--trace-page=b.html"}, "ormend2: option --trace-page given twice\n"},
        {{"--trace-page=-"}, "ormend2: option --trace-page needs a file name (- is not allowed)\n"},
        {{"--trace-page=same.txt", "--trace=same.txt"}, "ormend2: same.txt: the same file as the trace (same.txt)\n"},
        {{"--trace-page=no/such/dir/p.html"}, "ormend2: no/such/dir/p.html: cannot write the trace page: No such file or directory\n"},
        {{"--trace-page=p.html", "--trace-page-frames=paint,teapot"},
         "ormend2: bad trace page frames 'teapot' (a comma list of paint, caption, script; or none)\n"},
        {{"--trace-page-frames=paint"}, "ormend2: option --trace-page-frames needs --trace-page=FILE\n"},
        {{"--trace-page=p.html", "--trace-page-frames=none,paint"},
         "ormend2: bad trace page frames 'none,paint' (none stands alone)\n"},
    };
    for (const Case& c : cases) {
        Result r = run(ORMEND2_EXE, c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args[0];
        EXPECT_EQ(r.err, c.err);
    }
    // No page was left by a refused start, nor the trace beside it.
    for (const char* name : {"a.html", "b.html", "same.txt", "p.html"})
        EXPECT_NE(access((dir() + "/" + name).c_str(), F_OK), 0) << name;
}

TEST(PageOptions, ALostPageIsOneLineAndExitFourAndTheOldFileStays) {
    std::string out = dir() + "/lost";
    mkdir(out.c_str(), 0777);
    struct Case {
        std::vector<std::string> args;
        rlim_t file_limit;
        std::string err;
    };
    const Case cases[] = {
        {{"--trace-page=/dev/full"}, 0, "ormend2: /dev/full: cannot write the trace page: No space left on device\n"},
        {{"--trace-page=lost/kept.html"}, 65536, "ormend2: lost/kept.html: cannot write the trace page: File too large\n"},
    };
    for (const Case& c : cases) {
        write_file(out + "/kept.html", "the old page");
        Result r = run(ORMEND2_EXE, c.args, c.file_limit);
        EXPECT_EQ(r.exit_code, 4) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(pageread::slurp(out + "/kept.html"), "the old page");
    }
    EXPECT_EQ(entries(out), (std::vector<std::string>{"kept.html"}));
    // Written whole, the page replaces the old one and leaves nothing beside it.
    Result r = run(ORMEND2_EXE, {"--trace-page=lost/kept.html"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(pageread::run_data(pageread::slurp(out + "/kept.html"))["format"], 1);
    EXPECT_EQ(entries(out), (std::vector<std::string>{"kept.html"}));
}

TEST(HostilePage, ClipboardBytesAreTextInTheRunData) {
    std::string page = dir() + "/hostile.html";
    Result r = run(TAVIK_EXE, {"--script=" HOSTILE_SCRIPT, "--trace-page=" + page, "--trace=hostile.trace"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string html = pageread::slurp(page);
    std::string data = pageread::run_data_text(html);
    // Nothing in the data can end its element or start markup; no raw NUL.
    EXPECT_EQ(data.find_first_of(std::string("<>&\0", 4)), std::string::npos);
    json run = json::parse(data);  // throws on bytes that are not UTF-8
    EXPECT_EQ(run["program"]["name"], "tavik");
    EXPECT_EQ(run["program"]["module"], "TAVIK");
    std::vector<std::string> formats;
    for (const json& m : run["marks"])
        if (m["kind"] == "repaint") formats = m["formats"].get<std::vector<std::string>>();
    EXPECT_EQ(formats, (std::vector<std::string>{"1 CF_TEXT", "49152 </script><script>window.pwned=2</script>",
                                                 "49153 \xe2\x80\xa6&amp;\"q'\xef\xbf\xbd"}));
    // The clipboard's text is in the rows as the trace shows it, and the rows are the trace.
    std::vector<std::string> lines = pageread::expand(run["rows"]);
    EXPECT_EQ(lines, pageread::lines(pageread::slurp(dir() + "/hostile.trace")));
    bool shown = false;
    for (const std::string& l : lines) shown = shown || l.find("</script><img src=x onerror=window.pwned=1>") != std::string::npos;
    EXPECT_TRUE(shown);
    // The page's own script elements are the template's: the data opened none.
    size_t scripts = 0;
    for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) ++scripts;
    EXPECT_EQ(scripts, 2u);
}

}  // namespace
