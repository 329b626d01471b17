// Explanations of the worked example of equal_shares_utils, checked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "detail/explanation.h"
#include "detail/rule_table.h"
#include "equal_shares.h"
#include <algorithm>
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

// Whether the run at `budget` funds `project` when it costs `cost` (a run
// that fails on a tie funds nothing).
bool funded_at(const RuleEntry& rule, const IdList& voters, const IdList& projects, CostMap cost,
               const RealUtilities& utilities, double budget, const std::string& project, double project_cost) {
    cost[project] = project_cost;
    Procedure procedure = procedure_of(rule);
    procedure.completion = CompletionKind::none;  // the explained run, at its budget
    try {
        const IdList outcome = decision_of(procedure, voters, projects, cost, utilities, budget, false, {}).outcome;
        return std::find(outcome.begin(), outcome.end(), project) != outcome.end();
    } catch (const UnresolvedTie&) {
        return false;
    }
}

std::string describe(const IdList& projects, const CostMap& cost, const RealUtilities& utilities, double budget) {
    std::string s = " budget " + std::to_string(budget) + ":";
    for (const auto& p : projects) {
        s += " " + p + "(" + std::to_string(cost.at(p)) + ")";
        for (const auto& [v, u] : utilities.at(p)) s += v.substr(1);
    }
    return s;
}

// Every funded project's highest cost, and every other project's cost
// needed, is one at which the explained run funds it, and not a hair above. Small approval elections; among them, as
// about one in 6,000 does, runs made without a winner that fail on a tie the
// winner would have broken (B below: without it, A and D tie in round 2).
TEST(Explanation, EveryHighestCostIsFundedAtItAndNotAbove) {
    std::mt19937_64 random(2026);
    const auto check = [&](const IdList& voters, const IdList& projects, const CostMap& cost,
                           const RealUtilities& utilities, double budget) {
        for (const RuleEntry& rule : kRules) {
            Explanation e;
            try {
                e = explanation_of(procedure_of(rule), voters, projects, cost, utilities, budget, false, {});
            } catch (const UnresolvedTie&) {
                continue;
            }
            for (const auto& [project, highest] : e.funded_margin) {
                ASSERT_TRUE(std::isfinite(highest)) << rule.name << " " << project;
                EXPECT_TRUE(funded_at(rule, voters, projects, cost, utilities, e.run_budget, project, highest))
                    << rule.name << " " << project << " at " << highest << describe(projects, cost, utilities, e.run_budget);
                EXPECT_FALSE(
                    funded_at(rule, voters, projects, cost, utilities, e.run_budget, project, highest * (1 + 1e-9)))
                    << rule.name << " " << project << " above " << highest << describe(projects, cost, utilities, e.run_budget);
            }
            for (const auto& p : e.not_funded) {
                if (std::isnan(p.cost_needed)) continue;
                EXPECT_TRUE(funded_at(rule, voters, projects, cost, utilities, e.run_budget, p.project, p.cost_needed))
                    << rule.name << " " << p.project << " needs " << p.cost_needed;
                EXPECT_FALSE(funded_at(rule, voters, projects, cost, utilities, e.run_budget, p.project,
                                       p.cost_needed * (1 + 1e-9)))
                    << rule.name << " " << p.project << " above " << p.cost_needed;
            }
        }
    };
    const IdList voters = {"v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7"};
    const IdList projects = {"A", "B", "C", "D"};
    const char* ballots[] = {"CABD", "DBC", "BAC", "BC", "CDBA", "CD", "AD", "CBA"};
    RealUtilities utilities;
    for (std::size_t v = 0; v < voters.size(); ++v)
        for (const char* p = ballots[v]; *p; ++p) utilities[std::string(1, *p)].emplace_back(voters[v], 1.0);
    check(voters, projects, {{"A", 30.0}, {"B", 45.0}, {"C", 20.0}, {"D", 30.0}}, utilities, 100.0);

    std::uniform_int_distribution<int> costs(1, 10);
    for (int i = 0; i < 1500; ++i) {
        RealUtilities random_utilities;
        for (const auto& p : projects) random_utilities[p];  // every project has a list, as equal_shares asks
        for (const auto& v : voters)
            for (const auto& p : projects)
                if (random() % 2) random_utilities[p].emplace_back(v, 1.0);
        CostMap cost;
        for (const auto& p : projects) cost[p] = 5.0 * costs(random);
        check(voters, projects, cost, random_utilities, 100.0);
    }
}

}  // namespace
