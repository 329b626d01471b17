// Deciding from a table of ballots gives what deciding from the supporter
// lists built from that table gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "detail/decision.h"
#include "detail/unresolved_tie.h"

using namespace zuvenk;
using namespace zuvenk::detail;

namespace {

// One random election in the flat form that decision_of_ballots reads, with lists() giving the
// same election in the form that decision_of reads.
struct Table {
    IdList voters, projects;
    CostMap cost;
    // Ballot v holds the entries from offsets[v] up to, not including, offsets[v + 1], of both
    // `chosen` and `utilities`. The leading 0 makes the array one longer than the voters.
    std::vector<std::uint64_t> offsets{0};
    std::vector<std::uint32_t> chosen;
    std::vector<double> utilities;
    double budget = 0.0;

    // The supporter lists the package builds from the table: ballot order,
    // entries of utility 0 left out.
    RealUtilities lists() const {
        RealUtilities lists;
        // Gives every project a key, so one that nobody supports has an empty list instead of
        // none.
        for (const auto& p : projects) lists[p];
        for (std::size_t v = 0; v + 1 < offsets.size(); ++v)
            for (std::uint64_t k = offsets[v]; k < offsets[v + 1]; ++k)
                if (utilities[k] != 0.0) lists[projects[chosen[k]]].emplace_back(voters[v], utilities[k]);
        return lists;
    }
    // The result points into this table's vectors, so the table must outlive it and stay
    // unchanged. With `unit` the utilities are a null pointer, which has to decide like the 1.0
    // that random_table stores for each entry.
    BallotArrays arrays(bool unit) const {
        return BallotArrays{voters.size(), offsets.data(), chosen.data(), unit ? nullptr : utilities.data()};
    }
};

Table random_table(std::mt19937_64& random, bool unit) {
    Table t;
    const int voters = 1 + static_cast<int>(random() % 40), projects = 1 + static_cast<int>(random() % 8);
    for (int p = 0; p < projects; ++p) {
        t.projects.push_back("p" + std::to_string(p));
        // With up to eight projects drawn from seven costs, equal costs and hence ties come up
        // often; 0.0 brings in projects that cost nothing.
        const double costs[] = {1.0, 5.0, 10.0, 20.0, 0.0, 35.0, 7.5};
        t.cost[t.projects.back()] = costs[random() % 7];
    }
    for (int v = 0; v < voters; ++v) {
        t.voters.push_back("voter " + std::to_string(v));
        for (int p = 0; p < projects; ++p) {
            // Each voter picks a project with a chance of about one in three, so some ballots stay
            // empty.
            if (random() % 3 != 0) continue;
            t.chosen.push_back(static_cast<std::uint32_t>(p));
            // An entry of 0.0 stays in the table but is left out by lists(), so the table's reader
            // has to pass over it to agree. 0.5 brings in utilities that are not whole.
            const double points[] = {1.0, 2.0, 3.0, 0.0, 0.5};
            t.utilities.push_back(unit ? 1.0 : points[random() % 5]);
        }
        // Pushed for every voter, even one who chose nothing: repeating the previous offset is
        // what marks an empty ballot.
        t.offsets.push_back(t.chosen.size());
    }
    // Between 1 and 6 units per voter, half the time with 0.5 on top: 10 voters at 3 each give 30
    // or 30.5.
    t.budget = static_cast<double>(voters) * static_cast<double>(1 + random() % 6) + (random() % 2 ? 0.5 : 0.0);
    return t;
}

// Folds a decision or a failure into one string, so that a single comparison covers the run's
// budget, the funded projects in order and the recorded ties, and elections that fail must fail
// alike. UnresolvedTie has its own handler because its round is compared too.
std::string outcome_or_failure(const std::function<Decision()>& decide) {
    try {
        const Decision d = decide();
        std::string s = std::to_string(d.run_budget) + ":";
        for (const auto& p : d.outcome) s += p + " ";
        for (const auto& tie : d.ties) s += "tie@" + std::to_string(tie.round) + "=" + tie.chosen + " ";
        return s;
    } catch (const UnresolvedTie& tie) {
        return std::string("tie: ") + tie.what() + " round " + std::to_string(tie.round);
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
}

TEST(BallotTable, DecidesAsTheSupporterListsBuiltFromIt) {
    // The fixed seed gives the same elections on each run, so the index printed on a mismatch is
    // enough to find the election again.
    std::mt19937_64 random(77);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool unit = i % 3 == 0;
        const Table t = random_table(random, unit);
        for (const ModelKind model : {ModelKind::weighted, ModelKind::drawn})
            for (const CompletionKind completion :
                 {CompletionKind::none, CompletionKind::add_one, CompletionKind::add_one_while_fits}) {
                const Procedure procedure{model, completion};
                // Alternates by 2 while `unit` goes by 3, so six successive elections cover every
                // pairing of the two switches.
                const bool listed = i % 2 == 0;
                const std::string from_lists = outcome_or_failure(
                    [&] { return decision_of(procedure, t.voters, t.projects, t.cost, t.lists(), t.budget, listed, {}); });
                const std::string from_table = outcome_or_failure([&] {
                    return decision_of_ballots(procedure, t.arrays(unit), t.projects, t.cost, t.budget, listed, {});
                });
                ASSERT_EQ(from_table, from_lists) << "election " << i;
                ++compared;
            }
    }
    // Two models times three completions make 6 comparisons per table, 18000 in all; the count
    // shows that no combination was passed over.
    EXPECT_EQ(compared, 3000 * 6);
}

TEST(BallotTable, RefusesArraysThatDoNotFit) {
    const IdList projects = {"a"};
    const CostMap cost = {{"a", 1.0}};
    const std::vector<std::uint64_t> offsets = {0, 1};
    // The only ballot names project 1, while the single project has index 0.
    const std::vector<std::uint32_t> elsewhere = {1};
    EXPECT_THROW(decision_of_ballots(Procedure{ModelKind::weighted, CompletionKind::none},
                                     BallotArrays{1, offsets.data(), elsewhere.data(), nullptr}, projects, cost, 1.0,
                                     false, {}),
                 std::invalid_argument);
    // The ballot is in range this time; what must be refused is the project listed twice.
    const IdList twice = {"a", "a"};
    const std::vector<std::uint32_t> first = {0};
    EXPECT_THROW(decision_of_ballots(Procedure{ModelKind::weighted, CompletionKind::none},
                                     BallotArrays{1, offsets.data(), first.data(), nullptr}, twice, cost, 1.0, false, {}),
                 std::invalid_argument);
}

}  // namespace
