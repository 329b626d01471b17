// Method of Equal Shares where every supporter counts once.
#include "detail/pass_loop.h"
#include "equal_shares.h"

using namespace zuvenk;

IdList equal_shares(const IdList& voters, const IdList& projects, const CostMap& cost, IntUtilities& utilities,
                    double total_budget) {
    return detail::run_passes<detail::CountingModel>(voters, projects, cost, utilities, total_budget);
}
