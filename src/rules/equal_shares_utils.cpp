// Method of Equal Shares with real-valued utilities.
#include "detail/pass_loop.h"
#include "equal_shares.h"

using namespace zuvenk;

IdList equal_shares_utils(const IdList& voters, const IdList& projects, const CostMap& cost,
                          RealUtilities utilities, double total_budget) {
    return detail::run_passes<detail::WeightedModel>(voters, projects, cost, utilities, total_budget);
}
