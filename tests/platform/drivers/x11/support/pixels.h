// pixels.h: pictures as 8-bit RGB, read from an xwd dump of a window (the
// server's pixels) and from our PNG screenshots, and compared exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xtest {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, rows top down
    std::string error;         // why it could not be read ("" when it was)

    bool ok() const { return error.empty(); }
    uint32_t at(int x, int y) const;  // 0xRRGGBB
};

// Reads an xwd dump (ZPixmap, TrueColor, 24 or 32 bits per pixel).
Picture parse_xwd(const std::string& bytes);
Picture read_png(const std::string& path);

// "" when a and b are equal; otherwise what differs: the sizes, or the
// first differing pixel with both colours and the count of differences.
std::string compare(const Picture& a, const Picture& b);

// Pixels that are not white.
int count_not_white(const Picture& p);

}  // namespace xtest
