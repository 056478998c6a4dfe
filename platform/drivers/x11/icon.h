// icon.h: the program's icon, drawn by us at any size: in the _NET_WM_ICON
// layout for the window, and one size at a time for the icon theme's PNGs.
#pragma once

#include <cstdint>
#include <vector>

namespace plat::x11 {

// The icon at n by n pixels, ARGB, row by row.
std::vector<uint32_t> icon_image(int n);

// Width, height, then ARGB pixels row by row, for each size the window offers.
std::vector<uint32_t> icon_pixels();

}  // namespace plat::x11
