/*
 * Checks equal_shares on elections small enough to work out by hand. The expected outcomes follow
 * from one rule: the budget is split evenly over the entries of the voter list, and a project can
 * be funded while what its supporters have left covers its cost. Among those, the highest score,
 * cost divided by the largest payment asked of a supporter, goes first, and equal scores go to the
 * lower cost. Calls may reorder the supporter lists in the utilities passed in, so a map used
 * again can differ from the one first built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "equal_shares.h"
#include "expect_failure.h"

using namespace zuvenk;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Each voter starts with 40 / 4 = 10. P2 asks 24 / 3 = 8 of b, c and d and scores 3, ahead of P1
// with 12 / 6 = 2. That leaves b with 2, so P1 takes 2 from b and all 10 from a, exactly its cost
// of 12.
TEST(EqualShares, WorkedExampleFundsAndReordersInPlace) {
    IntUtilities utilities = {{"P1", {{"a", 1}, {"b", 1}}}, {"P2", {{"b", 1}, {"c", 1}, {"d", 1}}}};
    const IdList outcome =
        equal_shares({"a", "b", "c", "d"}, {"P1", "P2"}, {{"P1", 12.0}, {"P2", 24.0}}, utilities, 40.0);
    EXPECT_EQ(outcome, (IdList{"P2", "P1"}));
    // The list now runs by money left when P1 was funded: b with 2 comes before a with 10.
    EXPECT_EQ(utilities.at("P1"), (IntSupporters{{"b", 1}, {"a", 1}}));
}

TEST(EqualShares, FailuresCarryTheirTypeAndMessage) {
    const IdList voters = {"a", "b", "c", "d"};
    // A project without a cost fails even when it has no supporters.
    expect_failure<std::out_of_range>(
        [&] {
            IntUtilities u = {{"P", {}}};
            equal_shares(voters, {"P"}, {}, u, 40.0);
        },
        kMissingKey);
    expect_failure<std::out_of_range>(
        [&] {
            IntUtilities u;
            equal_shares(voters, {"P"}, {{"P", 5.0}}, u, 40.0);
        },
        kMissingKey);
    // A supporter outside `voters` fails once a pass examines the project.
    expect_failure<std::out_of_range>(
        [&] {
            IntUtilities u = {{"P", {{"a", 1}, {"stranger", 1}}}};
            equal_shares(voters, {"P"}, {{"P", 5.0}}, u, 40.0);
        },
        kMissingKey);
    expect_failure<std::out_of_range>(
        [&] {
            IntUtilities u = {{"P", {{"a", 1}}}};
            equal_shares({}, {"P"}, {{"P", 5.0}}, u, 40.0);
        },
        kMissingKey);
    // X and Y: same cost, same score, same number of supporters.
    expect_failure<std::runtime_error>(
        [&] {
            // Both ask 5 of each supporter and score 10 / 5 = 2, so nothing is left to separate
            // them and the call throws instead of picking one.
            IntUtilities u = {{"X", {{"a", 1}, {"b", 1}}}, {"Y", {{"c", 1}, {"d", 1}}}};
            equal_shares(voters, {"X", "Y"}, {{"X", 10.0}, {"Y", 10.0}}, u, 40.0);
        },
        kIntTie);
}

// Both score 2 (10 / 5 and 20 / 10), so the differing cost settles what would otherwise be a tie
// failure.
TEST(EqualShares, ResolvedTieFundsTheCheaperFirst) {
    IntUtilities u = {{"X", {{"a", 1}, {"b", 1}}}, {"Y", {{"c", 1}, {"d", 1}}}};
    EXPECT_EQ(equal_shares({"a", "b", "c", "d"}, {"X", "Y"}, {{"X", 10.0}, {"Y", 20.0}}, u, 40.0),
              (IdList{"X", "Y"}));
}

TEST(EqualShares, NothingQualifiesNeedsNoVoters) {
    // Costs that are not positive are skipped without reading `utilities`.
    IntUtilities u = {{"E", {}}, {"S", {{"stranger", 1}}}};
    // E alone has a positive cost, so its list is needed, but being empty it names no voter to
    // look up. Z, N and Q have no entry in the utilities at all.
    const CostMap cost = {{"Z", 0.0}, {"N", -3.0}, {"Q", std::nan("")}, {"E", 5.0}, {"S", 0.0}};
    EXPECT_TRUE(equal_shares({}, {"Z", "N", "Q", "E", "S"}, cost, u, 40.0).empty());
    EXPECT_TRUE(equal_shares({}, {}, cost, u, 40.0).empty());
}

TEST(EqualShares, BudgetOfZeroOrBelowFundsNothing) {
    for (const double budget : {0.0, -10.0}) {
        IntUtilities u = {{"P", {{"a", 1}}}, {"Q", {{"b", 1}}}};
        EXPECT_TRUE(equal_shares({"a", "b"}, {"P", "Q"}, {{"P", 1.0}, {"Q", 2.0}}, u, budget).empty());
    }
}

TEST(EqualShares, BackingEqualToCostIsAffordable) {
    IntUtilities u = {{"P", {{"a", 1}, {"b", 1}}}};
    EXPECT_EQ(equal_shares({"a", "b"}, {"P"}, {{"P", 20.0}}, u, 20.0), IdList{"P"});
    // The first call may have reordered the list, so it is built afresh. The next double above 20
    // is already more than the two shares of 10 can pay.
    u = {{"P", {{"a", 1}, {"b", 1}}}};
    EXPECT_TRUE(equal_shares({"a", "b"}, {"P"}, {{"P", std::nextafter(20.0, 21.0)}}, u, 20.0).empty());
}

// a holds one budget although listed twice; more for a would fund A as well.
TEST(EqualShares, DuplicatedVoterHasOneShareOfTheFullCount) {
    IntUtilities u = {{"A", {{"a", 1}}}, {"C", {{"a", 1}}}, {"D", {{"a", 1}}}, {"B", {{"b", 1}}}};
    const CostMap cost = {{"A", 6.0}, {"C", 4.0}, {"D", 5.0}, {"B", 10.0}};
    // The share is 30 / 3 = 10, counting both entries of a. C and D take 4 + 5 = 9 of it, and the
    // 1 left cannot pay 6 for A.
    EXPECT_EQ(equal_shares({"a", "a", "b"}, {"A", "B", "C", "D"}, cost, u, 30.0), (IdList{"C", "D", "B"}));
}

TEST(EqualShares, DuplicatedProjectIsFundedOnce) {
    IntUtilities u = {{"P", {{"a", 1}}}};
    EXPECT_EQ(equal_shares({"a"}, {"P", "P"}, {{"P", 1.0}}, u, 10.0), IdList{"P"});
}

TEST(EqualShares, UtilityValuesTakePartInNoCalculation) {
    const IdList voters = {"a", "b", "c", "d"};
    const IdList projects = {"P1", "P2", "P3"};
    const CostMap cost = {{"P1", 12.0}, {"P2", 24.0}, {"P3", 7.0}};
    auto outcome_with = [&](int value) {
        IntUtilities u = {{"P1", {{"a", value}, {"b", value}}},
                          {"P2", {{"b", value}, {"c", value}, {"d", value}}},
                          {"P3", {{"a", value}}},
                          {"unlisted", {{"nobody", value}}}};
        return equal_shares(voters, projects, cost, u, 40.0);
    };
    const IdList expected = outcome_with(1);
    EXPECT_EQ(expected, (IdList{"P2", "P1"}));
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, and the
    // list needs a single element type.
    for (const int value : {0, -5, 2147483647, -2147483647 - 1}) EXPECT_EQ(outcome_with(value), expected) << value;
}

TEST(EqualShares, ListsOfProjectsNeverAffordableAreUntouched) {
    IntUtilities u = {{"P", {{"c", 1}, {"b", 1}, {"a", 1}}}, {"Big", {{"c", 1}, {"a", 1}, {"b", 1}}}};
    // Three shares of 10 can never reach 100, so Big drops out before its list is sorted.
    EXPECT_EQ(equal_shares({"a", "b", "c"}, {"P", "Big"}, {{"P", 3.0}, {"Big", 100.0}}, u, 30.0), IdList{"P"});
    EXPECT_EQ(u.at("Big"), (IntSupporters{{"c", 1}, {"a", 1}, {"b", 1}}));
}

// 100 / (100 / 29) is the double just above 29: the first of two such
// projects in the candidate list beats the figure 29 of the second, which is
// cut off instead of tying with it.
TEST(EqualShares, ScoreJustAboveTheFigureCutsOffTheEqualProject) {
    ASSERT_GT(100.0 / (100.0 / 29.0), 29.0);
    IdList voters;
    IntSupporters everyone;
    for (int i = 0; i < 29; ++i) {
        voters.push_back("v" + std::to_string(i));
        everyone.emplace_back(voters.back(), 1);
    }
    IntUtilities u = {{"A", everyone}, {"B", everyone}};
    // Stands in for the candidate list: the expectation relies on this map, filled with the same
    // keys in the same order, iterating as the one inside the call does.
    std::unordered_map<std::string, double> candidate_order;
    candidate_order["A"] = 29.0;
    candidate_order["B"] = 29.0;
    const std::string first = candidate_order.begin()->first;
    const IdList outcome = equal_shares(voters, {"A", "B"}, {{"A", 100.0}, {"B", 100.0}}, u, 290.0);
    // Both fit, at about 3.45 from each share of 10. A tie would have thrown before this point,
    // and the size must hold before front() is read.
    ASSERT_EQ(outcome.size(), 2u);
    EXPECT_EQ(outcome.front(), first);
}

// NaN figures and budgets must neither crash the sorts nor loop.
TEST(EqualShares, NotANumberInputsEnd) {
    IdList voters, projects;
    IntUtilities u;
    CostMap cost = {{"W", 1.0}};
    for (int i = 0; i < 40; ++i) voters.push_back("v" + std::to_string(i));
    for (int i = 0; i < 40; ++i) {
        const std::string p = "inf" + std::to_string(i);
        projects.push_back(p);
        cost[p] = kInf;
        // Neighbouring voters back each project, wrapping from v39 to v0. With infinite shares the
        // price is infinite too, and infinity over infinity gives a NaN score, while W scores 1.
        u[p] = {{voters[i], 1}, {voters[(i + 1) % 40], 1}};
    }
    projects.push_back("W");
    u["W"] = {{"v0", 1}};
    EXPECT_EQ(equal_shares(voters, projects, cost, u, kInf), IdList{"W"});
    EXPECT_NO_THROW(equal_shares(voters, projects, cost, u, std::nan("")));
}

}  // namespace
