#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "detail/add_one_loop.h"
#include "detail/raised_budgets.h"
#include "equal_shares.h"
#include "expect_failure.h"

using namespace zuvenk;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// An election and the outcome of its completion.
struct ElectionCase {
    const char* name;
    IdList voters;
    IdList projects;
    CostMap cost;
    RealUtilities utilities;
    IdList expected;
    double budget = 10.0;
};

template <std::size_t N>
void expect_outcomes(const ElectionCase (&cases)[N]) {
    for (const auto& c : cases)
        EXPECT_EQ(equal_shares_add1(c.voters, c.projects, c.cost, c.utilities, c.budget), c.expected) << c.name;
}

// The completion loop around a scripted rule: records each run's budget and
// answers from a table of outcomes by budget (anything else: empty).
struct ScriptedRuns {
    std::map<double, IdList> outcomes;
    std::vector<double> budgets;

    IdList complete(std::size_t voters, const IdList& projects, const CostMap& cost, double total_budget,
                    std::size_t max_raises = SIZE_MAX) {
        const IdList voter_ids(voters, "v");
        return detail::complete_add_one(
            voter_ids.size(), projects, cost, total_budget,
            [&](double budget, detail::Watch) {
                budgets.push_back(budget);
                const auto it = outcomes.find(budget);
                return detail::RunResult{it == outcomes.end() ? IdList{} : it->second, detail::Verdict::not_yet,
                                         false};
            },
            detail::RaiseLimits{SIZE_MAX, max_raises})
            .outcome;
    }
};

struct BudgetCase {
    std::size_t voters;
    double total_budget;
    std::vector<double> budgets;
};

// A project that always fits and is never funded keeps the loop raising
// until it is stopped after three raises.
TEST(AddOneBudgets, BaseIsTheTruncatedShareAndEachRaiseAddsOnePerVoter) {
    const BudgetCase cases[] = {
        {3, 100.0, {100.0, 102.0, 105.0, 108.0}},
        {4, 100.0, {100.0, 104.0, 108.0, 112.0}},
        {2, 10.5, {10.5, 12.0, 14.0, 16.0}},
        {1, 1e12, {1e12, 1e12 + 1, 1e12 + 2, 1e12 + 3}},  // share beyond 32 bits
        {3, -10.0, {-10.0, -6.0}},  // share truncated toward zero; an empty outcome overspends
        {0, 5.0, {5.0}},                                     // no voters: no share, first run stands
        {2, kInf, {kInf}},
        {2, std::nan(""), {}},
    };
    for (const auto& c : cases) {
        ScriptedRuns runs;
        runs.complete(c.voters, {"free"}, {{"free", -100.0}}, c.total_budget, 3);
        if (std::isnan(c.total_budget)) {
            EXPECT_EQ(runs.budgets.size(), 1u);
            continue;
        }
        EXPECT_EQ(runs.budgets, c.budgets) << c.voters << " voters, " << c.total_budget;
    }
}

// Raises jumped over many at a time land where raising one at a time does,
// across the binades where rounding to even makes the steps uneven.
TEST(AddOneBudgets, JumpsLandWhereSingleRaisesDo) {
    struct Case {
        double from;
        double voters;
        std::uint64_t raises;
    };
    const Case cases[] = {
        {0.0, 1.0, 100000},           {99.0, 3.0, 77777},           {0x1p53 - 50.0, 1.0, 1000},
        {0x1p53 - 50.0, 3.0, 300000}, {0x1p53 - 7.0, 5.0, 300000},  {0x1p54 - 99.0, 6.0, 300000},
        {0x1p55 - 12.0, 7.0, 300000}, {0x1p60, 1000003.0, 300000},  {0x1p53 + 2.0, 3.0, 1},
        {1e17, 12.0, 1000},           {0x1p74 - 0x1p22, 1048575.0, 300000},
    };
    for (const auto& c : cases) {
        const detail::RaisedBudgets raised(c.voters);
        double budget = c.from;
        for (std::uint64_t k = 1; k <= c.raises; ++k) {
            budget += c.voters;
            if (k % 997 == 0 || k == c.raises) {
                ASSERT_EQ(raised.after(c.from, k), budget) << c.from << " + " << k << " raises of " << c.voters;
            }
        }
        EXPECT_EQ(raised.stopped(budget), budget + c.voters == budget);
    }
    // Where the budget no longer grows, any number of raises leaves it there.
    const detail::RaisedBudgets one(1.0);
    EXPECT_EQ(one.after(0.0, UINT64_MAX), 0x1p53);
    EXPECT_TRUE(one.stopped(0x1p53));
    const detail::RaisedBudgets three(3.0);
    const double top = three.after(0.0, UINT64_MAX);
    EXPECT_TRUE(three.stopped(top));
    EXPECT_FALSE(three.stopped(three.after(0.0, 1000)));
}

