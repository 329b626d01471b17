// The explanation of a rule's outcome, recorded from the engine's own run
// (run_explainer.h): for the zuvenk package's module, not for native callers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../equal_shares.h"
#include "cancellation.h"

namespace zuvenk::detail {

enum class ExplainedRule { equal_shares, equal_shares_utils, equal_shares_add1 };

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
};

// The rule's outcome; with `ties_listed` a tie that break_ties leaves
// standing funds the project listed first in `projects` (EngineOptions), and
// otherwise fails with UnresolvedTie. For equal_shares the utility values
// are not read.
Decision decide(ExplainedRule rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                RealUtilities utilities, double total_budget, bool ties_listed, Cancellation cancellation);

// Explains the outcome that decide() returns; fails as it fails.
Explanation explain(ExplainedRule rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                    RealUtilities utilities, double total_budget, bool ties_listed, Cancellation cancellation);

}  // namespace zuvenk::detail
