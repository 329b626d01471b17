// The usual method of participatory budgets, and the greedy fill that
// completes an outcome of the Method of Equal Shares with it.
#pragma once

#include <string>
#include <unordered_map>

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

// The projects of `projects` by descending votes, equal votes by lower cost,
// then by their order in `projects`; each is funded while it fits in what
// the projects of `funded_before` (already funded, not repeated) leave of the
// budget. Returns the projects it adds, in funding order. What is spent is
// summed in funding order from the cost of `funded_before`, so that whole
// costs stay exact; a project fits when spent + cost <= budget.
IdList greedy_selection(const IdList& projects, const CostMap& cost, const Votes& votes, double budget,
                        GreedyOptions options, const IdList& funded_before = {});

}  // namespace zuvenk::detail
