/*
 * Ranks the projects by votes once, then walks that ranking, giving each project one result; only
 * a funded one changes what is spent. The cost of projects funded earlier is counted before the
 * walk starts.
 */
#include "greedy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace zuvenk::detail {
namespace {

struct Ranked {
    double votes;  // not a number counts as none
    std::uint32_t index;
};

}  // namespace

IdList greedy_selection(const IdList& projects, const CostMap& cost, const Votes& votes, double budget,
                        GreedyOptions options, const IdList& funded_before, std::vector<GreedyTurn>* turns) {
    std::unordered_set<std::string> funded(funded_before.begin(), funded_before.end());
    double spent = 0.0;
    for (const auto& p : funded_before) spent += cost.at(p);

    std::vector<Ranked> ranked;
    ranked.reserve(projects.size());
    for (std::uint32_t i = 0; i < projects.size(); ++i) {
        const auto found = votes.find(projects[i]);
        // NaN must become 0 here, since the sort needs a consistent ordering and NaN compares
        // false with everything.
        const double v = found == votes.end() || std::isnan(found->second) ? 0.0 : found->second;
        cost.at(projects[i]);  // a project without a cost fails here, as it always has, whatever its turn
        ranked.push_back({v, i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.votes > b.votes; });

    IdList added;
    bool stopped = false;
    for (const Ranked& r : ranked) {
        const std::string& p = projects[r.index];
        const double c = cost.at(p);
        TurnResult result;
        // The first test that matches names the result, so an already funded project without votes
        // is reported as no_votes.
        if (!(r.votes > 0.0)) {
            result = TurnResult::no_votes;
        } else if (!(r.votes >= options.threshold)) {
            result = TurnResult::below_threshold;
        } else if (funded.count(p) != 0) {
            result = TurnResult::funded_before;
        } else if (stopped) {
            result = TurnResult::after_the_stop;
        } else if (spent + c <= budget) {
            result = TurnResult::funded;
        } else if (options.skip || !(c <= budget)) {
            // With budget 100 and 70 spent, a cost of 120 lands here even without skipping, while
            // a cost of 40 stops the run.
            result = TurnResult::does_not_fit;
        } else {
            result = TurnResult::stops_the_run;
            stopped = true;
        }
        if (turns != nullptr) turns->push_back({r.index, r.votes, budget - spent, result});
        if (result == TurnResult::funded) {
            added.push_back(p);
            // An id repeated in `projects` then meets funded_before at its next turn and is not
            // paid twice.
            funded.insert(p);
            spent += c;
        }
        // When turns are recorded, the walk goes on to log the rest as unfunded.
        if (stopped && turns == nullptr) break;
    }
    return added;
}

}  // namespace zuvenk::detail