TEST(AddOneLoop, AcceptsWhatFitsAndStopsAtTheFirstOverspend) {
    const CostMap cost = {{"A", 40.0}, {"B", 60.0}, {"C", 30.0}};
    ScriptedRuns runs;
    runs.outcomes = {{100.0, {"A"}}, {102.0, {"B", "A"}}, {105.0, {"A", "B", "C"}}};
    // 40 + 60 fits C? no: A then B exactly equal to the budget is accepted,
    // and since nothing else fits the completion ends with it.
    EXPECT_EQ(runs.complete(3, {"A", "B", "C"}, cost, 100.0), (IdList{"B", "A"}));
    EXPECT_EQ(runs.budgets, (std::vector<double>{100.0, 102.0}));

    // An outcome over the budget ends the completion with the one before,
    // here the first run's.
    ScriptedRuns over;
    over.outcomes = {{100.0, {"A"}}, {102.0, {"A", "B", "C"}}};
    EXPECT_EQ(over.complete(3, {"A", "B", "C"}, cost, 100.0), IdList{"A"});
    EXPECT_EQ(over.budgets.size(), 2u);

    // An empty new outcome is accepted, and the walk starts again from it.
    ScriptedRuns empty;
    empty.outcomes = {{100.0, {"A"}}, {105.0, {"C"}}, {108.0, {"A", "B", "C"}}};
    EXPECT_EQ(empty.complete(3, {"A", "B", "C"}, cost, 100.0), IdList{"C"});
    EXPECT_EQ(empty.budgets, (std::vector<double>{100.0, 102.0, 105.0, 108.0}));
}

TEST(AddOneLoop, ExhaustiveFirstOutcomeMakesNoFurtherRun) {
    ScriptedRuns runs;
    runs.outcomes = {{10.0, {"A"}}};
    EXPECT_EQ(runs.complete(2, {"A", "B"}, {{"A", 6.0}, {"B", 5.0}}, 10.0), IdList{"A"});
    EXPECT_EQ(runs.budgets.size(), 1u);
    ScriptedRuns none;
    EXPECT_TRUE(none.complete(2, {}, {}, 10.0).empty());
    EXPECT_EQ(none.budgets.size(), 1u);
}

TEST(AddOneLoop, MissingCostOfAFundedProjectFails) {
    ScriptedRuns runs;
    runs.outcomes = {{10.0, {"ghost"}}};
    expect_failure<std::out_of_range>([&] { runs.complete(2, {}, {}, 10.0); }, kMissingKey);
}

// A budget so large that adding one per voter does not change it repeats the
// accepted run for ever.
TEST(AddOneLoop, BudgetThatNoLongerGrowsEnds) {
    ScriptedRuns runs;
    EXPECT_TRUE(runs.complete(1, {"free"}, {{"free", 0.0}}, 1e17).empty());
    EXPECT_EQ(runs.budgets, (std::vector<double>{1e17, 1e17}));
}

