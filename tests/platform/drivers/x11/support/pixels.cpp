// pixels.cpp: the xwd file format (a header of 25 big-endian 32-bit
// fields, the window name, the colour map, then the image in the byte
// order the header gives) and PNG through libpng.
#include "pixels.h"

#include <png.h>

#include <cstdio>

namespace xtest {

namespace {

// The values are positions in the header, so the order is the file's order: kBitsPerPixel is 11
// and is read from byte 44. The fields from 20 to 24 have no name here but count towards the
// header's size.
enum XwdField {
    kHeaderSize, kFileVersion, kPixmapFormat, kPixmapDepth, kPixmapWidth, kPixmapHeight, kXOffset,
    kByteOrder, kBitmapUnit, kBitmapBitOrder, kBitmapPad, kBitsPerPixel, kBytesPerLine, kVisualClass,
    kRedMask, kGreenMask, kBlueMask, kBitsPerRgb, kColormapEntries, kNColors, kFieldCount = 25
};

constexpr uint32_t kZPixmap = 2, kTrueColor = 4, kMsbFirst = 1, kColorSize = 12;

// Each char goes through uint8_t first, or a byte of 0x80 and above would spread its sign over the
// higher bits. The caller makes sure that four bytes are there.
uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

// The pixel's value from bytes n bytes wide in the dump's byte order.
uint32_t pixel_value(const std::string& b, size_t at, int n, bool msb_first) {
    // The bytes 11 22 33 give 0x112233 with the most significant byte first, and 0x332211
    // otherwise.
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t byte = uint8_t(b[at + size_t(i)]);
        v |= msb_first ? byte << (8 * (n - 1 - i)) : byte << (8 * i);
    }
    return v;
}

// An 8-bit channel from the pixel under a mask of up to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    // Without this the search for the lowest set bit below would never find one.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    uint32_t bits = mask >> shift, v = (pixel & mask) >> shift;
    // Narrow channels are stretched to the full range: under the mask 0xF800 the largest value is
    // 31, so 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
    return uint8_t(bits == 0xFF ? v : v * 255 / bits);
}

}  // namespace

uint32_t Picture::at(int x, int y) const {
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
}

// Checks the header's length, then the format, then that the image fits in the bytes, and only
// then reads pixels. On failure error is set and rgb stays empty, though width and height may
// already be filled in, so ask ok() first.
Picture parse_xwd(const std::string& b) {
    Picture p;
    if (b.size() < kFieldCount * 4) {
        p.error = "xwd: short header (" + std::to_string(b.size()) + " bytes)";
        return p;
    }
    uint32_t h[kFieldCount];
    for (int i = 0; i < kFieldCount; ++i) h[i] = be32(b, size_t(i) * 4);
    int bytes_pp = int(h[kBitsPerPixel] / 8);
    if (h[kFileVersion] != 7 || h[kPixmapFormat] != kZPixmap || h[kVisualClass] != kTrueColor ||
        (bytes_pp != 3 && bytes_pp != 4)) {
        p.error = "xwd: not a 24/32-bit TrueColor ZPixmap dump";
        return p;
    }
    // The header size given in the file includes the window name, so the image starts after that
    // many bytes and the colour map. With a header size of 104 and 256 colours it starts at 104 +
    // 256 * 12 = 3176.
    size_t data = size_t(h[kHeaderSize]) + size_t(h[kNColors]) * kColorSize;
    size_t line = h[kBytesPerLine];
    p.width = int(h[kPixmapWidth]);
    p.height = int(h[kPixmapHeight]);
    // Lines may be padded and so longer than their pixels, which is why rows are stepped by line
    // and not by the width: 3 pixels of 3 bytes take 9 bytes but may fill 12.
    if (line < size_t(p.width) * size_t(bytes_pp) || data + line * size_t(p.height) > b.size()) {
        p.error = "xwd: image data shorter than the header says";
        return p;
    }
    p.rgb.reserve(size_t(p.width) * size_t(p.height) * 3);
    bool msb = h[kByteOrder] == kMsbFirst;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t v = pixel_value(b, data + size_t(y) * line + size_t(x) * size_t(bytes_pp), bytes_pp, msb);
            p.rgb.push_back(channel(v, h[kRedMask]));
            p.rgb.push_back(channel(v, h[kGreenMask]));
            p.rgb.push_back(channel(v, h[kBlueMask]));
        }
    return p;
}

Picture read_png(const std::string& path) {
    Picture p;
    png_image img{};
    // libpng's simplified reader wants the version set before the first call.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        p.error = path + ": not a readable PNG";
        return p;
    }
    // The format is chosen between the two calls: it sets both the size that PNG_IMAGE_SIZE gives
    // and what the pixels are converted to, three bytes each without alpha.
    img.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) {
        p.error = path + ": " + img.message;
        return p;
    }
    p.width = int(img.width);
    p.height = int(img.height);
    return p;
}

std::string compare(const Picture& a, const Picture& b) {
    // A picture that could not be read never counts as equal, not even to another unread one; its
    // error is returned as the difference.
    if (!a.ok() || !b.ok()) return a.ok() ? b.error : a.error;
    if (a.width != b.width || a.height != b.height)
        return "sizes differ: " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    // diffs++ runs only for a pixel that differs, so fx and fy keep the first one in reading
    // order, row by row from the top, while the count goes on.
    int diffs = 0, fx = -1, fy = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y) && diffs++ == 0) fx = x, fy = y;
    if (diffs == 0) return "";
    char s[160];
    snprintf(s, sizeof s, "%d pixels differ, the first at (%d, %d): %06X and %06X", diffs, fx, fy, a.at(fx, fy),
             b.at(fx, fy));
    return s;
}

int count_not_white(const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) n += p.at(x, y) != 0xFFFFFF;
    return n;
}

}  // namespace xtest
