// The arithmetic of examining one candidate, shared by the engine's passes
// and by the explanations that ask what another cost would have changed.
#pragma once

#include <vector>

#include "interned_election.h"
#include "supporter_sort.h"

namespace zuvenk::detail {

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
bool score_of_sorted_list(EntryRange list, double cost, double opening, const std::vector<double>& budgets,
                          double& score, std::size_t* capped_count = nullptr) {
    double measure = opening;
    double capped = 0.0;
    std::size_t count = 0;
    for (const Entry& entry : list) {
        const double budget = budgets[entry.voter];
        const double price = (cost - capped) / measure;
        if (price * Model::weight(entry) > budget) {
            capped += budget;
            measure -= Model::weight(entry);
            ++count;
            continue;
        }
        score = Model::score(cost, price);
        if (capped_count != nullptr) *capped_count = count;
        return true;
    }
    return false;
}

}  // namespace zuvenk::detail
