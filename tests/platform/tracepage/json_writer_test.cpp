// The trace's JSON writer in-process, fed through the real trace: where a
// run of calls folds and where it stays whole, and text of any bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "json_writer.h"
#include "page_read.h"
#include "trace.h"

namespace {

using nlohmann::json;
using plat::Op;
namespace trace = plat::trace;

// Runs body with the text trace into a string and the JSON writer beside
// it; the JSON parsed (throws on invalid JSON or UTF-8) and the text trace.
std::pair<json, std::string> traced(const std::function<void()>& body) {
    std::string path = testing::TempDir() + "tracejson_" + std::to_string(getpid()) + ".json";
    std::string text, err;
    trace::set_output(nullptr, &text);
    plat::tracepage::JsonWriter w;
    EXPECT_TRUE(w.open({path, "t\xe4st", false, nullptr}, &err)) << err;
    trace::attach(&w);
    body();
    trace::break_line();
    trace::detach(&w);
    trace::set_output(nullptr, nullptr);
    EXPECT_TRUE(w.finish(&err)) << err;
    return {json::parse(pageread::slurp(path)), text};
}

size_t count(const json& t, const std::string& cat) {
    size_t n = 0;
    for (const json& e : t["traceEvents"]) n += e.value("cat", "") == cat;
    return n;
}

// n calls in a window procedure: a unit of `period` calls repeated, numbers varying.
void calls(int n, int period) {
    trace::message(7, WM_PAINT, 0, 0);
    for (int i = 0; i < n; ++i) {
        if (i % period == 0) {
            trace::call(Op::PeekMessage, trace::Out{&n}, 0, 0, 0, trace::Hex{1, 4});
            trace::result(0);
        } else {
            trace::call(Op::LineTo, 28, i, -i);
            trace::result(1);
        }
    }
    trace::message_result(0);
}

TEST(TraceJsonWriter, ARunFoldsOnceItReachesTheSizeAndNotBefore) {
    struct Case {
        int calls, period;
        size_t whole, folded;
    };
    const Case cases[] = {
        {1023, 1, 1023, 0},
        {1024, 1, 0, 1},
        {1023, 5, 1023, 0},
        {1026, 5, 1, 1},  // 205 repetitions, and one call of the next
        {3000, 4, 0, 1},
        {1024, 16, 0, 1},     // the longest unit
        {1037, 17, 1037, 0},  // a unit longer: never one run
    };
    for (const Case& c : cases) {
        auto [t, text] = traced([&] { calls(c.calls, c.period); });
        EXPECT_EQ(count(t, "call"), c.whole) << c.calls << " by " << c.period;
        EXPECT_EQ(count(t, "folded"), c.folded) << c.calls << " by " << c.period;
        EXPECT_EQ(pageread::expand_json(t), pageread::lines(text)) << c.calls << " by " << c.period;
    }
}

TEST(TraceJsonWriter, CallsWithoutResultsAndResultsOnTheirOwnLineComeBack) {
    auto [t, text] = traced([] {
        trace::call(Op::ShowWindow, 7, 1);  // returns nothing shown, with messages inside
        trace::message(7, WM_SHOWWINDOW, 1, 0);
        trace::call(Op::DefWindowProc, 7, trace::Msg{WM_SHOWWINDOW}, 1, 0);
        trace::result(0);
        trace::message_result(0);
        trace::result_void();
        trace::call(Op::UpdateWindow, 7);  // returns nothing shown, nothing inside
        trace::result_void();
        trace::call(Op::CreateWindow, trace::Text{"c"});
        trace::comment("script line 3: mouse-down 1 2");
        trace::result(7);
        trace::message(7, 0xC123, 0, 0);  // a message without a name, that never returns
    });
    EXPECT_EQ(pageread::expand_json(t), pageread::lines(text));
    EXPECT_EQ(count(t, "sent"), 2u);
    EXPECT_EQ(t["otherData"]["program"], "t\xc3\xa4st");
}

TEST(TraceJsonWriter, AnyBytesAreValidJsonAndComeBackTheSame) {
    const std::string texts[] = {
        std::string("nul \0 end", 9), "\xff\xfe\x81\x8d\x8f\x90\x9d\x80\x85", "</script><img src=x onerror=1>",
        "\"quoted\" \\ back {brace} \x7f\x1b\t", "\xe2\x80\xa8 not UTF-8 to the trace: \xc3",
    };
    auto [t, text] = traced([&] {
        for (const std::string& s : texts) {
            trace::comment(s);
            trace::call(Op::SetWindowText, 7, trace::TextN{s.data(), static_cast<int>(s.size())});
            trace::result_void();
        }
    });
    EXPECT_EQ(pageread::expand_json(t), pageread::lines(text));
}

}  // namespace
