// Sorting supporter lists exactly as the rules' std::sort sorts their pairs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "interned_election.h"

namespace zuvenk::detail {

// A run of contiguous elements, such as a candidate's entries in their current order.
template <class T>
struct Span {
    T* first;
    T* last;
    T* begin() const { return first; }
    T* end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
};
using EntryRange = Span<Entry>;

// The order of ascending_nan_last as unsigned integers: numbers by value
// (-0.0 equal to 0.0), then every NaN, all equal to each other.
inline std::uint64_t ascending_order_key(double x) {
    if (x != x) return UINT64_MAX;
    if (x == 0.0) x = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// A key and the position that it came from.
struct SortRecord {
    std::uint64_t key;
    std::uint32_t slot;
};

// Sorts supporter lists by ascending key as the rules do. std::sort decides
// only by comparison results, so sorting (key, position) records with the
// same comparison moves every pair exactly as the rules' sort moves it.
class SupporterSorter {
public:
    // `key_of(i)`: the key of the list's i-th entry.
    template <class KeyOf>
    void sort(EntryRange list, KeyOf key_of) {
        const std::size_t m = list.size();
        records_.resize(m);
        for (std::uint32_t i = 0; i < m; ++i) records_[i] = SortRecord{ascending_order_key(key_of(i)), i};
        std::sort(records_.begin(), records_.end(),
                  [](const SortRecord& a, const SortRecord& b) { return a.key < b.key; });
        gathered_.resize(m);
        for (std::size_t i = 0; i < m; ++i) gathered_[i] = list.first[records_[i].slot];
        std::copy(gathered_.begin(), gathered_.end(), list.first);
    }

private:
    std::vector<SortRecord> records_;
    std::vector<Entry> gathered_;
};

}  // namespace zuvenk::detail
