// The completions and the greedy method of the package's module, on
// elections small enough to follow by hand.
#include <gtest/gtest.h>

#include "detail/decision.h"
#include "detail/explanation.h"
#include "detail/greedy.h"
#include "detail/rule_table.h"

using namespace zuvenk;
using namespace zuvenk::detail;

namespace {

// Three voters with 4 each (c supports nothing). Q (3.5, b) and P (4, a)
// score 1 each; the tie goes to the cheaper Q. R (9, a and b) is out of
// reach (8 < 9). [Q, P] spends 7.5 and leaves no room for R, so add-one as
// the rule describes it stops there. Raising on, the run at 15 (5 each)
// funds R first (score 2), after which nothing else is affordable: [R]
// costs 9 and fits; the runs after it fund R alone until the one at 24
// funds R and Q, 12.5, which overspends. S (4.5, c) is never affordable to
// c alone (4 < 4.5) but fits in what [Q, P] leaves: the greedy fill funds it.
struct HandElection {
    IdList voters = {"a", "b", "c"};
    IdList projects = {"P", "Q", "R", "S"};
    CostMap cost = {{"P", 4.0}, {"Q", 3.5}, {"R", 9.0}, {"S", 4.5}};
    RealUtilities utilities = {{"P", {{"a", 1.0}}},
                               {"Q", {{"b", 1.0}}},
                               {"R", {{"a", 1.0}, {"b", 1.0}}},
                               {"S", {{"c", 1.0}}}};
    Votes votes = {{"P", 1.0}, {"Q", 1.0}, {"R", 2.0}, {"S", 1.0}};
    double budget = 12.0;
};

TEST(Completions, EachCompletionOnAnElectionByHand) {
    HandElection e;
    // S: never a candidate, and out of reach of what [Q, P] leaves.
    e.utilities["S"] = {};
    e.cost["S"] = 5.0;
    struct Case {
        const char* rule;
        const char* completion;  // nullptr: the rule's own
        IdList expected;
        double run_budget;
    };
    const Case cases[] = {
        {"equal_shares_utils", nullptr, {"Q", "P"}, 12.0},
        {"equal_shares_add1", nullptr, {"Q", "P"}, 12.0},
        {"equal_shares_utils", "add_one_while_fits", {"R"}, 21.0},
        {"equal_shares", "add_one_while_fits", {"R"}, 21.0},
        {"equal_shares_add1", "none", {"Q", "P"}, 12.0},
    };
    for (const Case& c : cases) {
        Procedure procedure = procedure_of(*rule_named(c.rule));
        if (c.completion) procedure.completion = completion_named(c.completion)->kind;
        const Decision d = decision_of(procedure, e.voters, e.projects, e.cost, e.utilities, e.budget, false, {});
        EXPECT_EQ(d.outcome, c.expected) << c.rule << " " << (c.completion ? c.completion : "");
        EXPECT_EQ(d.run_budget, c.run_budget) << c.rule << " " << (c.completion ? c.completion : "");
    }
}

TEST(Completions, GreedyFillAddsWhatFitsByVotes) {
    HandElection e;
    Procedure procedure = procedure_of(*rule_named("equal_shares_utils"));
    procedure.fill = &e.votes;
    const Decision d = decision_of(procedure, e.voters, e.projects, e.cost, e.utilities, e.budget, false, {});
    // R (2 votes) would take 16.5; S fits exactly: 7.5 + 4.5 = 12.
    EXPECT_EQ(d.outcome, (IdList{"Q", "P", "S"}));
    EXPECT_EQ(d.filled, 1u);
    const Explanation x = explanation_of(procedure, e.voters, e.projects, e.cost, e.utilities, e.budget, false, {});
    EXPECT_EQ(x.outcome, (IdList{"Q", "P"}));
    EXPECT_EQ(x.filled, IdList{"S"});
}

TEST(Greedy, VariantsByHand) {
    const IdList projects = {"A", "B", "C", "D", "E"};
    const CostMap cost = {{"A", 60.0}, {"B", 50.0}, {"C", 30.0}, {"D", 30.0}, {"E", 10.0}};
    // C and D tie on votes and cost: the one listed first goes first. E has no votes.
    const Votes votes = {{"A", 5.0}, {"B", 4.0}, {"C", 3.0}, {"D", 3.0}, {"E", 0.0}};
    struct Case {
        const char* name;
        GreedyOptions options;
        IdList funded_before;
        IdList expected;
    };
    const Case cases[] = {
        {"skip what does not fit", {true, 0.0}, {}, {"A", "C"}},
        {"stop at the first that does not fit", {false, 0.0}, {}, {"A"}},
        {"only at or above the threshold", {true, 4.0}, {}, {"A"}},
        {"a threshold below every vote", {true, 3.0}, {}, {"A", "C"}},
        {"fill after what is funded", {true, 0.0}, {"B"}, {"C"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(greedy_selection(projects, cost, votes, 100.0, c.options, c.funded_before), c.expected) << c.name;
    // Equal votes: the one listed first, as cities break them, even where it costs more.
    EXPECT_EQ(greedy_selection({"X", "Y"}, {{"X", 2.0}, {"Y", 1.0}}, {{"X", 1.0}, {"Y", 1.0}}, 2.0, {}),
              (IdList{"X"}));
    // Without skipping, a project that costs more than the whole budget (a withdrawn one) does not stop the run.
    EXPECT_EQ(greedy_selection({"W", "X", "Y"}, {{"W", 1e9}, {"X", 60.0}, {"Y", 60.0}},
                               {{"W", 9.0}, {"X", 8.0}, {"Y", 7.0}}, 100.0, {false, 0.0}),
              (IdList{"X"}));
}

TEST(Greedy, TurnsSayWhatBecameOfEachProject) {
    const IdList projects = {"A", "B", "C", "D", "E", "F"};
    const CostMap cost = {{"A", 60.0}, {"B", 50.0}, {"C", 30.0}, {"D", 1e9}, {"E", 10.0}, {"F", 5.0}};
    const Votes votes = {{"A", 9.0}, {"B", 8.0}, {"C", 7.0}, {"D", 6.0}, {"E", 0.0}, {"F", 2.0}};
    struct Case {
        const char* name;
        GreedyOptions options;
        std::vector<TurnResult> results;  // in the order the projects are taken: A, B, C, D, F, E
        IdList funded;
    };
    using R = TurnResult;
    const Case cases[] = {
        {"skip", {true, 0.0}, {R::funded, R::does_not_fit, R::funded, R::does_not_fit, R::funded, R::no_votes},
         {"A", "C", "F"}},
        {"no skip", {false, 0.0},
         {R::funded, R::stops_the_run, R::after_the_stop, R::after_the_stop, R::after_the_stop, R::no_votes}, {"A"}},
        {"threshold", {true, 3.0},
         {R::funded, R::does_not_fit, R::funded, R::does_not_fit, R::below_threshold, R::no_votes}, {"A", "C"}},
    };
    for (const Case& c : cases) {
        std::vector<GreedyTurn> turns;
        EXPECT_EQ(greedy_selection(projects, cost, votes, 100.0, c.options, {}, &turns), c.funded) << c.name;
        std::vector<TurnResult> results;
        std::vector<double> left;
        for (const GreedyTurn& t : turns) results.push_back(t.result), left.push_back(t.left);
        EXPECT_EQ(results, c.results) << c.name;
        EXPECT_EQ(turns.front().left, 100.0) << c.name;
        EXPECT_EQ(projects[turns[2].project], "C") << c.name;
    }
    // The turns' selection is the plain one's.
    EXPECT_EQ(greedy_selection(projects, cost, votes, 100.0, {false, 0.0}), IdList{"A"});
}

}  // namespace
