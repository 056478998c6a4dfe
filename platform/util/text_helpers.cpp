// text_helpers.cpp: the shared text helpers.
#include "text_helpers.h"

namespace plat {

// Each continuation byte carries six bits under the marker 0x80, so 0xE9 becomes C3 A9 and 0x20AC
// becomes E2 82 AC. Surrogate values are not singled out and take three bytes like their
// neighbours.
void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 63));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 63));
        out += static_cast<char>(0x80 | (cp & 63));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The limit counts bytes of s, not characters of the result, which can reach four times max plus
// the dots. A backslash passes unchanged.
std::string shown(std::string_view s, size_t max) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < s.size() && i < max; ++i) {
        // Without the unsigned type a byte above 0x7F could be negative and index kHex out of
        // range.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (s.size() > max) out += "...";
    return out;
}

}  // namespace plat
