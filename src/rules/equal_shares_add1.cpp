// Add-one completion of equal_shares_utils (detail/add_one_completion.cpp).
#include <utility>

#include "detail/add_one_completion.h"
#include "detail/cancellable_rules.h"
#include "equal_shares.h"

using namespace zuvenk;
using namespace zuvenk::detail;

IdList zuvenk::detail::equal_shares_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                                         RealUtilities utilities, double total_budget, Cancellation cancellation) {
    // The by-value parameter goes on as an lvalue, so whatever the completion does to the lists
    // stays within this call's copy; of the result, only the outcome is returned.
    return add_one_completion<Weighted>(voters, projects, cost, utilities, total_budget, RaiseLimits{}, cancellation)
        .outcome;
}

IdList equal_shares_add1(const IdList& voters, const IdList& projects, const CostMap& cost,
                         RealUtilities utilities, double total_budget) {
    // Moving this function's own copy spares a second copy of the lists; the extra Cancellation
    // argument selects the six-parameter overload.
    return detail::equal_shares_add1(voters, projects, cost, std::move(utilities), total_budget, Cancellation{});
}
