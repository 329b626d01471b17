// Tie-breaking: keep the cheapest of the tied projects, then the best supported.
#include <limits>

#include "detail/tie_filters.h"
#include "equal_shares.h"

using namespace zuvenk;
using namespace zuvenk::detail;

IdList break_ties(const IdList& /*voters*/, const IdList& projects, const CostMap& cost,
                  const RealUtilities& utilities, const IdList& choices) {
    std::unordered_map<std::string, double> totals;
    for (const auto& p : projects) {
        double total = 0.0;
        for (const auto& pair : utilities.at(p)) total += pair.second;
        totals[p] = total;
    }

    IdList result = choices;
    keep_extreme(result, [&](const std::string& id) { return cost.at(id); }, false);
    // An entry missing from `projects` has total 0.0; reading it must not fail.
    keep_extreme(
        result,
        [&](const std::string& id) {
            const auto it = totals.find(id);
            return it == totals.end() ? 0.0 : it->second;
        },
        true);
    return result;
}

IdList break_ties(const IdList& /*voters*/, const IdList& /*projects*/, const CostMap& cost,
                  const IntUtilities& utilities, const IdList& choices) {
    IdList result = choices;
    keep_cheapest_below(result, [&](const std::string& id) { return cost.at(id); },
                        std::numeric_limits<double>::max());
    // Support is the number of pairs; counts never exceed 2^53, so as doubles
    // they compare exactly.
    keep_extreme(result, [&](const std::string& id) { return static_cast<double>(utilities.at(id).size()); },
                 true);
    return result;
}
