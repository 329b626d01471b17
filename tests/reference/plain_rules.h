// The plain rules, the reference for the engine.
#pragma once

#include <cstddef>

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
IdList equal_shares_counting_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                                  const IntUtilities& utilities, double total_budget, std::size_t max_raises,
                                  detail::RaiseWhile raise_while = detail::RaiseWhile::room_left);

}  // namespace zuvenk::reference
