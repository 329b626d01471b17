// How far the order of a sum can move it.
#pragma once

#include <cstddef>

namespace zuvenk::detail {

// The relative margin beyond which a comparison with a sum of m non-negative
// terms, computed in one order, comes out the same for the sum in every other
// order: each differs from the exact sum by less than (m - 1) * 2^-53 of it,
// so m * 2^-50 covers both differences and the rounding of the comparison's
// own product, four times over.
inline double summation_margin(std::size_t m) { return static_cast<double>(m) * 0x1p-50; }

}  // namespace zuvenk::detail
