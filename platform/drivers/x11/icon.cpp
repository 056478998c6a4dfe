// icon.cpp: the standard application icon of the original, a window with
// a blue caption bar.  The window offers it at 16 and 32 pixels; the icon
// theme's files are drawn by the same code at the sizes desktops ask for, so
// the menu, the window and the taskbar show one picture.
#include "icon.h"

#include <algorithm>

namespace plat::x11 {

namespace {

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kBlue = 0xFF000080, kGrey = 0xFFC0C0C0;

}  // namespace

std::vector<uint32_t> icon_image(int n) {
    // One pixel of frame and of rule below the bar up to 32 pixels; thicker
    // in step above, so that a large icon is the small one scaled.
    int line = std::max(1, n / 32);
    int bar = n / 4;
    std::vector<uint32_t> v;
    v.reserve(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool edge = x < line || y < line || x >= n - line || y >= n - line;
            uint32_t c = edge ? kBlack : y <= bar ? kBlue : y <= bar + line ? kGrey : kWhite;
            v.push_back(c);
        }
    return v;
}

std::vector<uint32_t> icon_pixels() {
    std::vector<uint32_t> v;
    for (int n : {16, 32}) {
        v.push_back(static_cast<uint32_t>(n));
        v.push_back(static_cast<uint32_t>(n));
        std::vector<uint32_t> image = icon_image(n);
        v.insert(v.end(), image.begin(), image.end());
    }
    return v;
}

}  // namespace plat::x11
