// Explanations of the worked example of equal_shares_utils, checked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "detail/explanation.h"
#include "detail/rule_table.h"
#include "equal_shares.h"
#include "detail/unresolved_tie.h"

using namespace zuvenk;
using namespace zuvenk::detail;

namespace {

// Two voters with 8 each. P1 (4, b alone) wins pass 1 with score 4; P2
// (12, a 3 and b 1) wins pass 2 with score 3, a giving all its 8 and b its
// last 4; P3 (4, a alone) is dropped in pass 3 with nothing left.
TEST(Explanation, WorkedExampleByHand) {
    const RealUtilities utilities = {{"P1", {{"b", 4.0}}}, {"P2", {{"a", 3.0}, {"b", 1.0}}}, {"P3", {{"a", 2.0}}}};
    const CostMap cost = {{"P1", 4.0}, {"P2", 12.0}, {"P3", 4.0}};
    const Explanation e = explanation_of(procedure_of(*rule_named("equal_shares_utils")), {"a", "b"}, {"P1", "P2", "P3"}, cost, utilities,
                                  16.0, false, Cancellation{});
    EXPECT_EQ(e.outcome, (IdList{"P1", "P2"}));
    EXPECT_EQ(e.share, 8.0);
    ASSERT_EQ(e.rounds.size(), 2u);
    const auto& p2 = e.rounds[1];
    EXPECT_EQ(p2.project, "P2");
    EXPECT_EQ(p2.score, 3.0);
    EXPECT_EQ(p2.price, 4.0);
    EXPECT_EQ(p2.capped, 1u);        // a: 3 * 4 = 12 above its 8
    EXPECT_EQ(p2.paid_in_full, 1u);  // b: 1 * 4 = 4, all it has
    EXPECT_EQ(p2.paid, 12.0);

    ASSERT_EQ(e.not_funded.size(), 1u);
    const auto& p3 = e.not_funded[0];
    EXPECT_STREQ(p3.reason, "dropped");
    EXPECT_EQ(p3.dropped_in_round, 3u);
    EXPECT_EQ(p3.shortfall, 4.0);
    // P3's score is its utility 2 at any cost a can pay, below every pass's best.
    EXPECT_TRUE(std::isnan(p3.cost_needed));

    // P1 wins pass 1 up to b's 8; P2, in the run without it, wins pass 2 up
    // to the 12 that a and b still hold (each figure a hair below: the
    // summation margin).
    ASSERT_EQ(e.funded_margin.size(), 2u);
    EXPECT_NEAR(e.funded_margin[0].second, 8.0, 8.0 * 1e-12);
    EXPECT_LE(e.funded_margin[0].second, 8.0);
    EXPECT_NEAR(e.funded_margin[1].second, 12.0, 12.0 * 1e-12);
    EXPECT_EQ(e.spent_shares, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(e.with_funded_project, 2u);
}

TEST(Explanation, ReasonsOfProjectsThatWereNeverCandidates) {
    const RealUtilities utilities = {{"A", {{"a", 1.0}}}, {"Z", {{"a", 0.0}}}, {"X", {{"x", 1.0}}}, {"E", {}}, {"F", {}}};
    const CostMap cost = {{"A", 1.0}, {"F", 0.0}, {"Z", 1.0}, {"X", 1.0}, {"E", 1.0}, {"M", 2.0}};
    const Explanation e = explanation_of(procedure_of(*rule_named("equal_shares_add1")), {"a"}, {"A", "F", "Z", "X", "E", "M", "F"}, cost,
                                  utilities, 10.0, false, Cancellation{});
    EXPECT_EQ(e.outcome, IdList{"A"});
    std::vector<std::string> reasons;
    for (const auto& p : e.not_funded) reasons.push_back(p.project + ":" + p.reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{"F:cost_not_positive", "Z:utility_not_positive",
                                                 "X:no_supporter_among_voters", "E:no_supporters",
                                                 "M:no_supporters"}));
}

}  // namespace

namespace {

// X and Y cost the same and have the same supporters: break_ties keeps both.
TEST(Decision, TieDecidedByListingOrReported) {
    const RealUtilities utilities = {{"X", {{"a", 1.0}, {"b", 1.0}}}, {"Y", {{"a", 1.0}, {"b", 1.0}}}};
    const CostMap cost = {{"X", 10.0}, {"Y", 10.0}};
    const Decision listed =
        decision_of(procedure_of(*rule_named("equal_shares_utils")), {"a", "b"}, {"Y", "X"}, cost, utilities, 40.0, true, Cancellation{});
    EXPECT_EQ(listed.outcome, (IdList{"Y", "X"}));
    ASSERT_EQ(listed.ties.size(), 1u);  // in pass 2 X is alone
    EXPECT_EQ(listed.ties[0].round, 1u);
    EXPECT_EQ(listed.ties[0].chosen, "Y");
    EXPECT_EQ(listed.ties[0].tied.size(), 2u);
    try {
        decision_of(procedure_of(*rule_named("equal_shares_add1")), {"a", "b"}, {"Y", "X"}, cost, utilities, 40.0, false, Cancellation{});
        FAIL() << "the tie stands";
    } catch (const UnresolvedTie& tie) {
        EXPECT_STREQ(tie.what(), "Tie-breaking failed: unresolved tie between projects.");
        EXPECT_EQ(tie.round, 1u);
        EXPECT_EQ(tie.run_budget, 40.0);
        EXPECT_EQ(tie.projects.size(), 2u);
    }
}

// The table's rules decide as the public functions of their names.
TEST(RuleTable, EachRuleDecidesAsItsFunction) {
    const IdList voters = {"a", "b", "c"}, projects = {"P1", "P2", "P3", "P4"};
    const RealUtilities utilities = {{"P1", {{"a", 2.0}, {"b", 1.0}}},
                                     {"P2", {{"b", 3.0}, {"c", 1.0}}},
                                     {"P3", {{"a", 1.0}, {"c", 5.0}}},
                                     {"P4", {{"c", 1.0}}}};
    const CostMap cost = {{"P1", 30.0}, {"P2", 45.0}, {"P3", 20.0}, {"P4", 30.0}};
    IntUtilities counting;
    for (const auto& [p, list] : utilities)
        for (const auto& pair : list) counting[p].emplace_back(pair.first, 1);
    const IdList expected[] = {::equal_shares(voters, projects, cost, counting, 100.0),
                               ::equal_shares_utils(voters, projects, cost, utilities, 100.0),
                               ::equal_shares_add1(voters, projects, cost, utilities, 100.0)};
    ASSERT_EQ(std::size(kRules), std::size(expected));
    for (std::size_t i = 0; i < std::size(kRules); ++i) {
        const RuleEntry* rule = rule_named(kRules[i].name);
        ASSERT_EQ(rule, &kRules[i]);
        EXPECT_EQ(decision_of(procedure_of(*rule), voters, projects, cost, utilities, 100.0, false, Cancellation{}).outcome,
                  expected[i])
            << rule->name;
        EXPECT_EQ(explanation_of(procedure_of(*rule), voters, projects, cost, utilities, 100.0, false, Cancellation{}).outcome,
                  expected[i])
            << rule->name;
    }
    EXPECT_EQ(rule_named("equal_shares_add2"), nullptr);
}

}  // namespace
