// The arithmetic of examining one candidate, shared by the engine's passes
// and by the explanations that ask what another cost would have changed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "interned_election.h"
#include "supporter_sort.h"

namespace zuvenk::detail {

// The relative widening of a score that covers the rounding of evaluating a
// list of m pairs, where the budgets or the cost move in the direction that
// can only lower the score (certified_raises.h, (2) and (3); kept_out.h),
// and the rounding of the widening itself.
inline double evaluation_slack(std::size_t m) {
    const double pairs = static_cast<double>(m);
    return 16.0 * 0x1p-53 * pairs * (1.0 + std::log2(pairs + 1.0)) + 0x1p-47;
}

// The sum of the supporters' remaining budgets, in list order.
template <class List>
double backing_in_list_order(const List& list, const std::vector<double>& budgets) {
    double backing = 0.0;
    for (const Entry& entry : list) backing += budgets[entry.voter];
    return backing;
}

// The score of a list sorted by the rule's key, for a project of `cost`
// whose sharing measure starts at `opening`: supporters in order pay until
// one can pay its share. False when every supporter is capped (only rounding
// can cause it, for a cost that the backing covers). `capped_count`, when
// given, receives how many supporters were capped before one paid.
template <class Model>
bool score_of_sorted_list(EntryRange list, const double* utilities, double cost, double opening,
                          const std::vector<double>& budgets,
                          double& score, std::size_t* capped_count = nullptr) {
    double measure = opening;
    double capped = 0.0;
    std::size_t count = 0;
    for (const Entry& entry : list) {
        const double budget = budgets[entry.voter];
        const double price = (cost - capped) / measure;
        const double weight = Model::weight(utility_at(utilities, entry));
        if (price * weight > budget) {
            capped += budget;
            measure -= weight;
            ++count;
            continue;
        }
        score = Model::score(cost, price);
        if (capped_count != nullptr) *capped_count = count;
        return true;
    }
    return false;
}

// The price per unit at which the first supporter pays, in a list of
// utilities 1.0 evaluated as the rule evaluates it, from the budgets `rest`
// of its supporters that have something left (finite and positive; reordered
// here) and `measure`, its sharing measure less one for each supporter left
// out with nothing (they come first in the rule's order and are capped, as
// the price is positive). Supporters come in ascending budget: the budgets
// below the current price are sorted and taken in order, band after band (the
// price rises as supporters are capped, so bands are few); when no budget
// left is below the price, the smallest one pays. Equal budgets are equal
// values, so the sequence of values read is the sorted list's. False when
// every supporter is capped (only rounding can cause it). A caller that
// expects the price near `first_bound` may have the first band reach up to
// it, sparing the rounds that would reach it band after band: any band read
// is the sorted list's, as every budget after it is at least its bound.
template <class Sorter>
bool unit_list_price(double cost, double measure, std::vector<double>& rest, Sorter& band_sorter, double& price,
                     double first_bound = 0.0) {
    double capped = 0.0;
    auto next = rest.begin();
    for (;;) {
        if (next == rest.end()) return false;
        price = (cost - capped) / measure;
        const double bound = next == rest.begin() ? std::max(price, first_bound) : price;
        const auto band_end =
            next + (band_sorter.partition_below(&*next, rest.data() + rest.size(), bound) - &*next);
        if (band_end == next) return true;  // the smallest budget left is not below the price
        band_sorter.sort(&*next, &*next + (band_end - next));
        for (; next != band_end; ++next) {
            price = (cost - capped) / measure;
            if (!(price * 1.0 > *next)) return true;
            capped += *next;
            measure -= 1.0;
        }
    }
}

}  // namespace zuvenk::detail
