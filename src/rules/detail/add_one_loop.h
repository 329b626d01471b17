// The add-one completion around runs of equal_shares_utils.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>

#include "../equal_shares.h"

namespace zuvenk::detail {

// One run: its outcome, whether it was watched and found settled, and whether
// it met input outside the settlement argument (settlement.h).
struct RunResult {
    IdList outcome;
    bool settled = false;
    bool outside_argument = false;
};

// When the completion stops although the described loop would go on.
struct RaiseLimits {
    // Raises after which a run that met input outside the settlement argument
    // (utilities that are zero, negative or not finite, a voter listed twice
    // in one list with two utilities, supporters outside `voters` in a list of
    // fractional utilities, ties that inexact totals decide) ends the
    // completion with the last outcome accepted: for such input no finite
    // number of runs proves that the outcome is final. Other input settles
    // or ends by itself as the budget grows. The add-one completions of real
    // city elections end after a few hundred runs.
    std::size_t outside_argument = 10000;
    // Raises after which the completion ends whatever the input (tests).
    std::size_t any = SIZE_MAX;
};

inline double total_cost(const IdList& outcome, const CostMap& cost) {
    double total = 0.0;
    for (const auto& p : outcome) total += cost.at(p);
    return total;
}

// Whether some project outside the outcome fits in what it leaves.
inline bool leaves_room(const IdList& projects, const IdList& outcome, double spent, const CostMap& cost,
                        double total_budget) {
    const std::unordered_set<std::string> funded(outcome.begin(), outcome.end());
    for (const auto& p : projects) {
        if (funded.count(p) != 0) continue;
        if (total_budget >= spent + cost.at(p)) return true;
    }
    return false;
}

// `run(budget, watch)` runs equal_shares_utils with that budget on a fresh copy
// of the utilities; with `watch` it also reports whether the run settled.
template <class Run>
IdList complete_add_one(const IdList& voters, const IdList& projects, const CostMap& cost, double total_budget,
                        Run&& run, RaiseLimits limits = {}) {
    IdList current = run(total_budget, false).outcome;

    // The base budget: n times the per-voter share truncated toward zero.
    // An empty `voters`, or a share that is not finite, gives no budget to
    // raise: the outcome of the first run stands.
    const double n = static_cast<double>(voters.size());
    const double quotient = total_budget / n;
    if (!std::isfinite(quotient)) return current;
    double run_budget = n * std::trunc(quotient);

    double spent = total_cost(current, cost);
    bool outside_argument = false;
    for (std::size_t raises = 0; leaves_room(projects, current, spent, cost, total_budget); ++raises) {
        const double next_budget = run_budget + n;
        // The same budget again repeats the accepted run for ever.
        if (raises > 0 && next_budget == run_budget) break;
        if (raises >= limits.any || (outside_argument && raises >= limits.outside_argument)) break;
        run_budget = next_budget;

        RunResult next = run(run_budget, std::isfinite(run_budget));
        outside_argument = next.outside_argument;
        const double next_cost = total_cost(next.outcome, cost);
        if (!(total_budget >= next_cost)) break;
        current = std::move(next.outcome);
        spent = next_cost;
        // Every later run funds the same projects in the same order.
        if (next.settled) break;
    }
    return current;
}

// equal_shares_add1 with chosen limits.
IdList add_one_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                          RealUtilities& utilities, double total_budget, RaiseLimits limits);

}  // namespace zuvenk::detail
