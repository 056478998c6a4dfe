// The trace page's writer in-process: its text helpers, folding on small
// fixtures, a hostile caption through the real trace, and ormend2's demo
// run (folded rows against the text trace, the timeline, the pictures), and
// a run of ten drawings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "desktop.h"
#include "fold.h"
#include "harness.h"
#include "page_read.h"
#include "page_writer.h"
#include "escape.h"
#include "trace.h"

namespace {

using nlohmann::json;
using plat::tracepage::Folder;

std::string temp_path(const std::string& name) {
    // The process id keeps test programs running at the same time off each other's files.
    return testing::TempDir() + "tracepage_" + std::to_string(getpid()) + "_" + name;
}

TEST(Text, JsonStringsCannotEndTheScriptElementAndStayValid) {
    struct Case {
        std::string in, out;
    };
    // Besides quotes and control bytes, the characters <, > and & are escaped, and so are U+2028
    // and U+2029; U+2026 beside them stays as it is.
    const Case cases[] = {
        {"</script>", R"("\u003c/script\u003e")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {std::string("x\0y", 3), R"("x\u0000y")"},
        {"\x01\x1f\x7f\n", R"("\u0001\u001f\u007f\n")"},
        {"&amp;", R"("\u0026amp;")"},
        {"\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xa6", "\"\\u2028|\\u2029|\xe2\x80\xa6\""},
    };
    for (const Case& c : cases) {
        std::string s;
        plat::tracepage::json_string(s, c.in);
        EXPECT_EQ(s, c.out);
        // The exact spelling is checked above; this shows that the escapes still mean the same
        // text to a JSON parser.
        EXPECT_EQ(json::parse(s).get<std::string>(), c.in);
    }
}

TEST(Text, Windows1252AndTheTracesLiteralsDecode) {
    using plat::tracepage::cp1252_to_utf8;
    EXPECT_EQ(cp1252_to_utf8("Piirret\xe4\xe4n \x80 \x85"), "Piirret\xc3\xa4\xc3\xa4n \xe2\x82\xac \xe2\x80\xa6");
    // The five bytes the code page leaves undefined.
    EXPECT_EQ(cp1252_to_utf8("\x81\x8d\x8f\x90\x9d"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    size_t used = 0;
    // The literal ends at its closing quote, 18 characters in, and the ", 3)" after it is not
    // read. The expected string is split before the b, which would otherwise be taken as a digit
    // of \xff, and has a length because of its NUL.
    EXPECT_EQ(plat::tracepage::literal_bytes(R"("a\"\\\x00\xffb\n", 3)", &used), std::string("a\"\\\0\xff" "b\n", 7));
    EXPECT_EQ(used, 18u);
}

// The rows of a folder fed these lines (depth, text).
json fold(const std::vector<std::pair<int, std::string>>& lines) {
    // The folder writes rows separated by commas, without the brackets of an array; those are
    // added for the parse.
    std::string rows;
    Folder folder(&rows);
    uint32_t seq = 0;
    for (const auto& [d, text] : lines) {
        ++seq;
        folder.add(seq, d, text, seq / 10);
    }
    // Must come before rows is read, as the folder may still hold lines of a run that has not
    // ended.
    folder.finish();
    return json::parse("[" + rows + "]");
}

// What expand() must give back for the same lines: two spaces for each depth.
std::vector<std::string> indented(const std::vector<std::pair<int, std::string>>& lines) {
    std::vector<std::string> out;
    for (const auto& [d, text] : lines) out.push_back(std::string(2 * d, ' ') + text);
    return out;
}

std::vector<std::pair<int, std::string>> triangles(int n, int hdc) {
    std::vector<std::pair<int, std::string>> out;
    for (int i = 0; i < n; ++i) {
        // For i = 1 the point is 299, 398 and the old one {1, -398}: numbers that change with each
        // repetition, beside a device context that does not.
        std::string h = std::to_string(hdc), x = std::to_string(300 - i), y = std::to_string(400 - 2 * i);
        out.push_back({2, "PeekMessage(out, 0, 0, 0, 0x0001) = 0"});
        out.push_back({2, "MoveTo(" + h + ", " + x + ", " + y + ") = {" + std::to_string(i) + ", -" + y + "}"});
        // The x values are 0, i and 2i, so the first is constant, the second repeats a number of
        // MoveTo, and the third is new.
        for (int k = 0; k < 3; ++k) out.push_back({2, "LineTo(" + h + ", " + std::to_string(i * k) + ", " + y + ") = 1"});
    }
    return out;
}

// Joins line lists in the order given, so that a case can put plain lines around a run.
template <class... V>
std::vector<std::pair<int, std::string>> cat(const V&... v) {
    std::vector<std::pair<int, std::string>> out;
    (out.insert(out.end(), v.begin(), v.end()), ...);
    return out;
}

TEST(Fold, FixturesFoldAsTheyShouldAndExpandBackExactly) {
    using Lines = std::vector<std::pair<int, std::string>>;
    struct Case {
        const char* what;
        // What the folder is fed, as depth and text.
        Lines lines;
        // Each row: 0 for a plain one, else a folded one's count, with its unit size.
        std::vector<std::pair<int, int>> rows;
        std::string first_template;  // the first folded row's first template line, "" for no check
    };
    Lines head = {{1, "GetDC(27) = 30"}}, tail = {{1, "ReleaseDC(27, 30) = 1"}};
    // Three repetitions of a unit of n lines, each of its own shape.
    auto unit_of = [](int n) {
        // Every line of a unit has its own name, Fa, Fb and so on, so no shorter unit can be found
        // inside it. For n = 17 that makes 51 lines, which must all stay plain.
        Lines out;
        for (int rep = 1; rep <= 3; ++rep)
            for (int k = 0; k < n; ++k) out.push_back({0, std::string("F") + char('a' + k) + "(" + std::to_string(rep) + ")"});
        return out;
    };
    Lines more = triangles(31, 30), started(more.end() - 5, more.end() - 3);  // a 31st triangle's first two lines
    // The expected rows cover the input in order: ten triangles between GetDC and ReleaseDC give a
    // plain row, one folded row of ten times five lines, and a plain row. Where a run breaks off
    // inside a repetition, the lines of the unfinished one come back as plain rows, as A(4) does
    // before C.
    const Case cases[] = {
        {"the triangle, not its three LineTos, is the unit", cat(head, triangles(10, 30), tail),
         {{0, 0}, {10, 5}, {0, 0}}, "PeekMessage(out, 0, 0, 0, 0x0001) = 0"},
        {"numbers the same in every repetition stay in the text; braces doubled", triangles(4, 30),
         {{4, 5}}, ""},
        {"a unit of 16 lines folds", unit_of(16), {{3, 16}}, "Fa({0})"},
        {"a unit of 17 stays plain", unit_of(17), std::vector<std::pair<int, int>>(51, {0, 0}), ""},
        {"fewer than three repetitions stay plain", {{0, "A(1)"}, {0, "B(1)"}, {0, "A(2)"}, {0, "B(2)"}},
         std::vector<std::pair<int, int>>(4, {0, 0}), ""},
        {"quoted text, hex values and leading zeros are shape, not holes",
         {{0, "SetWindowText(27, \"t 1\")"}, {0, "SetWindowText(27, \"t 2\")"}, {0, "SetWindowText(27, \"t 3\")"},
          {0, "Hex(0x0001)"}, {0, "Hex(0x0002)"}, {0, "Hex(0x0003)"},
          {0, "Pad(07)"}, {0, "Pad(08)"}, {0, "Pad(09)"}},
         std::vector<std::pair<int, int>>(9, {0, 0}), ""},
        {"negative numbers are holes", {{0, "F(-5)"}, {0, "F(-6)"}, {0, "F(7)"}}, {{3, 1}}, "F({0})"},
        {"a nested unit keeps its relative depth",
         {{1, "> WM_X(27, 1, 0)"}, {2, "DefWindowProc(27, WM_X, 1, 0) = 0"}, {1, "< 0"},
          {1, "> WM_X(27, 2, 0)"}, {2, "DefWindowProc(27, WM_X, 2, 0) = 0"}, {1, "< 0"},
          {1, "> WM_X(27, 3, 0)"}, {2, "DefWindowProc(27, WM_X, 3, 0) = 0"}, {1, "< 0"}},
         {{3, 3}}, "> WM_X(27, {0}, 0)"},
        {"a long run broken inside a repetition gives the lines it took back",
         cat(triangles(30, 30), started, tail),
         {{30, 5}, {0, 0}, {0, 0}, {0, 0}}, "PeekMessage(out, 0, 0, 0, 0x0001) = 0"},
        {"a run broken inside a repetition gives its lines back",
         {{0, "A(1)"}, {0, "B(1)"}, {0, "A(2)"}, {0, "B(2)"}, {0, "A(3)"}, {0, "B(3)"}, {0, "A(4)"}, {0, "C"}},
         {{3, 2}, {0, 0}, {0, 0}}, "A({0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json rows = fold(c.lines);
        // Checked for each case before the shape of the rows: however the lines are folded, none
        // may be lost or changed.
        EXPECT_EQ(pageread::expand(rows), indented(c.lines));
        // The loop below indexes both lists together, so their sizes must agree first.
        ASSERT_EQ(rows.size(), c.rows.size()) << rows.dump();
        bool checked = false;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (c.rows[i].first == 0) {
                EXPECT_TRUE(rows[i].is_array()) << rows[i].dump();
                continue;
            }
            ASSERT_TRUE(rows[i].is_object()) << rows[i].dump();
            EXPECT_EQ(rows[i]["n"], c.rows[i].first);
            EXPECT_EQ(rows[i]["unit"].size(), static_cast<size_t>(c.rows[i].second));
            // Only the first folded row of a case is compared with the template.
            if (!checked && !c.first_template.empty()) {
                EXPECT_EQ(rows[i]["unit"][0], c.first_template);
            }
            checked = true;
        }
    }
    // The constant device context stays literal; the varying numbers are holes.
    json tri = fold(triangles(4, 30))[0];
    // The holes are x, y, i and minus y, numbered as they first appear. The outer doubled braces
    // are the literal ones around the old point; -398 is not 398, so it needs a hole of its own.
    EXPECT_EQ(tri["unit"][1], "MoveTo(30, {0}, {1}) = {{{2}, {3}}}");
    // A number equal to an earlier one in every repetition shares its hole.
    EXPECT_EQ(tri["unit"][2], "LineTo(30, 0, {1}) = 1");
    // The x of this line equals i in each repetition and reuses {2}; the next line's 2i matches
    // nothing before it and gets {4}.
    EXPECT_EQ(tri["unit"][3], "LineTo(30, {2}, {1}) = 1");
    EXPECT_EQ(tri["unit"][4], "LineTo(30, {4}, {1}) = 1");
    // Five values for each repetition; for the second triangle they are 299, 398, 1, -398 and 2.
    EXPECT_EQ(tri["w"], 5);
}

// A page written by the writer attached to the real trace, for events a test makes.
TEST(Page, HostileCaptionsAndScriptLinesAreEscapedAndDecoded) {
    plat::desktop_init();
    std::string path = temp_path("hostile.html"), trace, err;
    plat::tracepage::PageConfig config;
    config.path = path;
    config.program = "t\x85</script>";
    config.frames = 0;
    // The NUL is appended as a character, since a string literal would end at it.
    config.script = {{7, std::string("at start: clipboard-text </script>") + '\0' + "\xff"}};
    plat::tracepage::PageWriter page;
    ASSERT_TRUE(page.open(config, &err)) << err;
    // The text trace goes to a string while the page listens to the same events, so the two can be
    // compared at the end.
    plat::trace::set_output(nullptr, &trace);
    plat::trace::attach(&page);
    const char caption[] = "</script><img src=x onerror=alert(1)>\"\x00\x85\xff";
    // The length is passed along because the caption has a NUL inside it; the 1 taken off is only
    // the array's closing NUL.
    plat::trace::call(plat::Op::SetWindowText, HWND{27}, plat::trace::TextN{caption, sizeof caption - 1});
    plat::trace::result<BOOL>(1);
    plat::trace::comment("script line 7: \\x00 </script>");
    // The page and the string are locals, so the trace must let go of both before they are
    // destroyed.
    plat::trace::detach(&page);
    plat::trace::set_output(nullptr, nullptr);
    ASSERT_TRUE(page.finish(&err)) << err;

    std::string data = pageread::run_data_text(pageread::slurp(path));
    // The set is given its length of 4, or it would stop before the NUL.
    EXPECT_EQ(data.find_first_of(std::string("<>&\0", 4)), std::string::npos) << data;
    json run = json::parse(data);
    EXPECT_EQ(run["program"]["name"], "t\xe2\x80\xa6</script>");
    EXPECT_EQ(run["script"][0]["text"], std::string("at start: clipboard-text </script>") + '\0' + "\xc3\xbf");
    // One mark for the caption and one for the script line; the indexing below needs both.
    ASSERT_EQ(run["marks"].size(), 2u) << run["marks"].dump();
    EXPECT_EQ(run["marks"][0]["kind"], "caption");
    EXPECT_EQ(run["marks"][0]["text"], std::string("</script><img src=x onerror=alert(1)>\"") + '\0' + "\xe2\x80\xa6\xc3\xbf");
    EXPECT_EQ(run["marks"][1]["kind"], "script");
    EXPECT_EQ(run["marks"][1]["text"], "\\x00 </script>");
    // The row is the trace's own line.
    EXPECT_EQ(pageread::expand(run["rows"]), pageread::lines(trace));
    unlink(path.c_str());
}

// ormend2's demo run, with its text trace and page.
struct Demo {
    harness::Run run;
    json page;
};

// Each call is a fresh run with the demo script, and more adds options to it. The page is read
// into memory and its file removed, so the next call can use the same path.
Demo demo(const std::vector<std::string>& more = {}) {
    std::string path = temp_path("demo.html");
    std::vector<std::string> opts = {"--script=" DEMO_SCRIPT, "--trace-page=" + path};
    opts.insert(opts.end(), more.begin(), more.end());
    Demo d{harness::run("", opts), {}};
    // Throws when the run left no page, which fails the test here, before its check of the exit
    // code.
    d.page = pageread::run_data(pageread::slurp(path));
    unlink(path.c_str());
    return d;
}

TEST(Demo, TheFoldedTrianglesExpandIntoTheTextTraceLineForLine) {
    Demo d = demo();
    ASSERT_EQ(d.run.exit_code, 0) << d.run.err;
    std::vector<std::string> trace = pageread::lines(d.run.trace);
    // The page's own count of lines, which does not depend on how they were folded.
    EXPECT_EQ(d.page["lines"], trace.size());
    EXPECT_EQ(pageread::expand(d.page["rows"]), trace);
    // The triangles are four runs: to the repaint request, to each mouse message, to the end.
    std::vector<int> counts;
    for (const json& r : d.page["rows"])
        if (r.is_object()) counts.push_back(r["n"]);
    // The first run is the paint that was stopped. The other three are the big paint, cut twice by
    // the mouse: 3999 + 499 + 25026 = 29524, all its units.
    EXPECT_EQ(counts, (std::vector<int>{4999, 3999, 499, 25026}));
    // The expansion would also match if nothing were folded; this bound shows that the page really
    // is short.
    EXPECT_LT(d.page["rows"].size(), 200u);
    EXPECT_EQ(d.page["driver"], "offscreen");
    EXPECT_EQ(d.page["script"].size(), 3u);
}

TEST(Demo, TheTimelineTellsThePaintsHowTheyEndedAndTheRubberLine) {
    Demo d = demo();
    // Sorted by kind, each list keeping the order of the marks.
    std::vector<json> paints, mouse, script, stopwatch;
    for (const json& m : d.page["marks"]) {
        if (m["kind"] == "paint") paints.push_back(m);
        if (m["kind"] == "mouse") mouse.push_back(m);
        if (m["kind"] == "script") script.push_back(m);
        if (m["kind"] == "stopwatch") stopwatch.push_back(m);
    }
    ASSERT_EQ(paints.size(), 3u) << d.page["marks"].dump();
    const json& first = paints[0];
    EXPECT_EQ(first["big"], false);
    EXPECT_EQ(first["ended"], "stopped");
    EXPECT_EQ(first["by"], "WM_PAINT");
    // The script acts at poll 5000, before that poll's triangle is drawn, so 4999 units are done.
    EXPECT_EQ(first["at"], 5000);
    EXPECT_EQ(first["units"], 4999);
    EXPECT_EQ(first["of"], 29524);
    // The repaint's own BeginPaint, which draws nothing, then the big paint to its end.
    EXPECT_EQ(paints[1]["big"], false);
    EXPECT_EQ(paints[1]["polls"], 0);
    EXPECT_EQ(paints[1]["of"], nullptr);
    const json& big = paints[2];
    EXPECT_EQ(big["big"], true);
    EXPECT_EQ(big["ended"], "end");
    EXPECT_EQ(big["units"], 29524);
    EXPECT_EQ(big["by"], nullptr);
    std::vector<std::string> trace = pageread::lines(d.run.trace);
    for (const json& p : paints) {
        // Rows count from 1 and the vector from 0. Finding the call at column 4 also shows that it
        // stands at depth 2.
        EXPECT_EQ(trace.at(p["row"].get<size_t>() - 1).find(p["big"] ? "GetDC(" : "BeginPaint("), 4u);
        EXPECT_EQ(trace.at(p["end"].get<size_t>() - 1).find(p["big"] ? "ReleaseDC(" : "EndPaint("), 4u);
    }
    // The rubber line: down and move, nested in the big paint, the down at its 4000th poll.
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0]["msg"], "WM_LBUTTONDOWN");
    EXPECT_EQ(mouse[0]["x"], 560);
    EXPECT_EQ(mouse[0]["y"], 20);
    EXPECT_EQ(mouse[1]["msg"], "WM_MOUSEMOVE");
    int polls = 0;
    // Counts from the big paint's first row up to, but not including, the row of the mouse
    // message. The poll that fetched the message is thus among the 4000.
    for (size_t i = big["row"]; i < mouse[0]["row"]; ++i) polls += trace[i - 1].find("PeekMessage(") != std::string::npos;
    EXPECT_EQ(polls, 4000);
    for (const json& m : mouse) {
        EXPECT_EQ(m["nested"], true);
        EXPECT_EQ(m["level"], 1);  // inside the WM_PAINT being handled
        // The message must lie strictly inside the big paint's rows, which is what nested claims.
        EXPECT_GT(m["row"], big["row"]);
        EXPECT_LT(m["row"], big["end"]);
    }
    ASSERT_EQ(script.size(), 3u);
    EXPECT_EQ(script[0]["line"], 3);
    EXPECT_EQ(script[0]["text"], "at PeekMessage 5000: invalidate");
    EXPECT_EQ(stopwatch.size(), 2u);
    // Nothing may be marked after the program has quit.
    EXPECT_EQ(d.page["marks"].back()["kind"], "quit");
    // In the order of their rows.
    for (size_t i = 1; i < d.page["marks"].size(); ++i)
        EXPECT_LE(d.page["marks"][i - 1]["row"], d.page["marks"][i]["row"]);
}

TEST(Demo, PicturesAtTheMomentsAsked) {
    struct Case {
        std::vector<std::string> opts;
        std::vector<std::string> why;
    };
    // With no option, pictures are taken at captions and paints but not at script lines. The
    // script option gives one for each of the three script lines.
    const Case cases[] = {
        {{}, {"caption", "caption", "paint", "paint", "caption", "caption", "paint"}},
        {{"--trace-page-frames=script"}, {"script", "script", "script"}},
        {{"--trace-page-frames=none"}, {}},
    };
    for (const Case& c : cases) {
        Demo d = demo(c.opts);
        std::vector<std::string> why;
        for (const json& f : d.page["frames"]) {
            why.push_back(f["why"]);
            // rfind from position 0 tests only the start of the string.
            EXPECT_EQ(f["png"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
        }
        EXPECT_EQ(why, c.why);
        // The screenshot is separate from the frames and is there even when they are turned off.
        EXPECT_EQ(d.page["screenshot"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
    }
}

// Ten complete drawings, about a million and a half lines of text trace.
TEST(Scale, TenDrawingsMakeAPageWellUnderTheTextTrace) {
    std::string path = temp_path("ten.html"), script;
    // Nine repaints on top of the drawing made at the start give the ten counted below.
    for (int i = 0; i < 9; ++i) script += "invalidate\n";
    // Pictures are left out, so that the size compared below is that of the rows.
    harness::Run r = harness::run(script, {"--trace-page=" + path, "--trace-page-frames=none"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string html = pageread::slurp(path);
    // Removed before the checks on its content, so that a failure there leaves no large file
    // behind.
    unlink(path.c_str());
    json page = pageread::run_data(html);
    size_t paints = 0;
    // Counts only paints that ran to their end with every unit drawn; one stopped halfway would
    // leave the count under ten.
    for (const json& m : page["marks"]) paints += m["kind"] == "paint" && m["ended"] == "end" && m["units"] == 29524;
    EXPECT_EQ(paints, 10u);
    EXPECT_GT(page["lines"].get<size_t>(), 1000000u);
    // The page must be smaller than a third of the text trace.
    EXPECT_LT(html.size() * 3, r.trace.size()) << html.size() << " against " << r.trace.size();
    // Small size alone would not do: every line must still come back exactly, across all ten
    // drawings.
    EXPECT_EQ(pageread::expand(page["rows"]), pageread::lines(r.trace));
}

}  // namespace
