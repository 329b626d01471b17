// The plain rules, the reference for the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <unordered_map>
#include <utility>

#include "detail/add_one_loop.h"
#include "equal_shares.h"

namespace zuvenk::reference {

IdList equal_shares(const IdList& voters, const IdList& projects, const CostMap& cost, IntUtilities& utilities,
                    double total_budget);
IdList equal_shares_utils(const IdList& voters, const IdList& projects, const CostMap& cost,
                          RealUtilities utilities, double total_budget);
// Run the completion around plain runs of equal_shares_utils, or of
// equal_shares, without looking for settlement: a loop that would never end
// stops after `max_raises` raises.
IdList equal_shares_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                         const RealUtilities& utilities, double total_budget, std::size_t max_raises,
                         detail::RaiseWhile raise_while = detail::RaiseWhile::room_left);
// Utilities as supporters draw them, weighed per unit of money (the
// package's drawn model), alone and completed.
IdList equal_shares_drawn(const IdList& voters, const IdList& projects, const CostMap& cost, RealUtilities utilities,
                          double total_budget);
IdList equal_shares_drawn_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                               const RealUtilities& utilities, double total_budget, std::size_t max_raises,
                               detail::RaiseWhile raise_while = detail::RaiseWhile::room_left);
// The same completions with the raises of the run each returns: utilities
// weighted, or as supporters draw them (`drawn`).
detail::Completion add1_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                                   const RealUtilities& utilities, double total_budget, std::size_t max_raises,
                                   detail::RaiseWhile raise_while, bool drawn);

// The plain runs of one rule on one election, each budget's run made once
// however often it is asked for: the completions raising while room is left
// and while the next raise fits meet the same budgets, and the run at the
// total budget is the first of each. A run that failed fails again with the
// same exception. The rule reads the election in place: it must outlive the
// runs.
class RunsOnce {
public:
    explicit RunsOnce(std::function<IdList(double budget)> rule) : rule_(std::move(rule)) {}
    IdList operator()(double budget);

private:
    std::function<IdList(double)> rule_;
    // By the budget's bits: a run at -0.0 or at a NaN is its own.
    std::unordered_map<std::uint64_t, IdList> outcomes_;
    std::unordered_map<std::uint64_t, std::exception_ptr> failures_;
};

// The runs of equal_shares_utils, or of utilities as supporters draw them (`drawn`).
RunsOnce real_runs(const IdList& voters, const IdList& projects, const CostMap& cost, const RealUtilities& utilities,
                   bool drawn);
// The completion around those runs, as add1_completion makes it.
detail::Completion add1_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                                   double total_budget, std::size_t max_raises, detail::RaiseWhile raise_while,
                                   RunsOnce& runs);

IdList equal_shares_counting_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                                  const IntUtilities& utilities, double total_budget, std::size_t max_raises,
                                  detail::RaiseWhile raise_while = detail::RaiseWhile::room_left);

}  // namespace zuvenk::reference
