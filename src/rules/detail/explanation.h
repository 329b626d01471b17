// The explanation of a rule's outcome, recorded from the engine's own run
// (run_recorder.h): for the zuvenk package's module, not for native callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../equal_shares.h"
#include "cancellation.h"
#include "decision.h"
#include "rule_table.h"

namespace zuvenk::detail {

struct Explanation {
    struct Round {
        std::string project;
        double cost, score, price;
        std::uint32_t supporters, paid_in_full, capped;
        double paid;
    };
    struct NotFunded {
        std::string project;
        const char* reason;  // cost_not_positive, no_supporters, no_supporter_among_voters,
                             // utility_not_positive, dropped, never_priced
        std::uint32_t dropped_in_round;  // 1-based; 0: not dropped
        double shortfall;               // NaN: not a candidate
        double cost_needed;             // NaN: no cost would have been funded
    };

    IdList outcome;
    double run_budget;     // the budget of the explained run
    std::uint64_t raises;  // add-one: its raises above the base
    double share;          // each voter's starting budget in that run
    std::vector<Round> rounds;
    std::vector<NotFunded> not_funded;                      // in `projects` order
    std::vector<std::pair<std::string, double>> funded_margin;  // highest cost still funded
    std::vector<double> spent_shares;  // per distinct voter, in `voters` order
    std::size_t with_funded_project;   // distinct voters supporting a funded project
    std::vector<DecidedTie> ties;      // decided by listing
    IdList filled;                     // added after the run by the greedy fill, in funding order
    // Whether the boundaries (funded_margin's costs, cost_needed) were
    // computed; where they were not, they are NaN.
    bool boundaries = true;
};

// For one project, the boundary of the run at `run_budget` (no completion,
// no fill) as the project's cost moves: funded there, the highest cost at
// which that run still funds it; not funded, the highest cost at which it
// would. Verified by runs: funded at it, not a relative 1e-9 above. Nothing
// when no cost would do, the project is no candidate, or the run fails on a
// tie.
std::optional<double> run_boundary_of(ModelKind model, const IdList& voters, const IdList& projects,
                                      const CostMap& cost, RealUtilities utilities, double run_budget,
                                      const std::string& project, bool ties_listed, Cancellation cancellation);

// The same for a table of ballots of distinct voters (ballot_election.h), with utilities (not Counting).
std::optional<double> run_boundary_of_ballots(ModelKind model, const BallotArrays& ballots, const IdList& projects,
                                              const CostMap& cost, double run_budget, const std::string& project,
                                              bool ties_listed, Cancellation cancellation);
// Explains the outcome that decision_of() returns; fails as it fails.
// `boundaries`: whether to compute each project's boundary, a few runs per
// project (without them an explanation costs about one decision).
Explanation explanation_of(const Procedure& procedure, const IdList& voters, const IdList& projects, const CostMap& cost,
                           RealUtilities utilities, double total_budget, bool ties_listed, Cancellation cancellation,
                           bool boundaries = true);

// The same for a table of ballots of distinct voters (ballot_election.h),
// with utilities (not Counting): what explanation_of gives for the maps the
// package would build from it.
Explanation explanation_of_ballots(const Procedure& procedure, const BallotArrays& ballots, const IdList& projects,
                                   const CostMap& cost, double total_budget, bool ties_listed,
                                   Cancellation cancellation, bool boundaries = true);

}  // namespace zuvenk::detail
