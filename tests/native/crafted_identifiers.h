// Identifiers crafted so that the identifier table's fast hash gives them all
// the same low 32 bits: without the keyed hash, interning n of them would
// walk O(n^2) slots. Sixteen bytes each: a fixed first half, and a second
// half solved for by inverting the hash's mix.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "detail/string_index.h"

namespace zuvenk::testing {

inline std::uint64_t unmix64(std::uint64_t x) {
    // The inverse of the odd multiplier of mix64 modulo 2^64 (Newton's iteration).
    constexpr std::uint64_t multiplier = 0xd6e8feb86659fd93ull;
    std::uint64_t inverse = multiplier;
    for (int i = 0; i < 5; ++i) inverse *= 2 - multiplier * inverse;
    x ^= x >> 32;
    x *= inverse;
    x ^= x >> 32;
    x *= inverse;
    x ^= x >> 32;
    return x;
}

inline std::vector<std::string> crafted_identifiers(std::size_t count) {
    const char first_half[9] = "crafted:";
    std::uint64_t w0;
    std::memcpy(&w0, first_half, 8);
    const std::uint64_t inner = detail::mix64(w0 ^ (16 * 0x9e3779b97f4a7c15ull));
    std::vector<std::string> ids;
    ids.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t target = ((i + 1) << 32) | 0x5eed;  // same low bits, distinct tags
        const std::uint64_t w1 = unmix64(target) ^ inner;
        std::string id(16, '\0');
        std::memcpy(&id[0], &w0, 8);
        std::memcpy(&id[8], &w1, 8);
        ids.push_back(std::move(id));
    }
    return ids;
}

}  // namespace zuvenk::testing
