// cp1252.h: the characters of Windows-1252's upper block, the one table of
// them for every place the platform meets Unicode (glyph lookup, the text of
// X, the trace page).
#pragma once

#include <array>
#include <cstdint>

namespace plat {

// Unicode of the bytes 0x80..0x9F; 0 for the five that the code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D).
inline constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
};

// The character of a Windows-1252 byte; 0 for an unassigned one.
constexpr uint32_t cp1252_char(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

}  // namespace plat
