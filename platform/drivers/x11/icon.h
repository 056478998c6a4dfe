// icon.h: the program's icon, drawn by us, in the _NET_WM_ICON layout.
#pragma once

#include <cstdint>
#include <vector>

namespace plat::x11 {

// Width, height, then ARGB pixels row by row, for each size.
std::vector<uint32_t> icon_pixels();

}  // namespace plat::x11
