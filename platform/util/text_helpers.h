// text_helpers.h: small text helpers that the drivers, the trace page and the
// loader share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Appends the code point cp (below 0x10000) as UTF-8.
void put_utf8(std::string& out, uint32_t cp);

// The value of a hexadecimal digit, -1 for any other character.
int hex_value(char c);

// Bytes of a script or a file name as a message shows them: those outside
// printable ASCII as \xHH, and after max bytes "...".
std::string shown(std::string_view s, size_t max = 120);

}  // namespace plat
