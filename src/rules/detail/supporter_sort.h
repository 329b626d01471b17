// Sorting supporter lists exactly as the rules' std::sort sorts their pairs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "interned_election.h"

namespace zuvenk::detail {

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

// Sorts finite doubles ascending. Large runs go through buckets by value
// first: the bucket of a value never decreases as the value grows, so sorted
// buckets one after another are the sorted run.
//
// The constants, measured on 4,000 bands of capped approval budgets (1 to
// 20,000 values, many equal): std::sort alone 0.187 s; with buckets from 64
// values on, n/1 buckets 0.081 s, n/4 0.064 s, n/16 0.078 s; from 16 values
// on the same as from 64, from 256 on 0.070 s.
class BucketSorter {
public:
    // Moves the values below `bound` to the front, in any order, and returns
    // their end. Without branches in long runs: budgets fall on either side
    // of a price unpredictably.
    double* partition_below(double* first, double* last, double bound) {
        const auto n = static_cast<std::size_t>(last - first);
        if (n < kBranchFreeFrom) return std::partition(first, last, [&](double x) { return x < bound; });
        if (spread_.size() < n) spread_.resize(n);
        double* above = spread_.data();
        std::size_t below = 0, above_count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = first[i];  // every value before i is read: the front may take it
            const bool is_below = x < bound;
            first[below] = x;
            above[above_count] = x;
            below += is_below;
            above_count += !is_below;
        }
        std::copy(above, above + above_count, first + below);
        return first + below;
    }

    void sort(double* first, double* last) {
        const auto n = static_cast<std::size_t>(last - first);
        if (n < 64) {
            std::sort(first, last);
            return;
        }
        const auto [low, high] = std::minmax_element(first, last);
        const double lowest = *low, span = *high - *low;
        if (span == 0.0) return;  // all equal
        const std::size_t buckets = n / 4;
        const double scale = static_cast<double>(buckets) / span;
        if (!(std::isfinite(scale) && scale > 0.0)) {
            std::sort(first, last);
            return;
        }
        bucket_of_.resize(n);
        ends_.assign(buckets + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const double position = (first[i] - lowest) * scale;
            bucket_of_[i] = position < static_cast<double>(buckets - 1) ? static_cast<std::uint32_t>(position)
                                                                      : static_cast<std::uint32_t>(buckets - 1);
            ++ends_[bucket_of_[i] + 1];
        }
        for (std::size_t b = 0; b < buckets; ++b) ends_[b + 1] += ends_[b];
        if (spread_.size() < n) spread_.resize(n);  // only grows: partition_below shares it
        for (std::size_t i = 0; i < n; ++i) spread_[ends_[bucket_of_[i]]++] = first[i];
        // Each bucket's start has moved to its end. Long buckets are sorted
        // alone; then one insertion pass, copying back, sorts the short ones
        // (a value only moves within its bucket).
        std::size_t begin = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            if (ends_[b] - begin > kShortBucket) std::sort(spread_.data() + begin, spread_.data() + ends_[b]);
            begin = ends_[b];
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double x = spread_[i];
            std::size_t j = i;
            for (; j > 0 && first[j - 1] > x; --j) first[j] = first[j - 1];
            first[j] = x;
        }
    }

private:
    // Below this many values, where a run's bands are small and their
    // branches predictable, std::partition is faster: branch-free from 64
    // values on, the add-one completions of small city elections (Wieliczka,
    // Toulouse) took 10% longer; from 512 on, as long as with std::partition.
    static constexpr std::size_t kBranchFreeFrom = 512;
    static constexpr std::size_t kShortBucket = 16;
    std::vector<std::uint32_t> bucket_of_;
    std::vector<std::size_t> ends_;
    std::vector<double> spread_;
};

}  // namespace zuvenk::detail
