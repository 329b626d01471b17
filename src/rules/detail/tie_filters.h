// The two filters of tie-breaking, shared by break_ties and the engine.
#pragma once

#include <algorithm>

namespace zuvenk::detail {

// Stable in-place removal of every entry that `keep` rejects.
template <class Ids, class Keep>
void keep_if(Ids& ids, Keep keep) {
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](const auto& id) { return !keep(id); }), ids.end());
}

// Keeps the entries whose value equals the minimum (or with `greatest`, the
// maximum) found by a scan in which the first entry is the provisional
// extreme, replaced only by a strictly smaller (greater) value. A NaN equals
// nothing: its entry goes, and a NaN first entry removes every entry.
template <class Ids, class ValueOf>
void keep_extreme(Ids& ids, ValueOf value_of, bool greatest) {
    if (ids.empty()) return;
    double extreme = value_of(ids.front());
    for (auto it = ids.begin() + 1; it != ids.end(); ++it) {
        const double v = value_of(*it);
        if (greatest ? v > extreme : v < extreme) extreme = v;
    }
    keep_if(ids, [&](const auto& id) { return value_of(id) == extreme; });
}

// Keeps the cheapest entries, the running minimum starting at `ceiling`: a
// cost that is not below it (an infinite one, with the largest finite double)
// is never the minimum, and a NaN cost removes only its own entry.
template <class Ids, class CostOf>
void keep_cheapest_below(Ids& ids, CostOf cost_of, double ceiling) {
    double minimum = ceiling;
    for (const auto& id : ids) {
        const double c = cost_of(id);
        if (c < minimum) minimum = c;
    }
    keep_if(ids, [&](const auto& id) { return cost_of(id) == minimum; });
}

}  // namespace zuvenk::detail
