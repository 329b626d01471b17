// Deciding an election for the zuvenk package's module: a rule of the table
// (rule_table.h) chooses the run whose outcome it returns (for add-one, the
// completion's, add_one_completion.h), and that run is made with the ties it
// decides by listing recorded. Explanations (explanation.h) explain the same
// run.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../equal_shares.h"
#include "add_one_completion.h"
#include "add_one_loop.h"
#include "ballot_election.h"
#include "cancellation.h"
#include "greedy.h"
#include "interned_election.h"
#include "rule_table.h"
#include "run_observer.h"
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
    std::size_t filled = 0;  // the last `filled` projects of the outcome come from the greedy fill
};

// How an election is decided: the rule's utility model, the completion
// around its runs, and a greedy fill of what the outcome leaves.
struct Procedure {
    ModelKind model;
    CompletionKind completion;
    const Votes* fill = nullptr;  // the votes of the greedy fill; none: no fill
};

inline Procedure procedure_of(const RuleEntry& rule) { return Procedure{rule.model, rule.completion}; }

// The package's bound on a completion's runs (RaiseLimits::runs): a million
// runs take seconds on a small election and days on a city's, far beyond
// the few thousand of real completions.
inline RaiseLimits package_limits() {
    RaiseLimits limits;
    limits.runs = 1000000;
    return limits;
}

// A tie that stands names its projects, unless ties are decided by listing.
inline Ties tie_handling(bool ties_listed) { return ties_listed ? Ties::listed : Ties::fail_naming_projects; }

// The run whose outcome a rule returns.
struct ChosenRun {
    double budget;
    std::uint64_t raises;
    std::optional<IdList> outcome;  // add-one: what the completion returned
};

// The completion's runs are made on `election`, whose lists each run puts
// back in the order they were interned in: a run made on it afterwards starts
// as on a fresh one. For Counting, Weighted and Drawn.
template <class Model>
ChosenRun chosen_run_on(const Procedure& procedure, InternedElection<typename Model::Supporters>& election,
                        const IdList& projects, const CostMap& cost, double total_budget, Ties ties,
                        Cancellation cancellation);

// A run made again must give the outcome that the completion returned: the
// completion's runs start from the lists as given, as every run made again does.
void check_same_run(const ChosenRun& chosen, const IdList& outcome);

// equal_shares' supporter lists: it counts supporters and reads no utility.
IntUtilities counted(const RealUtilities& utilities);

// act(Model{}, utilities) with the rule's utility model and the utilities as
// that model takes them.
template <class Act>
auto with_model(ModelKind model, RealUtilities& utilities, Act&& act) {
    if (model == ModelKind::counting) {
        IntUtilities counting = counted(utilities);
        return act(Counting{}, counting);
    }
    if (model == ModelKind::drawn) return act(Drawn{}, utilities);
    return act(Weighted{}, utilities);
}

// act(Model{}) with the rule's utility model, for a ballot table: with
// utilities, never by counting supporters.
template <class Act>
auto with_ballot_model(ModelKind model, Act&& act) {
    if (model == ModelKind::counting)
        throw std::invalid_argument("a ballot table is decided with utilities, not by counting supporters");
    if (model == ModelKind::drawn) return act(Drawn{});
    return act(Weighted{});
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

// The outcome of the procedure; with `ties_listed` a tie that break_ties
// leaves standing funds the project listed first in `projects`, and
// otherwise fails with UnresolvedTie. For Counting the utility values are
// not read.
Decision decision_of(const Procedure& procedure, const IdList& voters, const IdList& projects, const CostMap& cost,
                     RealUtilities utilities, double total_budget, bool ties_listed, Cancellation cancellation);

// The same for a table of ballots of distinct voters (ballot_election.h),
// with utilities (not Counting): what decision_of gives for the maps the
// package would build from it.
Decision decision_of_ballots(const Procedure& procedure, const BallotArrays& ballots, const IdList& projects,
                             const CostMap& cost, double total_budget, bool ties_listed, Cancellation cancellation);

// Steps of a completion shared between decisions (run_memo.h): before a
// step, the outcome of its run where it is known without making it; for a
// step made, an observer to watch its run as well (none: not watched), and
// its outcome once made.
class SharedSteps {
public:
    virtual const IdList* known(double budget) = 0;
    virtual RunObserver* watcher(double budget) = 0;
    virtual void made(double budget, const IdList& outcome) = 0;

protected:
    ~SharedSteps() = default;
};

// decision_of_ballots with the completion's steps shared. Its result is
// decision_of_ballots': a known run is taken as a step that skips nothing,
// the run chosen is made again and must give the outcome taken, and where a
// step made meets input outside the settlement argument, or the runs reach
// the package's bound, the decision is made again without sharing.
Decision decision_of_ballots(const Procedure& procedure, const BallotArrays& ballots, const IdList& projects,
                             const CostMap& cost, double total_budget, bool ties_listed, Cancellation cancellation,
                             SharedSteps& shared);

// The projects that the procedure's greedy fill adds to `outcome`, in funding order.
IdList filled_projects(const Procedure& procedure, const IdList& projects, const CostMap& cost, double total_budget,
                       const IdList& outcome);

}  // namespace zuvenk::detail
