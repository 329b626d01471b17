/*
 * Runs voting rules at a fixed total budget and wraps them in a completion that reruns them at
 * other budgets. A plain rule picks a model and hands the election to run_passes; the completed
 * forms wrap such a rule in a callable taking only a budget, which the completion helper adapts
 * for detail::complete_add_one. RunsOnce is a callable of the same shape that remembers outcomes
 * and failures by budget, so several completions can share its runs if they are given the same
 * object.
 */
#include "plain_rules.h"

#include <cstring>
#include <functional>

#include "detail/add_one_loop.h"
#include "plain_pass_loop.h"

namespace zuvenk::reference {

// The caller's own utilities go to run_passes by non-const reference. A caller that needs them
// unchanged for another run has to pass a copy.
IdList equal_shares(const IdList& voters, const IdList& projects, const CostMap& cost, IntUtilities& utilities,
                    double total_budget) {
    return run_passes<CountingModel>(voters, projects, cost, utilities, total_budget);
}

// Taking the utilities by value gives run_passes a copy of its own to work on, so the caller's
// table stays as it was and can serve the next budget.
IdList equal_shares_utils(const IdList& voters, const IdList& projects, const CostMap& cost,
                          RealUtilities utilities, double total_budget) {
    return run_passes<WeightedModel>(voters, projects, cost, utilities, total_budget);
}

namespace {

// Unwatched: nothing settles or is skipped, every raise is a run.
template <class Rule>
detail::Completion completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                              double total_budget, std::size_t max_raises, detail::RaiseWhile raise_while,
                              Rule rule) {
    // The watch argument is left unnamed and unused: whatever the loop asks for, the rule runs in
    // full at that budget and reports not_yet.
    auto run = [&](double budget, detail::Watch) {
        return detail::RunResult{rule(budget), detail::Verdict::not_yet, false};
    };
    // The loop gets only the number of voters; the rule already holds the ids through its
    // captures. Both limits take the same number.
    return detail::complete_add_one(voters.size(), projects, cost, total_budget, run,
                                    detail::RaiseLimits{max_raises, max_raises}, raise_while);
}

template <class Rule>
IdList complete(const IdList& voters, const IdList& projects, const CostMap& cost, double total_budget,
                std::size_t max_raises, detail::RaiseWhile raise_while, Rule rule) {
    return completion(voters, projects, cost, total_budget, max_raises, raise_while, rule).outcome;
}

}  // namespace

IdList equal_shares_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                         const RealUtilities& utilities, double total_budget, std::size_t max_raises,
                         detail::RaiseWhile raise_while) {
    return complete(voters, projects, cost, total_budget, max_raises, raise_while,
                    [&](double budget) { return equal_shares_utils(voters, projects, cost, utilities, budget); });
}

IdList equal_shares_drawn(const IdList& voters, const IdList& projects, const CostMap& cost, RealUtilities utilities,
                          double total_budget) {
    return run_passes<DrawnModel>(voters, projects, cost, utilities, total_budget);
}

IdList equal_shares_drawn_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                               const RealUtilities& utilities, double total_budget, std::size_t max_raises,
                               detail::RaiseWhile raise_while) {
    return complete(voters, projects, cost, total_budget, max_raises, raise_while,
                    [&](double budget) { return equal_shares_drawn(voters, projects, cost, utilities, budget); });
}

detail::Completion add1_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                                   const RealUtilities& utilities, double total_budget, std::size_t max_raises,
                                   detail::RaiseWhile raise_while, bool drawn) {
    // The choice of rule is made inside the callable, so one completion uses the same rule at each
    // budget.
    return completion(voters, projects, cost, total_budget, max_raises, raise_while, [&](double budget) {
        return drawn ? equal_shares_drawn(voters, projects, cost, utilities, budget)
                     : equal_shares_utils(voters, projects, cost, utilities, budget);
    });
}

IdList RunsOnce::operator()(double budget) {
    std::uint64_t bits;
    // Copying the bytes gives a key with exact equality. As doubles, 0.0 and -0.0 compare equal
    // and would share an entry, while a NaN differs from itself and would never be found again.
    std::memcpy(&bits, &budget, sizeof bits);
    if (const auto found = outcomes_.find(bits); found != outcomes_.end()) return found->second;
    if (const auto found = failures_.find(bits); found != failures_.end()) std::rethrow_exception(found->second);
    try {
        // The rule finishes before anything is inserted, so a throw leaves no half-made outcome
        // behind.
        return outcomes_.emplace(bits, rule_(budget)).first->second;
    } catch (...) {
        failures_.emplace(bits, std::current_exception());
        throw;
    }
}

RunsOnce real_runs(const IdList& voters, const IdList& projects, const CostMap& cost, const RealUtilities& utilities,
                   bool drawn) {
    // The election is captured by reference and stays the caller's, while `drawn` is copied
    // because the parameter is gone once this function returns.
    return RunsOnce([&voters, &projects, &cost, &utilities, drawn](double budget) {
        return drawn ? equal_shares_drawn(voters, projects, cost, utilities, budget)
                     : equal_shares_utils(voters, projects, cost, utilities, budget);
    });
}

detail::Completion add1_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                                   double total_budget, std::size_t max_raises, detail::RaiseWhile raise_while,
                                   RunsOnce& runs) {
    // completion takes its rule by value. Without std::ref it would fill a copy of the runs and
    // drop it, and the next completion would start with nothing remembered.
    return completion(voters, projects, cost, total_budget, max_raises, raise_while, std::ref(runs));
}

IdList equal_shares_counting_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                                  const IntUtilities& utilities, double total_budget, std::size_t max_raises,
                                  detail::RaiseWhile raise_while) {
    return complete(voters, projects, cost, total_budget, max_raises, raise_while, [&](double budget) {
        // equal_shares takes a non-const reference, so each budget starts from a fresh copy,
        // untouched by the run before.
        IntUtilities copy = utilities;
        return equal_shares(voters, projects, cost, copy, budget);
    });
}

}  // namespace zuvenk::reference
