#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "equal_shares.h"
#include "expect_failure.h"

using namespace zuvenk;

namespace {

RealSupporters all_of(const IdList& voters, double utility) {
    RealSupporters list;
    for (const auto& v : voters) list.emplace_back(v, utility);
    return list;
}

const IdList kSeven = {"a", "b", "c", "d", "e", "f", "g"};

TEST(EqualSharesUtils, WorkedExample) {
    const RealUtilities u = {{"P1", {{"b", 4.0}}}, {"P2", {{"a", 3.0}, {"b", 1.0}}}, {"P3", {{"a", 2.0}}}};
    const CostMap cost = {{"P1", 4.0}, {"P2", 12.0}, {"P3", 4.0}};
    EXPECT_EQ(equal_shares_utils({"a", "b"}, {"P1", "P2", "P3"}, cost, u, 16.0), (IdList{"P1", "P2"}));
}

TEST(EqualSharesUtils, Ties) {
    expect_failure<std::runtime_error>(
        [] {
            const RealUtilities u = {{"A", {{"a", 1.0}, {"b", 1.0}}}, {"B", {{"a", 1.0}, {"b", 1.0}}}};
            equal_shares_utils({"a", "b"}, {"A", "B"}, {{"A", 10.0}, {"B", 10.0}}, u, 40.0);
        },
        kRealTie);
    const RealUtilities u = {{"A", all_of(kSeven, 1.0)}, {"B", all_of(kSeven, 1.0)}};
    EXPECT_EQ(equal_shares_utils(kSeven, {"A", "B"}, {{"A", 20.0}, {"B", 40.0}}, u, 70.0), (IdList{"A", "B"}));
}

// 17 / (17 / 7) and 34 / (34 / 7) are the double just above 7: the first of
// the two in the candidate list becomes the only best and the other is cut off.
TEST(EqualSharesUtils, ScoreJustAboveTheFigureCutsOffTheEqualProject) {
    ASSERT_GT(17.0 / (17.0 / 7.0), 7.0);
    ASSERT_GT(34.0 / (34.0 / 7.0), 7.0);
    std::unordered_map<std::string, double> candidate_order;
    candidate_order["A"] = 7.0;
    candidate_order["B"] = 7.0;
    const std::string first = candidate_order.begin()->first;
    const IdList expected = first == "A" ? IdList{"A", "B"} : IdList{"B", "A"};
    const RealUtilities u = {{"A", all_of(kSeven, 1.0)}, {"B", all_of(kSeven, 1.0)}};
    EXPECT_EQ(equal_shares_utils(kSeven, {"A", "B"}, {{"A", 17.0}, {"B", 34.0}}, u, 70.0), expected);
}

TEST(EqualSharesUtils, NothingAffordable) {
    const RealUtilities u = {{"P", {{"a", 1.0}}}, {"Q", {{"a", 2.0}, {"b", 1.0}}}};
    const CostMap cost = {{"P", 1.0}, {"Q", 2.0}};
    EXPECT_TRUE(equal_shares_utils({}, {"P", "Q"}, cost, u, 10.0).empty());
    EXPECT_TRUE(equal_shares_utils({"a", "b"}, {"P", "Q"}, cost, u, 0.0).empty());
    EXPECT_TRUE(equal_shares_utils({"a", "b"}, {"P", "Q"}, cost, u, -4.0).empty());
    EXPECT_TRUE(equal_shares_utils({"a", "b"}, {}, cost, u, 10.0).empty());
}

TEST(EqualSharesUtils, MissingEntries) {
    const RealUtilities u = {{"P", {{"a", 1.0}}}};
    // No cost: fails in set-up, even without supporters.
    expect_failure<std::out_of_range>([&] { equal_shares_utils({"a"}, {"P", "Q"}, {{"P", 1.0}}, u, 10.0); },
                                      kMissingKey);
    // A positive cost without a list is never funded and fails nothing.
    EXPECT_EQ(equal_shares_utils({"a"}, {"Q", "P"}, {{"P", 1.0}, {"Q", 1.0}}, u, 10.0), IdList{"P"});
    // A cost that is not positive and no list: break_ties fails once a pass calls it ...
    expect_failure<std::out_of_range>(
        [&] { equal_shares_utils({"a"}, {"Z", "P"}, {{"P", 1.0}, {"Z", 0.0}}, u, 10.0); }, kMissingKey);
    // ... and nothing fails when no pass does.
    EXPECT_TRUE(equal_shares_utils({"a"}, {"Z", "P"}, {{"P", 100.0}, {"Z", 0.0}}, u, 10.0).empty());
}

// A supporter outside `voters` has a budget of 0.0: it is capped and the
// others cover the whole cost.
TEST(EqualSharesUtils, SupporterOutsideVotersPaysNothing) {
    const RealUtilities u = {{"P", {{"a", 1.0}, {"stranger", 3.0}}}, {"Q", {{"a", 0.5}}}};
    EXPECT_EQ(equal_shares_utils({"a"}, {"P", "Q"}, {{"P", 10.0}, {"Q", 1.0}}, u, 10.0), IdList{"P"});
    EXPECT_EQ(equal_shares_utils({"a"}, {"P", "Q"}, {{"P", 10.0}, {"Q", 1.0}}, u, 11.0), (IdList{"P", "Q"}));
}

TEST(EqualSharesUtils, DuplicatedVoterAndProject) {
    const RealUtilities u = {{"A", {{"a", 1.0}}}, {"C", {{"a", 1.0}}}, {"D", {{"a", 1.0}}}, {"B", {{"b", 1.0}}}};
    const CostMap cost = {{"A", 6.0}, {"C", 4.0}, {"D", 5.0}, {"B", 10.0}};
    EXPECT_EQ(equal_shares_utils({"a", "a", "b"}, {"A", "B", "C", "D"}, cost, u, 30.0), (IdList{"C", "D", "B"}));
    EXPECT_EQ(equal_shares_utils({"a"}, {"B", "B"}, {{"B", 1.0}}, {{"B", {{"a", 2.0}}}}, 10.0), IdList{"B"});
}

// A total utility that is not positive would price the project at an
// unbounded unit price; such a project never becomes a candidate.
TEST(EqualSharesUtils, ProjectWithoutPositiveTotalIsNeverACandidate) {
    const CostMap cost = {{"P", 5.0}, {"Q", 10.0}};
    for (const RealSupporters& list : {RealSupporters{{"a", 0.0}}, RealSupporters{{"a", 1.0}, {"b", -1.0}},
                                       RealSupporters{{"a", -2.0}}, RealSupporters{{"a", std::nan("")}}}) {
        const RealUtilities u = {{"P", list}, {"Q", {{"a", 1.0}, {"b", 1.0}}}};
        EXPECT_EQ(equal_shares_utils({"a", "b"}, {"P", "Q"}, cost, u, 20.0), IdList{"Q"});
    }
}

// Keys that are not numbers (0 / 0 ratios, NaN figures) must neither crash the
// sorts nor loop.
TEST(EqualSharesUtils, NotANumberKeysEnd) {
    RealSupporters list = {{"a", 1.0}};
    for (int i = 0; i < 40; ++i) list.emplace_back("stranger" + std::to_string(i), 0.0);
    IdList projects = {"P"};
    RealUtilities u = {{"P", list}};
    CostMap cost = {{"P", 1.0}, {"W", 1.0}};
    for (int i = 0; i < 40; ++i) {
        const std::string p = "inf" + std::to_string(i);
        projects.push_back(p);
        cost[p] = std::numeric_limits<double>::infinity();
        u[p] = {{"a", 1.0}};
    }
    EXPECT_EQ(equal_shares_utils({"a"}, projects, cost, u, 10.0), IdList{"P"});
    EXPECT_NO_THROW(equal_shares_utils({"a"}, projects, cost, u, std::numeric_limits<double>::infinity()));
    EXPECT_NO_THROW(equal_shares_utils({"a"}, projects, cost, u, std::nan("")));
}

}  // namespace
