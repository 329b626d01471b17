// Comparisons for the rules' sorts.
//
// They are exactly `<` and `>` on numbers. NaN keys (a NaN figure, a budget
// over a zero utility, an infinite budget over an infinite utility) are put
// after every number and are equivalent to each other, so every comparison is
// a strict weak ordering and std::sort stays within its range on any input.
#pragma once

#include <cmath>

namespace zuvenk::detail {

inline bool ascending_nan_last(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

inline bool descending_nan_last(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a > b;
}

}  // namespace zuvenk::detail
