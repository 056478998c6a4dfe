// PNG writing on its own: colours channel by channel (the programs draw
// only black and white, which would hide a swapped channel), refusals, and
// the writability check leaving nothing behind.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "outfile.h"
#include "png_writer.h"

namespace {

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "screenshot_" + std::to_string(getpid()) + "_" + name;
}

TEST(Screenshot, WritesEveryPixelAsEightBitRgb) {
    plat::Framebuffer fb;
    fb.width = 3;
    fb.height = 2;
    fb.px = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
    std::string path = temp_path("colours.png");
    std::string err;
    ASSERT_TRUE(plat::write_png(path, fb, &err)) << err;

    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    EXPECT_EQ(img.width, 3u);
    EXPECT_EQ(img.height, 2u);
    EXPECT_EQ(img.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));  // no alpha, no palette, 8 bits
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
    const std::vector<png_byte> expected = {
        0xFF, 0,    0,     0,    0xFF, 0,     0, 0, 0xFF,  // first row
        0x12, 0x34, 0x56,  0xFF, 0xFF, 0xFF,  0, 0, 0,     // second row
    };
    EXPECT_EQ(rgb, expected);
    unlink(path.c_str());
}

TEST(Screenshot, RefusesAnEmptyClientAreaAndAnUnwritablePath) {
    std::string err;
    plat::Framebuffer empty;
    empty.width = 0;
    empty.height = 5;
    EXPECT_FALSE(plat::write_png(temp_path("empty.png"), empty, &err));
    EXPECT_EQ(err, "the client area is empty (0x5)");
    EXPECT_NE(access(temp_path("empty.png").c_str(), F_OK), 0);

    plat::Framebuffer one;
    one.width = one.height = 1;
    one.px = {0};
    EXPECT_FALSE(plat::write_png(temp_path("no/such/dir.png"), one, &err));
    EXPECT_EQ(err, "No such file or directory");
}

TEST(Screenshot, WritabilityCheckLeavesNoFileAndKeepsExistingOnes) {
    std::string err;
    std::string fresh = temp_path("fresh.png");
    EXPECT_TRUE(plat::check_writable(fresh, &err)) << err;
    EXPECT_NE(access(fresh.c_str(), F_OK), 0);

    std::string kept = temp_path("kept.png");
    FILE* f = fopen(kept.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("old", f);
    fclose(f);
    EXPECT_TRUE(plat::check_writable(kept, &err)) << err;
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    unlink(kept.c_str());

    EXPECT_FALSE(plat::check_writable(temp_path("no/dir.png"), &err));
    EXPECT_EQ(err, "No such file or directory");
}

}  // namespace
