// The trace page of a run on a real X server (our own Xvfb): real time,
// rows that are the text trace, and a mouse line drawn at the main level.
#include <gtest/gtest.h>

#include "page_read.h"
#include "program.h"

namespace {

using nlohmann::json;
using xtest::milliseconds;

TEST(PageOnX11, RealTimeAndTheSameRowsAsTheTextTrace) {
    xtest::XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    std::string page = xtest::temp_dir() + "/x11.html", trace = xtest::temp_dir() + "/x11.txt";
    // Paced, so that the drawing takes real time: about 90 ms for its 88572 lines.
    xtest::Program p(x, ORMEND2_EXE, {"--platform=x11", "--pace=1", "--trace=" + trace, "--trace-page=" + page});
    ASSERT_NE(p.window(), "") << p.no_window();
    ASSERT_TRUE(p.wait_caption(" s."));
    // A click after the drawing: dispatched by the main loop, not nested.
    ASSERT_EQ(p.x({"xdotool", "mousemove", "--window", p.window(), "20", "30", "click", "1"}).exit_code, 0);
    ASSERT_EQ(p.xfix({"close"}).exit_code, 0);
    xtest::Output o = p.end();
    ASSERT_EQ(o.exit_code, 0) << o.err;

    json run = pageread::run_data(pageread::slurp(page));
    EXPECT_EQ(run["driver"], "x11");
    EXPECT_EQ(run["clock"], "real");
    EXPECT_EQ(pageread::expand(run["rows"]), pageread::lines(xtest::read_file(trace)));
    json paint, down;
    for (const json& m : run["marks"]) {
        if (m["kind"] == "paint" && m["units"] == 29524) paint = m;
        if (m["kind"] == "mouse" && m["msg"] == "WM_LBUTTONDOWN") down = m;
    }
    ASSERT_FALSE(paint.is_null()) << run["marks"].dump();
    EXPECT_EQ(paint["ended"], "end");
    ASSERT_FALSE(down.is_null()) << run["marks"].dump();
    EXPECT_EQ(down["nested"], false);
    EXPECT_EQ(down["level"], 0);
    EXPECT_EQ(down["x"], 20);
    EXPECT_EQ(down["y"], 30);
    // Real milliseconds: the paced drawing took time, and time only goes on.
    uint32_t paint_end_t = 0;
    for (const json& r : run["rows"]) {
        uint32_t t = r.is_array() ? r[3].get<uint32_t>() : r["t"][1].get<uint32_t>();
        if (r.is_array() && r[0] == paint["end"]) paint_end_t = t;
    }
    EXPECT_GE(paint_end_t, paint["t"].get<uint32_t>() + 50) << paint.dump();
    uint32_t last = 0;
    for (const json& m : run["marks"]) {
        EXPECT_GE(m["t"].get<uint32_t>(), last);
        last = m["t"];
    }
}

}  // namespace
