// names.h: the desktop's rule for names (window classes, clipboard formats):
// equal when they differ at most in the case of the ASCII letters a to z;
// every other byte, those above 0x7F included, must be equal.
#pragma once

#include <string_view>

namespace plat {

inline char fold_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold_char(a[i]) != fold_char(b[i])) return false;
    return true;
}

}  // namespace plat
