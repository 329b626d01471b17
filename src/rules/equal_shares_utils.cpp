// Method of Equal Shares with real-valued utilities.
#include <utility>

#include "detail/cancellable_rules.h"
#include "detail/engine.h"
#include "equal_shares.h"

using namespace zuvenk;
using namespace zuvenk::detail;

IdList zuvenk::detail::equal_shares_utils(const IdList& voters, const IdList& projects, const CostMap& cost,
                                          RealUtilities utilities, double total_budget, Cancellation cancellation) {
    // The map is this call's own copy, so a change made to it, such as an empty list for a project
    // that has none, does not reach the caller.
    auto election = intern_election<Weighted>(voters, projects, cost, utilities);
    RunScratch scratch;
    scratch.cancellation = cancellation;
    // No sorted order is written back here, on success or failure, as equal_shares must do: the
    // copy ends with the call.
    return run_engine<Weighted>(election, total_budget, scratch);
}

IdList equal_shares_utils(const IdList& voters, const IdList& projects, const CostMap& cost,
                          RealUtilities utilities, double total_budget) {
    return detail::equal_shares_utils(voters, projects, cost, std::move(utilities), total_budget, Cancellation{});
}