// Two voters, 10.5: share 5, base 10, first raise 12. At 12 only X (cost 6,
// a alone) is affordable; at 12.5 Y (cost 6.25, b alone) would be too, and
// both together overspend.
TEST(EqualSharesAdd1, RaisesFromTheTruncatedShare) {
    const RealUtilities u = {{"X", {{"a", 1.0}}}, {"Y", {{"b", 1.0}}}};
    EXPECT_EQ(equal_shares_add1({"a", "b"}, {"X", "Y"}, {{"X", 6.0}, {"Y", 6.25}}, u, 10.5), IdList{"X"});
}

TEST(EqualSharesAdd1, CompletesTheWorkedExample) {
    // At 16 only P1 and P2 are funded (16 spent); P3 never fits again.
    const RealUtilities u = {{"P1", {{"b", 4.0}}}, {"P2", {{"a", 3.0}, {"b", 1.0}}}, {"P3", {{"a", 2.0}}}};
    const CostMap cost = {{"P1", 4.0}, {"P2", 12.0}, {"P3", 4.0}};
    EXPECT_EQ(equal_shares_add1({"a", "b"}, {"P1", "P2", "P3"}, cost, u, 16.0), (IdList{"P1", "P2"}));
    // With 20, P3 fits what is left and a larger budget funds it.
    EXPECT_EQ(equal_shares_add1({"a", "b"}, {"P1", "P2", "P3"}, cost, u, 20.0), (IdList{"P1", "P2", "P3"}));
}

TEST(EqualSharesAdd1, FailuresOfARunReachTheCaller) {
    expect_failure<std::runtime_error>(
        [] {
            const RealUtilities u = {{"A", {{"a", 1.0}, {"b", 1.0}}}, {"B", {{"a", 1.0}, {"b", 1.0}}}};
            equal_shares_add1({"a", "b"}, {"A", "B"}, {{"A", 10.0}, {"B", 10.0}}, u, 40.0);
        },
        kRealTie);
    expect_failure<std::out_of_range>([] { equal_shares_add1({"a"}, {"A"}, {}, {}, 40.0); }, kMissingKey);
}

// Elections where some project always fits in what is left but is never
// funded at any budget: the described loop would never end; the completion
// returns the outcome it would keep for ever.
TEST(EqualSharesAdd1, NeverFundableProjectThatFitsEnds) {
    const RealUtilities base = {{"P", {{"a", 1.0}, {"b", 1.0}}}};
    const ElectionCase cases[] = {
        {"cost_zero", {"a", "b"}, {"P", "Z"}, {{"P", 4.0}, {"Z", 0.0}}, {{"P", base.at("P")}, {"Z", {}}}, {"P"}},
        {"empty_list", {"a", "b"}, {"P", "E"}, {{"P", 4.0}, {"E", 1.0}}, {{"P", base.at("P")}, {"E", {}}}, {"P"}},
        {"no_list", {"a", "b"}, {"P", "E"}, {{"P", 4.0}, {"E", 1.0}}, base, {"P"}},
        {"supporters_outside_voters",
         {"a", "b"},
         {"P", "S"},
         {{"P", 4.0}, {"S", 1.0}},
         {{"P", base.at("P")}, {"S", {{"x", 1.0}, {"y", 2.0}}}},
         {"P"}},
        {"outsider_beside_voters",
         {"a", "b"},
         {"P", "S", "Z"},
         {{"P", 4.0}, {"S", 3.0}, {"Z", 0.0}},
         {{"P", {{"a", 1.0}, {"x", 1.0}, {"b", 2.0}}}, {"S", {{"a", 1.0}}}, {"Z", {}}},
         {"P", "S"}},
        {"no_voters", {}, {"P"}, {{"P", 4.0}}, base, {}},
        // Outside the settlement argument: ends after the cap on raises.
        {"zero_utility", {"a", "b"}, {"P", "Z"}, {{"P", 4.0}, {"Z", 0.0}},
         {{"P", {{"a", 1.0}, {"b", 0.0}}}, {"Z", {}}}, {"P"}},
    };
    expect_outcomes(cases);
}

