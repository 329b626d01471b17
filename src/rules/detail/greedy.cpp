#include "greedy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

namespace zuvenk::detail {
namespace {

struct Ranked {
    double votes;  // not a number counts as none
    double cost;   // not a number ranks last
    std::uint32_t index;
};

}  // namespace

IdList greedy_selection(const IdList& projects, const CostMap& cost, const Votes& votes, double budget,
                        GreedyOptions options, const IdList& funded_before) {
    std::unordered_set<std::string> funded(funded_before.begin(), funded_before.end());
    double spent = 0.0;
    for (const auto& p : funded_before) spent += cost.at(p);

    std::vector<Ranked> ranked;
    ranked.reserve(projects.size());
    for (std::uint32_t i = 0; i < projects.size(); ++i) {
        const auto found = votes.find(projects[i]);
        const double v = found == votes.end() || std::isnan(found->second) ? 0.0 : found->second;
        const double c = cost.at(projects[i]);
        ranked.push_back({v, std::isnan(c) ? std::numeric_limits<double>::infinity() : c, i});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.votes != b.votes) return a.votes > b.votes;
        if (a.cost != b.cost) return a.cost < b.cost;
        return a.index < b.index;
    });

    IdList added;
    for (const Ranked& r : ranked) {
        const std::string& p = projects[r.index];
        if (!(r.votes > 0.0 && r.votes >= options.threshold) || funded.count(p) != 0) continue;
        const double c = cost.at(p);
        if (spent + c <= budget) {
            added.push_back(p);
            funded.insert(p);
            spent += c;
        } else if (!options.skip) {
            break;
        }
    }
    return added;
}

}  // namespace zuvenk::detail
