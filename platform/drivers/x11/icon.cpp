// icon.cpp: the standard application icon of the original, a window with
// a blue caption bar, at 16 and 32 pixels.
#include "icon.h"

namespace plat::x11 {

namespace {

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kBlue = 0xFF000080, kGrey = 0xFFC0C0C0;

void add_size(std::vector<uint32_t>* out, int n) {
    out->push_back(static_cast<uint32_t>(n));
    out->push_back(static_cast<uint32_t>(n));
    int bar = n / 4;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool edge = x == 0 || y == 0 || x == n - 1 || y == n - 1;
            uint32_t c = edge ? kBlack : y <= bar ? kBlue : y == bar + 1 ? kGrey : kWhite;
            out->push_back(c);
        }
}

}  // namespace

std::vector<uint32_t> icon_pixels() {
    std::vector<uint32_t> v;
    add_size(&v, 16);
    add_size(&v, 32);
    return v;
}

}  // namespace plat::x11