// A project far above the shares is dropped in every run up to an
// astronomically raised budget, while a project that is never funded keeps
// room open. The runs up to the first budget at which the expensive project
// becomes affordable are skipped by galloping; funding it then overspends,
// and the outcome accepted before stands.
TEST(EqualSharesAdd1, ProjectsFarAboveTheSharesEnd) {
    const ElectionCase cases[] = {
        {"unsupported_cheap_project", {"a"}, {"big", "small"}, {{"big", 1e12}, {"small", 1.0}},
         {{"big", {{"a", 1.0}}}, {"small", {}}}, {}},
        // One voter: the budget stops growing at 2^53, far below the cost.
        {"cost_beyond_every_budget", {"v3"}, {"P4", "P0"}, {{"P0", 1e308}, {"P4", 20.0}},
         {{"P0", {{"v3", 3.0}}}}, {}, 30.0},
        {"negative_cost_keeps_room", {"a", "b"}, {"p", "neg", "q"}, {{"p", 1.0}, {"neg", -1.0}, {"q", 1e9}},
         {{"p", {{"a", 1.0}}}, {"neg", {}}, {"q", {{"b", 1.0}}}}, {"p"}, 2.0},
        {"zero_cost_and_three_voters", {"a", "b", "c"}, {"p", "z", "q"}, {{"p", 3.0}, {"z", 0.0}, {"q", 1e15}},
         {{"p", {{"a", 1.0}, {"b", 1.0}}}, {"z", {}}, {"q", {{"c", 2.0}, {"a", 1.0}}}}, {"p"}},
        {"many_voters", IdList{"a", "b", "c", "d", "e", "f", "g"}, {"p", "s", "q"},
         {{"p", 7.0}, {"s", 2.0}, {"q", 3e12}},
         {{"p", {{"a", 1.0}, {"b", 1.0}, {"c", 1.0}}}, {"s", {{"x", 1.0}}}, {"q", {{"d", 1.0}, {"e", 1.0}}}}, {"p"},
         70.0},
    };
    expect_outcomes(cases);
}

// The raise at which an expensive project becomes affordable is found
// exactly: it is funded at the first budget that covers it, and the outcome
// is accepted when the true budget covers it too.
TEST(EqualSharesAdd1, GallopFindsTheFirstAffordableBudget) {
    // a alone supports A (cost 600000): affordable once a's share reaches
    // 600000, after 564,999 raises of 2 from the base 70000.
    const RealUtilities u = {{"A", {{"a", 1.0}}}, {"B", {{"b", 1.0}}}, {"Z", {}}};
    const CostMap cost = {{"A", 600000.0}, {"B", 10.0}, {"Z", 0.0}};
    EXPECT_EQ(equal_shares_add1({"a", "b"}, {"A", "B", "Z"}, cost, u, 70000.0), (IdList{"B"}));
    EXPECT_EQ(equal_shares_add1({"a", "b"}, {"A", "B", "Z"}, cost, u, 600010.0), (IdList{"B", "A"}));
}

// A price that overflows leaves a lone supporter capped at every budget.
TEST(EqualSharesAdd1, SubnormalUtilityOfALoneSupporterEnds) {
    const RealUtilities u = {{"p", {{"a", 1.0}}}, {"q", {{"b", 5e-324}}}};
    EXPECT_EQ(equal_shares_add1({"a", "b"}, {"p", "q"}, {{"p", 1.0}, {"q", 1.0}}, u, 10.0), IdList{"p"});
}

// Only input outside the settlement argument is cut short: here the first
// project becomes affordable after 25,000 raises, and a project of cost 0
// keeps the loop going, so the completion must get there and settle.
TEST(EqualSharesAdd1, WellFormedInputRaisesAsLongAsItTakes) {
    const RealUtilities u = {{"A", {{"a", 1.0}}}, {"Z", {}}};
    EXPECT_EQ(equal_shares_add1({"a", "b"}, {"A", "Z"}, {{"A", 60000.0}, {"Z", 0.0}}, u, 70000.0), IdList{"A"});
}

}  // namespace
