// names.h: the desktop's rule for names (window classes, clipboard formats):
// equal when they differ at most in the case of the ASCII letters a to z;
// every other byte, those above 0x7F included, must be equal.
#pragma once

#include <string_view>

namespace plat {

inline bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace plat
