// Decisions with one project changed give, through the memo of shared runs,
// what deciding the changed election alone gives: every outcome, run budget,
// raise count, listed tie and failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "detail/decision.h"
#include "detail/run_memo.h"
#include "detail/unresolved_tie.h"

using namespace zuvenk;
using namespace zuvenk::detail;

namespace {

// An election of few voters whose money is written in a small unit, so that
// add-one raises the budget many times, and whose projects have close
// supports, so that outcomes change along the way.
struct Election {
    IdList projects;
    CostMap cost;
    OwnedBallots ballots;
    double budget = 0.0;
};

Election random_election(std::mt19937_64& random, bool points) {
    Election e;
    const int voters = 8 + static_cast<int>(random() % 40), projects = 3 + static_cast<int>(random() % 7);
    const double unit = random() % 2 ? 1.0 : 100.0;  // money in hundredths: many more raises
    double total = 0.0;
    for (int p = 0; p < projects; ++p) {
        e.projects.push_back("p" + std::to_string(p));
        e.cost[e.projects.back()] = unit * static_cast<double>(10 + random() % 90);
        total += e.cost[e.projects.back()];
    }
    e.ballots.offsets.push_back(0);
    e.ballots.has_utilities = points;
    for (int v = 0; v < voters; ++v) {
        for (int p = 0; p < projects; ++p) {
            if (random() % 5 < 2) continue;
            e.ballots.chosen.push_back(static_cast<std::uint32_t>(p));
            if (points) e.ballots.utilities.push_back(static_cast<double>(random() % 4));  // 0: no support
        }
        e.ballots.offsets.push_back(e.ballots.chosen.size());
    }
    e.budget = std::floor(total * (0.2 + 0.5 * static_cast<double>(random() % 100) / 100.0));
    return e;
}

std::string described(const std::function<Decision()>& decide) {
    try {
        const Decision d = decide();
        std::string s = std::to_string(d.run_budget) + "/" + std::to_string(d.raises) + ":";
        for (const auto& p : d.outcome) s += p + " ";
        for (const auto& tie : d.ties) s += "tie@" + std::to_string(tie.round) + "=" + tie.chosen + " ";
        return s + "filled " + std::to_string(d.filled);
    } catch (const UnresolvedTie& tie) {
        return std::string("tie: ") + tie.what() + " round " + std::to_string(tie.round);
    } catch (const std::exception& failure) {
        return std::string("failure: ") + failure.what();
    }
}

// The changed election decided alone.
std::string alone(const Procedure& procedure, const Election& e, const std::string& project, std::optional<double> cost,
                  std::uint64_t added, bool listed) {
    CostMap changed = e.cost;
    if (cost) changed[project] = *cost;
    const auto index =
        static_cast<std::uint32_t>(std::find(e.projects.begin(), e.projects.end(), project) - e.projects.begin());
    const OwnedBallots ballots = with_added(e.ballots.view(), index, added, 1.0);
    return described(
        [&] { return decision_of_ballots(procedure, ballots.view(), e.projects, changed, e.budget, listed, {}); });
}

TEST(RunMemo, DecidesEveryChangeAsTheChangedElectionAlone) {
    std::mt19937_64 random(2026);
    std::size_t known = 0, compared = 0, applied = 0;
    for (int i = 0; i < 160; ++i) {
        const bool points = i % 6 == 5;
        const Election e = random_election(random, points);
        const Procedure procedure{i % 2 ? ModelKind::drawn : ModelKind::weighted,
                                  i % 4 < 3 ? CompletionKind::add_one : CompletionKind::add_one_while_fits};
        const bool listed = i % 3 == 0;
        const Votes votes = [&] {
            Votes v;
            for (const auto& p : e.projects) v[p] = static_cast<double>(random() % 50);
            return v;
        }();
        for (const std::string& project : {e.projects[0], e.projects[1], e.projects.back()}) {
            RunMemo memo(procedure, e.projects, e.cost, e.ballots.view(), e.budget, project, listed, 1.0);
            applied += memo.applies();
            const double own = e.cost.at(project);
            // Costs in the orders a search takes them: up from below, down from above, and back and forth.
            for (const double factor : {0.2, 0.5, 0.8, 0.95, 1.0, 1.05, 1.3, 2.0, 5.0, 3.0, 0.6, 0.9, 0.3}) {
                const Votes* fill = factor > 1.0 ? &votes : nullptr;  // with the greedy fill, too
                Procedure filled = procedure;
                filled.fill = fill;
                ASSERT_EQ(described([&] { return memo.decision(own * factor, 0, fill, {}); }),
                          alone(filled, e, project, own * factor, 0, listed))
                    << "election " << i << ", " << project << " at " << factor << " times its cost";
                ++compared;
            }
            for (const std::uint64_t added : {1, 2, 3, 5, 8, 13, 40, 4, 1}) {
                ASSERT_EQ(described([&] { return memo.decision(std::nullopt, added, nullptr, {}); }),
                          alone(procedure, e, project, std::nullopt, added, listed))
                    << "election " << i << ", " << project << " with " << added << " more supporters";
                ++compared;
            }
            known += memo.known_steps();
        }
    }
    EXPECT_EQ(compared, 160u * 3u * 22u);
    // The shortcut is taken, and points lists are decided in full.
    EXPECT_GT(known, compared * 2);
    EXPECT_GT(applied, 320u);
    EXPECT_LT(applied, 160u * 3u);
}

TEST(RunMemo, RefusesAProjectNotListed) {
    Election e;
    e.projects = {"a"};
    e.cost = {{"a", 1.0}};
    e.ballots.offsets = {0};
    EXPECT_THROW(RunMemo(Procedure{ModelKind::weighted, CompletionKind::add_one}, e.projects, e.cost,
                         e.ballots.view(), 1.0, "b", false, 1.0),
                 std::invalid_argument);
}

}  // namespace
