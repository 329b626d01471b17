/*
 * Checks both overloads of break_ties, the one for real utilities and the one for integer
 * utilities, against tables of small cases. Each row holds the inputs and the choices that must
 * remain, compared as a list, so the order of the choices and their duplicates count. The two
 * tables share several situations, such as infinite and NaN costs, where the overloads answer
 * differently. A last test covers keys absent from the maps, where the overloads also differ in
 * which entries they read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "equal_shares.h"
#include "expect_failure.h"

using namespace zuvenk;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Not constexpr like kInf, since std::nan is an ordinary library function.
const double kNaN = std::nan("");

// `name` becomes part of the test's name, so it must be unique within its table and made of
// letters, digits and underscores.
struct RealCase {
    const char* name;
    IdList projects;
    CostMap cost;
    RealUtilities utilities;
    IdList choices;
    IdList expected;
};

class RealBreakTies : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealBreakTies, KeepsCheapestThenGreatestTotal) {
    const RealCase& c = GetParam();
    // The voters are empty in each row, so no expected result here depends on them.
    EXPECT_EQ(break_ties(IdList{}, c.projects, c.cost, c.utilities, c.choices), c.expected);
}

// The totals are 3.0 for A, 3.0 for B and 2.5 for C: at equal costs A and B remain, in the order
// of the choices.
const RealUtilities kThreeTotals = {{"A", {{"x", 1.0}, {"y", 2.0}}}, {"B", {{"x", 3.0}}}, {"C", {{"x", 2.5}}}};

// The total is compared exactly: 0.1 + 0.2 gives 0.30000000000000004, so A beats B's 0.3. A choice
// outside `projects` is not summed and counts as 0. Infinite costs tie with each other and stay
// when nothing is cheaper. With a NaN the position matters: as the first choice it leaves nothing,
// since no value equals it, while further on it only drops out itself.
INSTANTIATE_TEST_SUITE_P(
    Table, RealBreakTies,
    ::testing::Values(
        RealCase{"single_entry", {"A"}, {{"A", 4.0}}, {{"A", {{"x", 1.0}}}}, {"A"}, {"A"}},
        RealCase{"cheapest_stay", {"A", "B", "C"}, {{"A", 10.0}, {"B", 5.0}, {"C", 5.0}},
                 {{"A", {{"x", 9.0}}}, {"B", {{"x", 1.0}}}, {"C", {{"x", 1.0}}}}, {"A", "B", "C"}, {"B", "C"}},
        RealCase{"greatest_total_in_choice_order", {"A", "B", "C"}, {{"A", 1.0}, {"B", 1.0}, {"C", 1.0}},
                 kThreeTotals, {"A", "B", "C"}, {"A", "B"}},
        RealCase{"greatest_total_reversed", {"A", "B", "C"}, {{"A", 1.0}, {"B", 1.0}, {"C", 1.0}}, kThreeTotals,
                 {"C", "B", "A"}, {"B", "A"}},
        RealCase{"full_tie_keeps_duplicates", {"A", "B"}, {{"A", 1.0}, {"B", 1.0}},
                 {{"A", {{"x", 1.0}}}, {"B", {{"y", 1.0}}}}, {"B", "A", "B"}, {"B", "A", "B"}},
        RealCase{"last_bit_of_a_sum_decides", {"A", "B"}, {{"A", 1.0}, {"B", 1.0}},
                 {{"A", {{"x", 0.1}, {"y", 0.2}}}, {"B", {{"x", 0.3}}}}, {"B", "A"}, {"A"}},
        RealCase{"choice_outside_projects_has_total_zero", {"A"}, {{"A", 1.0}, {"Z", 1.0}},
                 {{"A", {{"x", 1.0}}}}, {"Z", "A"}, {"A"}},
        RealCase{"choice_outside_projects_ties_at_zero", {"A"}, {{"A", 1.0}, {"Z", 1.0}}, {{"A", {}}},
                 {"Z", "A"}, {"Z", "A"}},
        RealCase{"infinite_costs_stay_without_cheaper", {"A", "B"}, {{"A", kInf}, {"B", kInf}},
                 {{"A", {}}, {"B", {}}}, {"A", "B"}, {"A", "B"}},
        RealCase{"infinite_cost_loses_to_finite", {"A", "B"}, {{"A", kInf}, {"B", 5.0}}, {{"A", {}}, {"B", {}}},
                 {"A", "B"}, {"B"}},
        RealCase{"nan_cost_first_removes_all", {"A", "B"}, {{"A", kNaN}, {"B", 5.0}}, {{"A", {}}, {"B", {}}},
                 {"A", "B"}, {}},
        RealCase{"nan_cost_later_removes_itself", {"A", "B"}, {{"A", kNaN}, {"B", 5.0}}, {{"A", {}}, {"B", {}}},
                 {"B", "A"}, {"B"}},
        RealCase{"nan_total_first_removes_all", {"A", "B"}, {{"A", 1.0}, {"B", 1.0}},
                 {{"A", {{"x", kNaN}}}, {"B", {{"x", 1.0}}}}, {"A", "B"}, {}},
        RealCase{"empty_choices", {"A"}, {{"A", 1.0}}, {{"A", {}}}, {}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// Has no `projects`, unlike RealCase, because the test supplies that argument itself.
struct IntCase {
    const char* name;
    CostMap cost;
    IntUtilities utilities;
    IdList choices;
    IdList expected;
};

class IntBreakTies : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntBreakTies, KeepsCheapestThenMostSupporters) {
    const IntCase& c = GetParam();
    EXPECT_EQ(break_ties(IdList{}, IdList{}, c.cost, c.utilities, c.choices), c.expected);
    // `voters` and `projects` are not read.
    EXPECT_EQ(break_ties(IdList{"a", "b"}, IdList{"nothing"}, c.cost, c.utilities, c.choices), c.expected);
}

// Supporters are counted, not summed: A with two of utility 1 beats B with one of utility 5. Costs
// must lie below the largest finite double, so choices that are all infinite leave nothing, where
// the real overload keeps them. As that limit is the starting point instead of the first choice's
// cost, a NaN in front removes only itself. A's absent list does no harm in the row where its cost
// of 10 has already lost to 5.
INSTANTIATE_TEST_SUITE_P(
    Table, IntBreakTies,
    ::testing::Values(
        IntCase{"single_entry", {{"A", 3.0}}, {{"A", {{"x", 1}}}}, {"A"}, {"A"}},
        IntCase{"count_not_utility", {{"A", 1.0}, {"B", 1.0}}, {{"A", {{"x", 1}, {"y", 1}}}, {"B", {{"x", 5}}}},
                {"B", "A"}, {"A"}},
        IntCase{"zero_utilities_count", {{"A", 1.0}, {"B", 1.0}}, {{"A", {{"x", 0}, {"y", 0}}}, {"B", {{"x", 9}}}},
                {"A", "B"}, {"A"}},
        IntCase{"cheapest_stay", {{"A", 10.0}, {"B", 5.0}, {"C", 5.0}},
                {{"A", {{"x", 1}, {"y", 1}}}, {"B", {{"x", 1}}}, {"C", {{"y", 1}}}}, {"A", "B", "C"}, {"B", "C"}},
        IntCase{"missing_list_removed_by_cost_is_not_read", {{"A", 10.0}, {"B", 5.0}}, {{"B", {{"x", 1}}}},
                {"A", "B"}, {"B"}},
        IntCase{"empty_choices", {}, {}, {}, {}},
        IntCase{"all_infinite_costs", {{"A", kInf}, {"B", kInf}}, {{"A", {}}, {"B", {}}}, {"A", "B"}, {}},
        IntCase{"nan_cost_removes_only_itself", {{"A", kNaN}, {"B", 5.0}}, {{"B", {{"x", 1}}}}, {"A", "B"}, {"B"}},
        IntCase{"full_tie_keeps_duplicates", {{"A", 1.0}, {"B", 1.0}}, {{"A", {{"x", 1}}}, {"B", {{"y", 1}}}},
                {"B", "A", "B"}, {"B", "A", "B"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BreakTiesFailures, MissingKeysFailWithUnorderedMapAt) {
    // Real: every project of `projects` is summed, chosen or not.
    expect_failure<std::out_of_range>([] {
        // A, the only choice, has both its cost and its list; the failure comes from B, which has
        // no list.
        break_ties(IdList{}, IdList{"A", "B"}, CostMap{{"A", 1.0}}, RealUtilities{{"A", {}}}, IdList{"A"});
    }, kMissingKey);
    expect_failure<std::out_of_range>([] {
        // The list is there and the cost is not: even a single choice has its cost looked up.
        break_ties(IdList{}, IdList{"A"}, CostMap{}, RealUtilities{{"A", {}}}, IdList{"A"});
    }, kMissingKey);
    // Integer: a project that survives the cost filter needs a list.
    expect_failure<std::out_of_range>([] {
        // A is the cheapest and passes the cost filter, so its list is looked up for the count,
        // and the map is empty.
        break_ties(IdList{}, IdList{}, CostMap{{"A", 1.0}}, IntUtilities{}, IdList{"A"});
    }, kMissingKey);
    expect_failure<std::out_of_range>([] { break_ties(IdList{}, IdList{}, CostMap{}, IntUtilities{}, IdList{"A"}); }, kMissingKey);
}

}  // namespace
