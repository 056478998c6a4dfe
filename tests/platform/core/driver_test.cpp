// The driver table: every member is a function, the null driver's do the
// neutral thing, and the core cannot test a member for null.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "driver.h"

namespace {

// A member tested for null, as in `if (driver().caption)`, does not compile.
static_assert(!std::is_constructible_v<bool, decltype(plat::Driver::caption)>);
static_assert(!std::is_constructible_v<bool, decltype(plat::Driver::present)>);
static_assert(!std::is_convertible_v<decltype(plat::Driver::poll), void (*)()>);
// Nor does a table that names a member null.
static_assert(!std::is_constructible_v<decltype(plat::Driver::poll), std::nullptr_t>);

// A table that leaves a member out gets the neutral one.
static_assert(plat::Driver{}.present.neutral() && plat::Driver{}.class_find.neutral());

TEST(NullDriver, IsTheDriverOfADesktopThatWasGivenNone) {
    plat::set_driver(nullptr);
    EXPECT_EQ(&plat::driver(), &plat::kNullDriver);
    EXPECT_STREQ(plat::driver().name, "none");
}

TEST(NullDriver, AnswersAsADesktopWithNoOutsideWorld) {
    const plat::Driver& d = plat::kNullDriver;
    EXPECT_FALSE(d.wait());                // no input will ever come
    EXPECT_EQ(d.now_ms(), 0u);
    EXPECT_EQ(d.cascade_step(0), -1);      // the core counts the cascade
    EXPECT_TRUE(d.clipboard_lock());       // nobody else holds the clipboard
    HINSTANCE own = 7;
    EXPECT_EQ(d.copies_join(&own), 0);     // the first copy, keeping its instance
    EXPECT_EQ(own, 7);
    plat::ClassRecord r;
    r.name = "kept";
    EXPECT_FALSE(d.class_find("Any", &r));
    EXPECT_EQ(r.name, "kept");
    EXPECT_FALSE(d.class_missing("Any"));  // a later copy does not start again
}

}  // namespace
