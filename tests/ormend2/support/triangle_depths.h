// triangle_depths.h: how deep kolmio's recursion is at each triangle of the
// figure, in the order they are drawn, by the program's own rule: the first
// has a height of 200, and a triangle of height at least 0.5 has three of
// half its height after it.
#pragma once

#include <vector>

namespace o2 {

namespace detail {
inline void walk(double h, int depth, std::vector<int>* out) {
    out->push_back(depth);
    if (!(h >= 0.5)) return;
    for (int i = 0; i < 3; ++i) walk(h / 2, depth + 1, out);
}
}  // namespace detail

// triangle_depths()[n - 1]: the depth of triangle n, 1 for the first; the
// calls of kolmio on the stack when it polls.
inline std::vector<int> triangle_depths() {
    std::vector<int> depths;
    detail::walk(200.0, 1, &depths);
    return depths;
}

}  // namespace o2
