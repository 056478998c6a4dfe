// ormend2 with a pace: the same run as without one, only slower, and the
// option's bad values refused before the run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "harness.h"
#include "ormend2_test.h"
#include "run.h"

namespace {

class Ormend2Pace : public o2::ProgramTest {};

// A drawing interrupted by a repaint, with a rubber line drawn during the
// big paint that follows, closed part way through that one.
const char kScript[] =
    "at LineTo 3000: invalidate 10 10 50 50\n"
    "at PeekMessage 2000: mouse-down 100 100\n"
    "at PeekMessage 2001: mouse-move 300 200\n"
    "at LineTo 20000: close\n";

TEST_F(Ormend2Pace, ZeroIsTheRunWithoutAPace) {
    harness::Run plain = harness::run(kScript);
    SetUp();
    harness::Run zero = harness::run(kScript, {"--pace=0"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(zero.exit_code, 0) << zero.err;
    EXPECT_EQ(zero.trace, plain.trace);
}

TEST_F(Ormend2Pace, APacedRunIsTheSameRunTakingItsTime) {
    harness::Run plain = harness::run(kScript);
    SetUp();
    const auto start = std::chrono::steady_clock::now();
    harness::Run paced = harness::run(kScript, {"--pace=5"});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(paced.exit_code, 0) << paced.err;
    EXPECT_EQ(paced.trace, plain.trace);
    // At least the 20000 lines until the close, 5 us each.
    EXPECT_GE(took, std::chrono::microseconds(20000 * 5));
}

TEST_F(Ormend2Pace, BadValuesAreRefusedBeforeTheRun) {
    for (const char* bad : {"-1", "abc", "1000001", "1e3", " 5", "5 ", "+5", "99999999999"}) {
        harness::Run r = harness::run("", {std::string("--pace=") + bad});
        EXPECT_EQ(r.exit_code, 2) << bad;
        EXPECT_NE(r.err.find("bad pace"), std::string::npos) << bad << ": " << r.err;
        EXPECT_EQ(o2::count_calls(r.trace, "LineTo"), 0) << bad;
    }
    struct Good {
        const char* text;
        uint32_t us;
    } good[] = {{"0", 0}, {"30", 30}, {"1000000", 1000000}};
    for (const Good& g : good) {
        uint32_t us = 7;
        std::string err;
        EXPECT_TRUE(plat::pace_value(g.text, &us, &err)) << g.text << ": " << err;
        EXPECT_EQ(us, g.us);
    }
}

}  // namespace
