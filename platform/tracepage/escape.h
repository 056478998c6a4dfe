// escape.h: the page's text helpers: JSON strings that cannot end a script
// element, Windows-1252 to UTF-8, the trace's C literals back to bytes,
// base64 for pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::tracepage {

// Appends s (UTF-8) as a JSON string: quotes, backslashes and control bytes
// escaped, and < > & U+2028 U+2029 as \uXXXX.
void json_string(std::string& out, std::string_view s);

// Windows-1252 bytes as UTF-8; the five bytes it leaves undefined become U+FFFD.
std::string cp1252_to_utf8(std::string_view bytes);

// The same, but every byte comes back: the five undefined bytes become the
// C1 controls of their own number (U+0081 ...), for text that a reader turns
// back into the bytes it was.
std::string cp1252_to_utf8_exact(std::string_view bytes);

// The bytes of a C literal as the trace writes it ("...", with \xHH, \n, \t,
// \r, \", \\), s starting at its opening quote; *used is set to the
// characters read (up to and with the closing quote).
std::string literal_bytes(std::string_view s, size_t* used = nullptr);

void base64(std::string& out, std::string_view bytes);

}  // namespace plat::tracepage
