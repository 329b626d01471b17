// Add-one completion of equal_shares_utils, every run on one interned election.
#include <algorithm>
#include <utility>

#include "detail/add_one_loop.h"
#include "detail/cancellable_rules.h"
#include "detail/engine.h"
#include "detail/settlement_witness.h"
#include "equal_shares.h"

using namespace zuvenk;
using namespace zuvenk::detail;

namespace zuvenk::detail {

Completion add_one_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                              RealUtilities& utilities, double total_budget, RaiseLimits limits,
                              Cancellation cancellation, Ties ties) {
    auto election = intern_election<Weighted>(voters, projects, cost, utilities);
    // Every run reads the lists: intern them all once.
    election.intern_all();
    // Runs reorder the election's lists; each starts from them as given.
    const std::vector<Entry> initial = election.entries;
    RunScratch scratch;
    scratch.cancellation = cancellation;
    scratch.options.ties = ties;
    SettlementWitness witness(election);
    // A run puts back the lists it reordered.
    auto restore_reordered = [&] {
        for (std::uint32_t c = 0; c < scratch.sorted.size(); ++c) {
            if (!scratch.sorted[c]) continue;
            const Candidate& candidate = election.candidates[c];
            std::copy(initial.begin() + candidate.begin, initial.begin() + candidate.end,
                      election.entries.begin() + candidate.begin);
        }
    };
    auto run = [&](double budget, Watch watch) {
        RunResult result;
        witness.begin(watch);
        try {
            result.outcome = run_engine<Weighted>(election, budget, scratch, witness);
        } catch (...) {
            restore_reordered();  // a probe that fails is followed by more runs
            throw;
        }
        restore_reordered();
        if (watch == Watch::step) result.verdict = witness.verdict();
        if (watch == Watch::probe) result.repeats = witness.repeats();
        return result;
    };
    return complete_add_one(voters, projects, cost, total_budget, run, limits);
}

}  // namespace zuvenk::detail

IdList zuvenk::detail::equal_shares_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                                         RealUtilities utilities, double total_budget, Cancellation cancellation) {
    return add_one_completion(voters, projects, cost, utilities, total_budget, RaiseLimits{}, cancellation).outcome;
}

IdList equal_shares_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                         RealUtilities utilities, double total_budget) {
    return detail::equal_shares_add1(voters, projects, cost, std::move(utilities), total_budget, Cancellation{});
}
