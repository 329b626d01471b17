// Tie-breaking: keep the cheapest of the tied projects, then the best supported.
#include <algorithm>
#include <cstddef>
#include <limits>

#include "equal_shares.h"

using namespace zuvenk;

namespace {

// Stable in-place removal of every entry that `keep` rejects.
template <class Keep>
void keep_if(IdList& result, Keep keep) {
    result.erase(std::remove_if(result.begin(), result.end(), [&](const std::string& id) { return !keep(id); }),
                 result.end());
}

}  // namespace

IdList break_ties(const IdList& /*voters*/, const IdList& projects, const CostMap& cost,
                  const RealUtilities& utilities, const IdList& choices) {
    std::unordered_map<std::string, double> totals;
    for (const auto& p : projects) {
        double total = 0.0;
        for (const auto& pair : utilities.at(p)) total += pair.second;
        totals[p] = total;
    }

    IdList result = choices;
    if (result.empty()) return result;

    double min_cost = cost.at(result.front());
    for (std::size_t i = 1; i < result.size(); ++i) {
        const double c = cost.at(result[i]);
        if (c < min_cost) min_cost = c;
    }
    // A NaN cost equals nothing, so its entry always goes.
    keep_if(result, [&](const std::string& id) { return cost.at(id) == min_cost; });
    if (result.empty()) return result;  // a NaN cost at the first entry removes every entry

    // An entry missing from `projects` has total 0.0; reading it must not fail.
    auto total_of = [&](const std::string& id) {
        const auto it = totals.find(id);
        return it == totals.end() ? 0.0 : it->second;
    };
    double max_total = total_of(result.front());
    for (std::size_t i = 1; i < result.size(); ++i) {
        const double t = total_of(result[i]);
        if (t > max_total) max_total = t;
    }
    keep_if(result, [&](const std::string& id) { return total_of(id) == max_total; });
    return result;
}

IdList break_ties(const IdList& /*voters*/, const IdList& /*projects*/, const CostMap& cost,
                  const IntUtilities& utilities, const IdList& choices) {
    IdList result = choices;

    // The running minimum starts at the largest finite double, so an infinite
    // cost never becomes the minimum and a NaN cost removes only its own entry.
    double min_cost = std::numeric_limits<double>::max();
    for (const auto& id : result) {
        const double c = cost.at(id);
        if (c < min_cost) min_cost = c;
    }
    // A NaN cost equals nothing, so its entry always goes.
    keep_if(result, [&](const std::string& id) { return cost.at(id) == min_cost; });
    if (result.empty()) return result;

    std::size_t max_supporters = 0;
    for (const auto& id : result) {
        const std::size_t n = utilities.at(id).size();
        if (n > max_supporters) max_supporters = n;
    }
    keep_if(result, [&](const std::string& id) { return utilities.at(id).size() == max_supporters; });
    return result;
}
