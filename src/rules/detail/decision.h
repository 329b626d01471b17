// Deciding an election for the zuvenk package's module: a rule of the table
// (rule_table.h) chooses the run whose outcome it returns (for add-one, the
// completion's), and that run is made with the ties it decides by listing
// recorded. Explanations (explanation.h) explain the same run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../equal_shares.h"
#include "add_one_loop.h"
#include "cancellation.h"
#include "interned_election.h"
#include "rule_table.h"
#include "tie_recorder.h"
#include "unresolved_tie.h"
#include "utility_models.h"

namespace zuvenk::detail {

// A tie that break_ties left standing, decided for the project listed first.
struct DecidedTie {
    std::uint32_t round;  // the 1-based pass
    std::vector<std::string> tied;
    std::string chosen;
};

// An outcome, the run it comes from, and the ties decided by listing in it.
struct Decision {
    IdList outcome;
    double run_budget;     // the budget of that run
    std::uint64_t raises;  // add-one: its raises above the base
    std::vector<DecidedTie> ties;
};

// The add-one completion of equal_shares_utils with chosen limits, every run
// on one interned election.
Completion add_one_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                              RealUtilities& utilities, double total_budget, RaiseLimits limits,
                              Cancellation cancellation = {}, Ties ties = Ties::fail);

// A tie that stands names its projects, unless ties are decided by listing.
inline Ties tie_handling(bool ties_listed) { return ties_listed ? Ties::listed : Ties::fail_naming_projects; }

// The run whose outcome a rule returns.
struct ChosenRun {
    double budget;
    std::uint64_t raises;
    std::optional<IdList> outcome;  // add-one: what the completion returned
};

// `utilities` is read, not changed: weighted runs reorder only their own entries.
ChosenRun chosen_run(const RuleEntry& rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                     RealUtilities& utilities, double total_budget, Ties ties, Cancellation cancellation);

// A run made again must give the outcome that the completion returned: the
// completion's runs start from the lists as given, as every run made again does.
void check_same_run(const ChosenRun& chosen, const IdList& outcome);

// equal_shares' supporter lists: it counts supporters and reads no utility.
IntUtilities counted(const RealUtilities& utilities);

// act(Model{}, utilities) with the rule's utility model and the utilities as
// that model takes them.
template <class Act>
auto with_model(const RuleEntry& rule, RealUtilities& utilities, Act&& act) {
    if (rule.model == ModelKind::counting) {
        IntUtilities counting = counted(utilities);
        return act(Counting{}, counting);
    }
    return act(Weighted{}, utilities);
}

// The recorded ties with the projects named.
template <class Supporters>
std::vector<DecidedTie> named_ties(const InternedElection<Supporters>& election,
                                   const std::vector<TieRecorder::Tie>& ties) {
    std::vector<DecidedTie> named;
    for (const auto& tie : ties) {
        DecidedTie decided{tie.round, {}, *election.candidates[tie.chosen].id};
        for (const std::uint32_t c : tie.tied) decided.tied.push_back(*election.candidates[c].id);
        named.push_back(std::move(decided));
    }
    return named;
}

// The rule's outcome; with `ties_listed` a tie that break_ties leaves
// standing funds the project listed first in `projects`, and otherwise fails
// with UnresolvedTie. For equal_shares the utility values are not read.
Decision decision_of(const RuleEntry& rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                     RealUtilities utilities, double total_budget, bool ties_listed, Cancellation cancellation);

}  // namespace zuvenk::detail
