// The usual method of participatory budgets, and the greedy fill that
// completes an outcome of the Method of Equal Shares with it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "../equal_shares.h"
#include "package_only.h"

namespace zuvenk::detail {

// Each project's votes: supporters, or summed points (a missing project has none).
using Votes = std::unordered_map<std::string, double>;

struct GreedyOptions {
    // Skip a project that no longer fits and go on; otherwise stop at the first.
    bool skip = true;
    // Fund only projects with at least this many votes; a project without
    // votes is never funded, whatever the threshold.
    double threshold = 0.0;
};

// What became of a project at its turn.
enum class TurnResult : std::uint8_t {
    funded,
    does_not_fit,     // more than what was left; passed over (or, costing more than the budget, never a stop)
    stops_the_run,    // without skipping: the first that did not fit, where the run stopped
    after_the_stop,   // without skipping: its turn came after the run stopped
    below_threshold,  // fewer votes than the threshold
    no_votes,
    funded_before,    // a fill's: funded already
};

// A project's turn, in the order the projects were taken.
struct GreedyTurn {
    std::uint32_t project;  // its index in `projects`
    double votes;           // as ranked: not a number counts as none
    double left;            // what was left of the budget when its turn came
    TurnResult result;
};

// The projects of `projects` by descending votes, equal votes in their order
// in `projects` (as cities break them: the project listed first); each is
// funded while it fits in what the projects of `funded_before` (already
// funded, not repeated) leave of the budget. Without skipping, the first
// project that does not fit stops the run, unless it costs more than the
// whole budget (a project no budget could fund, such as a withdrawn one
// coded with a huge cost). Returns the projects it adds, in funding order,
// and where `turns` is given, every project's turn. What is spent is summed
// in funding order from the cost of `funded_before`, so that whole costs
// stay exact; a project fits when spent + cost <= budget.
IdList greedy_selection(const IdList& projects, const CostMap& cost, const Votes& votes, double budget,
                        GreedyOptions options, const IdList& funded_before = {},
                        std::vector<GreedyTurn>* turns = nullptr);

}  // namespace zuvenk::detail
