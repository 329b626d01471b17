// Method of Equal Shares where every supporter counts once.
#include <utility>

#include "detail/cancellable_rules.h"
#include "detail/engine.h"
#include "equal_shares.h"

using namespace zuvenk;
using namespace zuvenk::detail;

namespace {

// Puts each list that a pass sorted into its new order in the caller's map,
// where the rule sorts it in place.
void reorder_callers_lists(const InternedElection<IntSupporters>& election, const std::vector<char>& sorted) {
    IntSupporters reordered;
    for (std::size_t c = 0; c < election.candidates.size(); ++c) {
        if (!sorted[c]) continue;
        IntSupporters& list = *election.lists[c];
        reordered.clear();
        for (const Entry& entry : election.list_of(c)) reordered.push_back(std::move(list[entry.position]));
        list.swap(reordered);
    }
}

}  // namespace

IdList zuvenk::detail::equal_shares(const IdList& voters, const IdList& projects, const CostMap& cost,
                                    IntUtilities& utilities, double total_budget, Cancellation cancellation) {
    auto election = intern_election<Counting>(voters, projects, cost, utilities);
    RunScratch scratch;
    scratch.cancellation = cancellation;
    try {
        IdList outcome = run_engine<Counting>(election, total_budget, scratch);
        reorder_callers_lists(election, scratch.sorted);
        return outcome;
    } catch (...) {
        // The lists sorted before a failure stay sorted.
        reorder_callers_lists(election, scratch.sorted);
        throw;
    }
}

IdList equal_shares(const IdList& voters, const IdList& projects, const CostMap& cost, IntUtilities& utilities,
                    double total_budget) {
    return detail::equal_shares(voters, projects, cost, utilities, total_budget, Cancellation{});
}
