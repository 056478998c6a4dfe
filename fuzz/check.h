// check.h: what the fuzz targets check beside the sanitizers.
#pragma once

#include <cstdlib>
#include <string>

// A broken promise is a finding, like a sanitizer report.
#define CHECK(cond)               \
    do {                          \
        if (!(cond)) std::abort(); \
    } while (0)

// Lines of printable ASCII, as the trace promises: texts and names appear
// as C literals, whatever bytes they hold.
inline bool printable_lines(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 || c > 0x7E) && c != '\n') return false;
    return true;
}
