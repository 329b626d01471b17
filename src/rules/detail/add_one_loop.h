// The add-one completion around runs of equal_shares_utils.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>

#include "../equal_shares.h"

namespace zuvenk::detail {

// One run: its outcome, and whether it was watched and found settled
// (settlement.h).
struct RunResult {
    IdList outcome;
    bool settled = false;
};

// Raises after which a completion that neither ended nor settled stops with
// the last outcome it accepted. Only input outside the settlement argument
// gets that far (utilities that are zero, negative or not finite, a voter
// listed twice in one list with two utilities, supporters outside `voters`
// in a list of fractional utilities, ties decided by inexact totals): there
// no finite number of runs proves that the outcome is final. The add-one
// completions of real city elections end after a few hundred runs.
inline constexpr std::size_t kMaxRaises = 100000;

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
                        Run&& run, std::size_t max_raises = kMaxRaises) {
    IdList current = run(total_budget, false).outcome;

    // The base budget: n times the per-voter share truncated toward zero.
    // An empty `voters`, or a share that is not finite, gives no budget to
    // raise: the outcome of the first run stands.
    const double n = static_cast<double>(voters.size());
    const double quotient = total_budget / n;
    if (!std::isfinite(quotient)) return current;
    double run_budget = n * std::trunc(quotient);

    double spent = total_cost(current, cost);
    for (std::size_t raises = 0; leaves_room(projects, current, spent, cost, total_budget); ++raises) {
        const double next_budget = run_budget + n;
        // The same budget again repeats the accepted run for ever.
        if (raises > 0 && next_budget == run_budget) break;
        if (raises == max_raises) break;
        run_budget = next_budget;

        RunResult next = run(run_budget, std::isfinite(run_budget));
        const double next_cost = total_cost(next.outcome, cost);
        if (!(total_budget >= next_cost)) break;
        current = std::move(next.outcome);
        spent = next_cost;
        // Every later run funds the same projects in the same order.
        if (next.settled) break;
    }
    return current;
}

// equal_shares_add1 with a chosen cap on raises.
IdList add_one_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                          RealUtilities& utilities, double total_budget, std::size_t max_raises);

}  // namespace zuvenk::detail
