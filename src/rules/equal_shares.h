// Public interface of the equal-shares rules.
//
// Every function here is a plain function over standard containers, exported
// with default visibility so that native callers can link against the shared
// object that also serves as the Python module.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#define ZUVENK_API __attribute__((visibility("default")))

namespace zuvenk {
using IdList = std::vector<std::string>;
using CostMap = std::unordered_map<std::string, double>;
using IntSupporters = std::vector<std::pair<std::string, int>>;
using RealSupporters = std::vector<std::pair<std::string, double>>;
using IntUtilities = std::unordered_map<std::string, IntSupporters>;
using RealUtilities = std::unordered_map<std::string, RealSupporters>;
using UtilityTotals = std::unordered_map<std::string, int>;
}  // namespace zuvenk

// Method of Equal Shares where every supporter counts once. Reorders the
// supporter lists of `utilities` in place (by remaining budget).
ZUVENK_API zuvenk::IdList equal_shares(const zuvenk::IdList& voters, const zuvenk::IdList& projects,
                                       const zuvenk::CostMap& cost, zuvenk::IntUtilities& utilities,
                                       double total_budget);

// Narrows equally good projects: cheapest first, then best supported
// (number of supporters).
ZUVENK_API zuvenk::IdList break_ties(const zuvenk::IdList& voters, const zuvenk::IdList& projects,
                                     const zuvenk::CostMap& cost, const zuvenk::IntUtilities& utilities,
                                     const zuvenk::IdList& choices);

// Narrows equally good projects: cheapest first, then greatest total utility.
ZUVENK_API zuvenk::IdList break_ties(const zuvenk::IdList& voters, const zuvenk::IdList& projects,
                                     const zuvenk::CostMap& cost, const zuvenk::RealUtilities& utilities,
                                     const zuvenk::IdList& choices);

// Method of Equal Shares with real-valued utilities weighting prices and charges.
ZUVENK_API zuvenk::IdList equal_shares_utils(const zuvenk::IdList& voters, const zuvenk::IdList& projects,
                                             const zuvenk::CostMap& cost, zuvenk::RealUtilities utilities,
                                             double total_budget);

// equal_shares_utils completed by raising the budget one unit per voter at a
// time while the outcome leaves room for another project and fits the budget.
ZUVENK_API zuvenk::IdList equal_shares_add1(const zuvenk::IdList& voters, const zuvenk::IdList& projects,
                                            const zuvenk::CostMap& cost, zuvenk::RealUtilities utilities,
                                            double total_budget);

// Sum of the integer utilities of each listed project (32-bit, wrapping).
ZUVENK_API zuvenk::UtilityTotals get_project_utilities(const zuvenk::IdList& projects,
                                                       const zuvenk::IntUtilities& utilities);
