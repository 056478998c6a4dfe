// make_icons: writes the program icon as PNG files for the hicolor icon
// theme, from the same drawing the X11 driver gives the window.
//   make_icons DIR SIZE...   writes DIR/SIZExSIZE.png for each size
// Run at build time; a file that cannot be written is named and exit code 1.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "icon.h"

namespace {

// Writes the n by n icon to path as 8-bit RGBA; false with a message on failure.
bool write_png(const std::string& path, int n) {
    std::vector<uint32_t> argb = plat::x11::icon_image(n);
    std::vector<png_byte> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[4 * i + 0] = static_cast<png_byte>(argb[i] >> 16);
        rgba[4 * i + 1] = static_cast<png_byte>(argb[i] >> 8);
        rgba[4 * i + 2] = static_cast<png_byte>(argb[i]);
        rgba[4 * i + 3] = static_cast<png_byte>(argb[i] >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(n);
    image.height = static_cast<png_uint_32>(n);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_icons: %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icons DIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        int n = std::atoi(argv[i]);
        if (n < 1 || n > 1024) {
            std::fprintf(stderr, "make_icons: bad size '%s'\n", argv[i]);
            return 2;
        }
        if (!write_png(std::string(argv[1]) + "/" + argv[i] + "x" + argv[i] + ".png", n)) return 1;
    }
    return 0;
}
