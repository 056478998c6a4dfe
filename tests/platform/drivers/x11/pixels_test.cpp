// Our xwd reader against ImageMagick's on the same dump of a server's
// pixels, and the comparison's report.
#include <gtest/gtest.h>

#include "pixels.h"
#include "xserver.h"

namespace {

TEST(Xwd, ReadsTheServersPixelsAsImageMagickDoes) {
    xtest::XServer x(64, 48);
    ASSERT_TRUE(x.ok()) << x.error();
    // xlogo in two colours over the black root: a picture whose rows,
    // columns and channels a faulty reader gets wrong
    xtest::Process logo({"xlogo", "-fg", "#1E90C8", "-bg", "#F0A020", "-bw", "0", "-geometry", "40x30+8+6"}, x.display());
    std::string dump = xtest::temp_dir() + "/root.xwd", png = xtest::temp_dir() + "/root.png";
    xtest::Picture ours;
    auto logo_pixels = [&] {
        int n = 0;
        for (int y = 6; y < 36; ++y)
            for (int x = 8; x < 48; ++x) n += ours.at(x, y) == 0x1E90C8;
        return n;
    };
    // The window's background comes before its logo is drawn: wait for both.
    ASSERT_TRUE(xtest::wait_until(
        [&] {
            xtest::run({"sh", "-c", "xwd -root -silent > " + dump}, x.display());
            ours = xtest::parse_xwd(xtest::read_file(dump));
            return ours.ok() && ours.at(8, 6) == 0xF0A020 && logo_pixels() > 40;
        },
        xtest::milliseconds(10000)))
        << ours.error;
    EXPECT_EQ(ours.width, 64);
    EXPECT_EQ(ours.height, 48);
    EXPECT_EQ(ours.at(7, 5), 0x000000u);
    EXPECT_EQ(ours.at(47, 35), 0xF0A020u);
    EXPECT_EQ(ours.at(48, 36), 0x000000u);
    ASSERT_EQ(xtest::run({"convert", "xwd:" + dump, "png24:" + png}, "").exit_code, 0);
    EXPECT_EQ(xtest::compare(ours, xtest::read_png(png)), "");
}

TEST(Xwd, RefusesShortAndUnknownDumps) {
    EXPECT_FALSE(xtest::parse_xwd("").ok());
    EXPECT_FALSE(xtest::parse_xwd(std::string(100, '\0')).ok());  // version 0
}

TEST(Compare, NamesTheFirstDifferingPixel) {
    xtest::Picture a{2, 2, std::vector<uint8_t>(12, 0xFF), ""}, b = a;
    EXPECT_EQ(xtest::compare(a, b), "");
    b.rgb[9] = 0;  // (1, 1) red
    EXPECT_EQ(xtest::compare(a, b), "1 pixels differ, the first at (1, 1): FFFFFF and 00FFFF");
    b.width = 1;
    EXPECT_EQ(xtest::compare(a, b), "sizes differ: 2x2 and 1x2");
}

}  // namespace
