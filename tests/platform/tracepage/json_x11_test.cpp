// The trace's JSON of a run on a real X server (our own Xvfb): the text
// trace again, line for line, on a clock of real time.
#include <gtest/gtest.h>

#include "page_read.h"
#include "program.h"

namespace {

using nlohmann::json;
using xtest::milliseconds;

TEST(TraceJsonOnX11, TheTextTraceOnRealTime) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string out = xtest::temp_dir() + "/x11.json", trace = xtest::temp_dir() + "/x11.txt";
    // Paced, so that the drawing takes real time: about 90 ms for its 88572 lines.
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=1", "--trace=" + trace, "--trace-json=" + out});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    ASSERT_EQ(p.x({"xdotool", "mousemove", "--window", p.window(), "20", "30", "click", "1"}).exit_code, 0);
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    xtest::Output o = p.end();
    ASSERT_EQ(o.exit_code, 0) << o.err;

    json run = json::parse(xtest::read_file(out));
    EXPECT_EQ(run["otherData"]["clock"], "real");
    EXPECT_EQ(pageread::expand_json(run), pageread::lines(xtest::read_file(trace)));
    // The drawing, folded, took the paced time: microseconds of real time.
    double drawing = 0;
    for (const json& e : run["traceEvents"])
        if (e.value("cat", "") == "folded") drawing = std::max(drawing, e["dur"].get<double>());
    EXPECT_GE(drawing, 50000) << "the longest folded run, in microseconds";
    // The click went through the main loop's DispatchMessage.
    bool queued_click = false;
    for (const json& e : run["traceEvents"])
        queued_click = queued_click || (e["name"] == "WM_LBUTTONDOWN" && e["cat"] == "queued");
    EXPECT_TRUE(queued_click);
}

}  // namespace
