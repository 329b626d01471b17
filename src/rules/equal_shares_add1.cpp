// Add-one completion of equal_shares_utils, every run on one interned election.
#include <algorithm>
#include <utility>

#include "detail/add_one_loop.h"
#include "detail/engine.h"
#include "detail/settlement.h"
#include "equal_shares.h"

using namespace zuvenk;
using namespace zuvenk::detail;

namespace {

using Election = InternedElection<RealSupporters>;

// Watches runs for the settlement conditions (settlement.h).
class SettlementWitness {
public:
    SettlementWitness(const Election& election, const std::vector<Entry>& entries) : election_(election) {
        traits_.reserve(election.candidates.size());
        for (const Candidate& c : election.candidates)
            traits_.push_back(list_traits(Span<const Entry>{entries.data() + c.begin, entries.data() + c.end},
                                          [](const Entry& e) { return e.voter; },
                                          [](const Entry& e) { return e.utility; }));
    }

    void begin_run() { verdict_ = Verdict::settles; }
    bool settled() const { return verdict_ == Verdict::settles; }
    bool outside_argument() const { return verdict_ == Verdict::never; }

    void dropped(EntryRange list, double cost) {
        note(drop_verdict(list, cost, [this](const Entry& e) { return election_.is_voter(e); }));
    }

    void evaluated(std::uint32_t c, EntryRange list, double cost, double total_utility, double backing,
                   const std::vector<double>& budgets) {
        if (verdict_ == Verdict::never) return;
        note(evaluation_verdict(list, traits_[c], cost, total_utility, backing,
                                [this](const Entry& e) { return election_.is_voter(e); },
                                [&](const Entry& e) { return budgets[e.voter]; },
                                [](const Entry& e) { return e.utility; }));
    }

    void tied(const std::vector<std::uint32_t>& best) {
        note(tie_verdict(best, [&](std::uint32_t c) { return election_.candidates[c].cost; },
                         [&](std::uint32_t c) { return traits_[c]; }));
    }

private:
    void note(Verdict v) { verdict_ = worse(verdict_, v); }

    const Election& election_;
    std::vector<ListTraits> traits_;
    Verdict verdict_ = Verdict::settles;
};

}  // namespace

namespace zuvenk::detail {

IdList add_one_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                          RealUtilities& utilities, double total_budget, RaiseLimits limits) {
    auto election = intern_election<Weighted>(voters, projects, cost, utilities);
    // Every run reads the lists: intern them all once.
    election.intern_all();
    const std::vector<Entry> initial = std::move(election.entries);
    std::vector<Entry> working = initial;
    RunScratch scratch;
    SettlementWitness witness(election, initial);
    // Each run starts from the lists as given: a run puts back the lists it reordered.
    auto restore_reordered = [&] {
        for (std::uint32_t c = 0; c < scratch.sorted.size(); ++c) {
            if (!scratch.sorted[c]) continue;
            const Candidate& candidate = election.candidates[c];
            std::copy(initial.begin() + candidate.begin, initial.begin() + candidate.end,
                      working.begin() + candidate.begin);
        }
    };
    auto run = [&](double budget, bool watch) {
        RunResult result;
        if (watch) witness.begin_run();
        result.outcome = watch ? run_engine<Weighted>(election, working, budget, scratch, witness)
                               : run_engine<Weighted>(election, working, budget, scratch);
        result.settled = watch && witness.settled();
        result.outside_argument = !watch || witness.outside_argument();
        restore_reordered();
        return result;
    };
    return complete_add_one(voters, projects, cost, total_budget, run, limits);
}

}  // namespace zuvenk::detail

IdList equal_shares_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                         RealUtilities utilities, double total_budget) {
    return add_one_completion(voters, projects, cost, utilities, total_budget, RaiseLimits{});
}
