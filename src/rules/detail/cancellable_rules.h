// The rules with a cancellation flag, for callers that can stop a computation
// from another thread (the zuvenk package's own module). The public functions
// are these with no flag.
#pragma once

#include "../equal_shares.h"
#include "cancellation.h"

namespace zuvenk::detail {

IdList equal_shares(const IdList& voters, const IdList& projects, const CostMap& cost, IntUtilities& utilities,
                    double total_budget, Cancellation cancellation);

IdList equal_shares_utils(const IdList& voters, const IdList& projects, const CostMap& cost,
                          RealUtilities utilities, double total_budget, Cancellation cancellation);

IdList equal_shares_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                         RealUtilities utilities, double total_budget, Cancellation cancellation);

}  // namespace zuvenk::detail
