// Integer utility totals per project, for native callers.
#include <cstdint>

#include "equal_shares.h"

using namespace zuvenk;

UtilityTotals get_project_utilities(const IdList& projects, const IntUtilities& utilities) {
    UtilityTotals totals;
    for (const auto& p : projects) {
        // Sum in unsigned arithmetic: it wraps modulo 2^32 where a signed sum
        // would overflow, and converts back to the two's-complement total.
        std::uint32_t sum = 0;
        for (const auto& pair : utilities.at(p)) sum += static_cast<std::uint32_t>(pair.second);
        totals[p] = static_cast<std::int32_t>(sum);
    }
    return totals;
}
