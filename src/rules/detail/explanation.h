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
        std::uint32_t dropped_in_pass;  // 1-based; 0: not dropped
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
};

// Explains the rule's outcome; fails as the rule fails. For equal_shares the
// utility values are not read.
Explanation explain(ExplainedRule rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                    RealUtilities utilities, double total_budget, Cancellation cancellation);

}  // namespace zuvenk::detail
