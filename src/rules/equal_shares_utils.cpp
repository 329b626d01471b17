// Method of Equal Shares with real-valued utilities.
#include <utility>

#include "detail/engine.h"
#include "equal_shares.h"

using namespace zuvenk;
using namespace zuvenk::detail;

IdList equal_shares_utils(const IdList& voters, const IdList& projects, const CostMap& cost,
                          RealUtilities utilities, double total_budget) {
    auto election = intern_election<Weighted>(voters, projects, cost, utilities);
    RunScratch scratch;
    return run_engine<Weighted>(election, election.entries, total_budget, scratch);
}
