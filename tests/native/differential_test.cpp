// The engine against the plain reference on generated elections: identical
// outcomes, identical failures, and for equal_shares identical reordered lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "detail/decision.h"
#include "detail/engine.h"
#include "equal_shares.h"
#include "plain_rules.h"

using namespace zuvenk;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");
constexpr std::size_t kRaiseCap = 40;

// Either an outcome or a failure, with everything that must agree.
struct Result {
    IdList outcome;
    std::string failure;  // exception type and message
    bool operator==(const Result& other) const { return outcome == other.outcome && failure == other.failure; }
};

std::ostream& operator<<(std::ostream& out, const Result& r) {
    if (!r.failure.empty()) return out << "failure " << r.failure;
    out << "[";
    for (const auto& p : r.outcome) out << p << " ";
    return out << "]";
}

Result capture(const std::function<IdList()>& call) {
    Result r;
    try {
        r.outcome = call();
    } catch (const std::exception& e) {
        r.failure = std::string(typeid(e).name()) + ": " + e.what();
    }
    return r;
}

// Small elections, heavy in ties and odd values on purpose.
class ElectionGenerator {
public:
    explicit ElectionGenerator(std::uint64_t seed) : rng_(seed) {}

    IdList voters;
    IdList projects;
    CostMap cost;
    IntUtilities int_utilities;
    RealUtilities real_utilities;
    double budget = 0.0;

    void generate() {
        const bool large = chance(0.15);  // lists beyond 16 pairs take std::sort's introsort path
        const int voter_pool = large ? pick(17, 60) : pick(1, 7);
        const int project_pool = large ? pick(2, 12) : pick(1, 7);
        clear();

        if (large || chance(0.7)) {
            // Every supporter a voter, most of the time, so that the counting rule gets past its checks.
            for (int i = 0; i < voter_pool; ++i) voters.push_back("v" + std::to_string(i));
            std::shuffle(voters.begin(), voters.end(), rng_);
            if (chance(0.2)) voters.push_back(voter(voter_pool));
        } else if (!chance(0.1)) {
            for (int i = 0, n = pick(0, voter_pool + 1); i < n; ++i) voters.push_back(voter(voter_pool));
        }
        for (int i = 0, n = pick(0, project_pool + 1); i < n; ++i) projects.push_back(project(project_pool));

        // Lists of utilities 1.0, of whole points (where supporters with
        // equal keys and unequal budgets and utilities show up on purpose:
        // 5 of 10 left at utility 1 keys like 10 of 10 at utility 2), or of
        // any values.
        const int utility_kind = pick(0, 10);
        const bool equal_utilities = utility_kind < 4;
        const bool whole_utilities = utility_kind >= 4 && utility_kind < 7;
        for (int p = 0; p < project_pool; ++p) {
            const std::string id = "p" + std::to_string(p);
            if (!chance(0.03)) cost[id] = pick_cost();
            if (chance(0.04)) continue;  // no list
            IntSupporters int_list;
            RealSupporters real_list;
            const int size = large ? pick(0, 2 * voter_pool) : pick(0, 7);
            for (int i = 0; i < size; ++i) {
                const std::string v = chance(0.02) ? "outsider" + std::to_string(pick(0, 3)) : voter(voter_pool);
                int_list.emplace_back(v, pick_int_utility());
                real_list.emplace_back(v, equal_utilities   ? 1.0
                                          : whole_utilities ? static_cast<double>(pick(1, 5))
                                                            : pick_real_utility());
            }
            int_utilities[id] = int_list;
            real_utilities[id] = real_list;
        }
        budget = pick_budget(voters.size());
    }

    // A few voters, projects far above their shares that only a long run of
    // raises makes affordable, and a project that never is but keeps room
    // open: the completion skips runs here, and must land where raising one
    // at a time does.
    void generate_expensive() {
        clear();
        const int voter_count = pick(1, 5);
        for (int i = 0; i < voter_count; ++i) voters.push_back("v" + std::to_string(i));
        // Expensive projects close in cost, so that one becomes affordable a
        // few raises after another, and a true budget that holds one of them
        // but not two: a skip that lands a raise late funds both.
        const double expensive = one_of({150.0, 300.0, 1000.0});
        const int project_count = pick(2, 6);
        for (int p = 0; p < project_count; ++p) {
            const std::string id = "p" + std::to_string(p);
            projects.push_back(id);
            RealSupporters list;
            for (int i = 0; i < voter_count; ++i)
                if (chance(0.5)) list.emplace_back(voter(voter_count), one_of({1.0, 1.0, 2.0, 0.5, 3.0}));
            if (chance(0.1)) list.emplace_back("outsider", 1.0);
            cost[id] = chance(0.4) ? one_of({1.0, 2.0, 3.0, 5.0}) : expensive + one_of({0.0, 1.0, 2.5, 7.0, 40.0});
            real_utilities[id] = list;
        }
        // Never funded, yet it fits whatever the outcome leaves.
        const std::string keeper = "keeper";
        projects.insert(projects.begin() + pick(0, static_cast<int>(projects.size()) + 1), keeper);
        cost[keeper] = one_of({0.0, -1.0, 1.0});
        if (chance(0.5) || cost[keeper] > 0.0) real_utilities[keeper] = {};
        budget = one_of({10.0, 30.5, 1.5 * expensive, 2.5 * expensive});
    }

    // Approval ballots with money in a small unit: costs and budgets of up
    // to 10^9 units among a few voters, so that the completion raises through
    // thousands of runs whose outcome changes now and then, and projects made
    // to sit near a change of outcome (the same supporters as another project
    // and a cost one unit apart, or the same cost), where certificates must
    // stop short of the change.
    void generate_small_unit() {
        clear();
        const int voter_count = pick(2, 9);
        for (int i = 0; i < voter_count; ++i) voters.push_back("v" + std::to_string(i));
        if (chance(0.1)) voters.push_back(voter(voter_count));  // a voter listed twice
        // Mostly units in which outcomes change every few hundred raises, so
        // that certificates meet changes within the raises the test makes.
        const double unit = chance(0.7) ? one_of({1000.0, 2000.0, 5000.0}) : one_of({1.0, 100.0, 1e6, 1e7});
        const int project_count = pick(2, 11);
        for (int p = 0; p < project_count; ++p) {
            const std::string id = "p" + std::to_string(p);
            projects.push_back(id);
            if (p > 0 && chance(0.3)) {  // beside the project before it
                const std::string before = "p" + std::to_string(p - 1);
                real_utilities[id] = real_utilities[before];
                cost[id] = cost[before] + one_of({0.0, 1.0, -1.0, unit});
                continue;
            }
            RealSupporters list;
            for (int i = 0; i < voter_count; ++i)
                if (chance(0.6)) list.emplace_back(voters[i], 1.0);
            if (chance(0.1)) list.emplace_back("outsider", 1.0);
            real_utilities[id] = list;
            cost[id] = static_cast<double>(pick(2, 41)) * unit + one_of({0.0, 0.0, 1.0, 7.0});
        }
        budget = static_cast<double>(voter_count * pick(1, 11)) * unit + one_of({0.0, 0.0, 3.0});
        // Money in tenths of a unit: costs whose sums depend on their order.
        if (chance(0.2)) {
            for (auto& [id, c] : cost) c *= 0.1;
            budget *= 0.1;
        }
    }

    // Whole points whose keys tie while budgets and utilities differ (a
    // budget of 4 at utility 2 and 2 at utility 1), among the supporters that
    // a price caps and where the one that pays is: the engine then sorts as
    // the rule does. Prices hit keys exactly, so supporters also pay inside
    // a band, which real elections almost never show.
    void generate_tied_keys() {
        clear();
        const int voter_count = pick(3, 13);
        for (int i = 0; i < voter_count; ++i) voters.push_back("v" + std::to_string(i));
        const int project_count = pick(2, 7);
        for (int p = 0; p < project_count; ++p) {
            const std::string id = "p" + std::to_string(p);
            projects.push_back(id);
            cost[id] = one_of({2.0, 4.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0});
            RealSupporters list;
            for (int i = 0; i < voter_count; ++i)
                if (chance(0.6)) list.emplace_back(voters[i], one_of({1.0, 2.0, 4.0}));
            real_utilities[id] = list;
        }
        budget = static_cast<double>(voter_count) * one_of({2.0, 4.0, 8.0, 8.1, 2.7, 6.3});
    }

    // Many cheap projects among a few voters, every one with the same figure
    // at first, so that a pass examines most of them and runs last for
    // hundreds of passes: lists noted in more passes than a list keeps are
    // carried out on the way, from their last carrying out.
    void generate_many_passes() {
        clear();
        const int voter_count = pick(4, 10);
        for (int i = 0; i < voter_count; ++i) voters.push_back("v" + std::to_string(i));
        const int project_count = pick(150, 400);
        const int list_size = pick(1, std::min(voter_count, 6));  // the same for every project: figures alike
        const bool whole = chance(0.5);
        double total = 0.0;
        for (int p = 0; p < project_count; ++p) {
            const std::string id = "p" + std::to_string(p);
            projects.push_back(id);
            cost[id] = static_cast<double>(p + 1) * one_of({1.0, 0.5, 3.0});  // distinct: break_ties decides
            total += cost[id];
            IdList supporters = voters;
            std::shuffle(supporters.begin(), supporters.end(), rng_);
            RealSupporters list;
            for (int k = 0; k < list_size; ++k)
                list.emplace_back(supporters[k], whole && k > 0 ? static_cast<double>(pick(1, 3)) : 1.0);
            real_utilities[id] = list;
        }
        budget = std::floor(total * one_of({0.3, 0.5, 0.7}));
    }

private:
    void clear() {
        voters.clear();
        projects.clear();
        cost.clear();
        int_utilities.clear();
        real_utilities.clear();
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
    int pick(int low, int high_exclusive) {
        return std::uniform_int_distribution<int>(low, high_exclusive - 1)(rng_);
    }
    template <class T>
    T one_of(std::initializer_list<T> values) {
        return values.begin()[pick(0, static_cast<int>(values.size()))];
    }
    std::string voter(int pool) { return "v" + std::to_string(pick(0, pool)); }
    std::string project(int pool) { return "p" + std::to_string(pick(0, pool)); }

    double pick_cost() {
        if (chance(0.85)) return one_of({1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 10.0, 12.0, 2.5, 7.0, 17.0, 34.0});
        return one_of({0.0, -1.0, kInf, kNaN, 1e-300, 1e300});
    }
    int pick_int_utility() {
        return chance(0.9) ? one_of({1, 1, 2, 3}) : one_of({0, -1, 2147483647, -2147483647 - 1});
    }
    double pick_real_utility() {
        if (chance(0.85)) return one_of({1.0, 1.0, 2.0, 3.0, 0.5, 0.1, 0.2, 0.3});
        return one_of({0.0, -1.0, kInf, kNaN, 1e-300, 1e300});
    }
    double pick_budget(std::size_t n) {
        if (chance(0.85)) return static_cast<double>(std::max<std::size_t>(n, 1) * pick(1, 12)) + one_of({0.0, 0.5, 0.25});
        return one_of({0.0, -5.0, kInf, kNaN, 1e17});
    }

    std::mt19937_64 rng_;
};

// The real-valued rules on the engine and on the plain loop, completed by
// add-one as the rule describes it and raising while the next raise fits;
// and the same utilities as drawn (weighed per unit of money), alone and
// completed.
struct WeightedResults {
    Result engine_utils, plain_utils, engine_add1, plain_add1, engine_fits, plain_fits;
    Result engine_drawn, plain_drawn, engine_drawn_add1, plain_drawn_add1;
    bool same() const {
        return engine_utils == plain_utils && engine_add1 == plain_add1 && engine_fits == plain_fits &&
               engine_drawn == plain_drawn && engine_drawn_add1 == plain_drawn_add1;
    }
};

Result engine_completion(const ElectionGenerator& g, std::size_t cap, detail::RaiseWhile raise_while) {
    RealUtilities copy = g.real_utilities;
    return capture([&] {
        return detail::add_one_completion<detail::Weighted>(g.voters, g.projects, g.cost, copy, g.budget,
                                                            detail::RaiseLimits{cap, cap}, {}, detail::Ties::fail,
                                                            raise_while)
            .outcome;
    });
}

// The plain completion around `runs`, the plain runs of g's election, which
// the completions of one election share.
Result plain_completion(const ElectionGenerator& g, reference::RunsOnce& runs, std::size_t cap,
                        detail::RaiseWhile raise_while) {
    return capture([&] {
        return reference::add1_completion(g.voters, g.projects, g.cost, g.budget, cap, raise_while, runs).outcome;
    });
}

WeightedResults weighted_results(const ElectionGenerator& g) {
    WeightedResults r;
    reference::RunsOnce plain_weighted = reference::real_runs(g.voters, g.projects, g.cost, g.real_utilities, false);
    reference::RunsOnce plain_drawn = reference::real_runs(g.voters, g.projects, g.cost, g.real_utilities, true);
    r.engine_utils =
        capture([&] { return equal_shares_utils(g.voters, g.projects, g.cost, g.real_utilities, g.budget); });
    r.plain_utils = capture([&] { return plain_weighted(g.budget); });
    r.engine_add1 = engine_completion(g, kRaiseCap, detail::RaiseWhile::room_left);
    r.plain_add1 = plain_completion(g, plain_weighted, kRaiseCap, detail::RaiseWhile::room_left);
    r.engine_fits = engine_completion(g, kRaiseCap, detail::RaiseWhile::it_fits);
    r.plain_fits = plain_completion(g, plain_weighted, kRaiseCap, detail::RaiseWhile::it_fits);
    RealUtilities copy = g.real_utilities;
    r.engine_drawn = capture([&] {
        auto election = detail::intern_election<detail::Drawn>(g.voters, g.projects, g.cost, copy);
        detail::RunScratch scratch;
        return detail::run_engine<detail::Drawn>(election, g.budget, scratch);
    });
    r.plain_drawn = capture([&] { return plain_drawn(g.budget); });
    r.engine_drawn_add1 = capture([&] {
        return detail::add_one_completion<detail::Drawn>(g.voters, g.projects, g.cost, copy, g.budget,
                                                         detail::RaiseLimits{kRaiseCap, kRaiseCap})
            .outcome;
    });
    r.plain_drawn_add1 = plain_completion(g, plain_drawn, kRaiseCap, detail::RaiseWhile::room_left);
    return r;
}

std::ostream& operator<<(std::ostream& out, const WeightedResults& r) {
    return out << "  equal_shares_utils engine " << r.engine_utils << " plain " << r.plain_utils << "\n"
               << "  equal_shares_add1  engine " << r.engine_add1 << " plain " << r.plain_add1 << "\n"
               << "  raising while fits engine " << r.engine_fits << " plain " << r.plain_fits << "\n"
               << "  drawn              engine " << r.engine_drawn << " plain " << r.plain_drawn << "\n"
               << "  drawn, add-one     engine " << r.engine_drawn_add1 << " plain " << r.plain_drawn_add1;
}

constexpr int kInstances = 6000;

TEST(Differential, EngineMatchesThePlainRules) {
    const std::uint64_t base_seed = 20261215;
    ElectionGenerator g(0);
    int failures = 0;
    for (int i = 0; i < kInstances && failures < 5; ++i) {
        const std::uint64_t seed = base_seed + static_cast<std::uint64_t>(i);
        g = ElectionGenerator(seed);
        g.generate();

        IntUtilities engine_lists = g.int_utilities;
        IntUtilities plain_lists = g.int_utilities;
        const Result engine_counting =
            capture([&] { return equal_shares(g.voters, g.projects, g.cost, engine_lists, g.budget); });
        const Result plain_counting =
            capture([&] { return reference::equal_shares(g.voters, g.projects, g.cost, plain_lists, g.budget); });

        // equal_shares completed by add-one: every run from the lists as given.
        IntUtilities completion_lists = g.int_utilities;
        const Result engine_counting_add1 = capture([&] {
            return detail::add_one_completion<detail::Counting>(g.voters, g.projects, g.cost, completion_lists,
                                                                g.budget, detail::RaiseLimits{kRaiseCap, kRaiseCap})
                .outcome;
        });
        const Result plain_counting_add1 = capture([&] {
            return reference::equal_shares_counting_add1(g.voters, g.projects, g.cost, g.int_utilities, g.budget,
                                                         kRaiseCap);
        });

        const WeightedResults weighted = weighted_results(g);
        if (!(engine_counting == plain_counting && engine_lists == plain_lists && weighted.same() &&
              engine_counting_add1 == plain_counting_add1 && completion_lists == g.int_utilities)) {
            ++failures;
            ADD_FAILURE() << "instance with seed " << seed << " differs:\n"
                          << "  equal_shares       engine " << engine_counting << " plain " << plain_counting
                          << (engine_lists == plain_lists ? "" : " (reordered lists differ)") << "\n"
                          << "  its add-one        engine " << engine_counting_add1 << " plain "
                          << plain_counting_add1 << "\n"
                          << weighted;
        }
    }
}

// Runs skipped by galloping over raises: the completion must return what a
// completion raising one at a time returns, within the same number of raises.
TEST(Differential, SkippedRaisesLandWhereSingleRaisesDo) {
    constexpr std::size_t kLongCap = 3000;
    int failures = 0;
    for (int i = 0; i < 400 && failures < 5; ++i) {
        const std::uint64_t seed = 9100 + static_cast<std::uint64_t>(i);
        ElectionGenerator g(seed);
        g.generate_expensive();
        reference::RunsOnce plain_runs = reference::real_runs(g.voters, g.projects, g.cost, g.real_utilities, false);
        for (const auto raise_while : {detail::RaiseWhile::room_left, detail::RaiseWhile::it_fits}) {
            const Result engine = engine_completion(g, kLongCap, raise_while);
            const Result plain = plain_completion(g, plain_runs, kLongCap, raise_while);
            if (!(engine == plain)) {
                ++failures;
                ADD_FAILURE() << "instance with seed " << seed << (raise_while == detail::RaiseWhile::it_fits
                                                                       ? " raising while it fits"
                                                                       : "")
                              << ": engine " << engine << " plain " << plain;
            }
        }
    }
}

// Money in a small unit: certified raises must land where single raises do,
// on the same outcome, the same run (where the loop ends) and the same
// failure, whether the utilities weigh prices or are drawn, raising while
// room is left or while the next raise fits. About one in twenty of these
// completions chains certificates across a change of outcome, whose last
// run is then made. The 500 seeds are taken in shards that ctest runs side
// by side.
constexpr int kCertifiedSeeds = 500, kCertifiedShard = 125;
constexpr std::uint64_t kFirstCertifiedSeed = 12100;

class CertifiedRaisesLandWhereSingleRaisesDo : public ::testing::TestWithParam<int> {};

TEST_P(CertifiedRaisesLandWhereSingleRaisesDo, Seeds) {
    constexpr std::size_t kCap = 2000;
    int failures = 0;
    for (int i = GetParam(); i < GetParam() + kCertifiedShard && failures < 5; ++i) {
        const std::uint64_t seed = kFirstCertifiedSeed + static_cast<std::uint64_t>(i);
        ElectionGenerator g(seed);
        g.generate_small_unit();
        for (const bool drawn : {false, true}) {
            reference::RunsOnce plain_runs =
                reference::real_runs(g.voters, g.projects, g.cost, g.real_utilities, drawn);
            for (const auto raise_while : {detail::RaiseWhile::room_left, detail::RaiseWhile::it_fits}) {
                std::uint64_t engine_raises = 0, plain_raises = 0;
                const Result engine = capture([&] {
                    RealUtilities copy = g.real_utilities;
                    // Certificates from a share of a thousand raises, where the outcomes change within the cap.
                    const detail::RaiseLimits limits{kCap, kCap, SIZE_MAX, 1000.0};
                    const detail::Completion c =
                        drawn ? detail::add_one_completion<detail::Drawn>(g.voters, g.projects, g.cost, copy, g.budget,
                                                                          limits, {}, detail::Ties::fail, raise_while)
                              : detail::add_one_completion<detail::Weighted>(g.voters, g.projects, g.cost, copy,
                                                                             g.budget, limits, {}, detail::Ties::fail,
                                                                             raise_while);
                    engine_raises = c.raises;
                    return c.outcome;
                });
                const Result plain = capture([&] {
                    const detail::Completion c = reference::add1_completion(g.voters, g.projects, g.cost, g.budget,
                                                                            kCap, raise_while, plain_runs);
                    plain_raises = c.raises;
                    return c.outcome;
                });
                // A completion that never ends (it settles) stops at the cap in the
                // plain loop and where it settles in the engine: only the outcome counts.
                if (!(engine == plain) || (plain_raises < kCap && engine_raises != plain_raises)) {
                    ++failures;
                    ADD_FAILURE() << "instance with seed " << seed << (drawn ? " drawn" : " weighted")
                                  << (raise_while == detail::RaiseWhile::it_fits ? ", raising while it fits" : "")
                                  << ": engine " << engine << " after " << engine_raises << " raises, plain "
                                  << plain << " after " << plain_raises;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Differential, CertifiedRaisesLandWhereSingleRaisesDo,
                         ::testing::Range(0, kCertifiedSeeds, kCertifiedShard), [](const auto& shard) {
                             const std::uint64_t first = kFirstCertifiedSeed + static_cast<std::uint64_t>(shard.param);
                             return std::to_string(first) + "_to_" + std::to_string(first + kCertifiedShard - 1);
                         });

// Tied keys among capped supporters and supporters that pay inside a band
// (3,000 elections reach the first about 30 times and the second about 600).
// Which of the tied supporters comes first shows only in the last bits of a
// sum: leaving the check out changed no outcome in 300,000 such elections
// tried, so this guards that the sort the engine falls back to, and the
// payment inside a band, give the rule's outcome.
TEST(Differential, TiedKeysAmongTheCappedLandWhereTheRuleDoes) {
    int failures = 0;
    for (int i = 0; i < 3000 && failures < 5; ++i) {
        const std::uint64_t seed = 5100 + static_cast<std::uint64_t>(i);
        ElectionGenerator g(seed);
        g.generate_tied_keys();
        const WeightedResults weighted = weighted_results(g);
        if (!weighted.same()) {
            ++failures;
            ADD_FAILURE() << "instance with seed " << seed << " differs:\n" << weighted;
        }
    }
}

// Sorts that the engine only notes, carried out later from the budgets it
// recovers, leave every list exactly as sorting at once does. Nothing when the
// election fails set-up; otherwise whether it ran without failing.
std::optional<bool> noted_sorts_recover_the_order(const ElectionGenerator& g, std::uint64_t seed,
                                                  std::size_t most_noted = detail::EngineOptions{}.most_noted_sorts) {
    using namespace zuvenk::detail;
    RealUtilities copy = g.real_utilities;
    std::optional<InternedElection<RealSupporters>> election;
    try {
        election.emplace(intern_election<Weighted>(g.voters, g.projects, g.cost, copy));
        election->intern_all();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto run = [&](bool defer, std::vector<Entry>& entries) {
        RunScratch scratch;
        scratch.options = EngineOptions{defer, true};
        scratch.options.most_noted_sorts = most_noted;
        InternedElection<RealSupporters> own = *election;
        const Result result = capture([&] { return run_engine<Weighted>(own, g.budget, scratch); });
        entries = own.entries;
        return result;
    };
    std::vector<Entry> at_once, noted;
    const Result sorted_at_once = run(false, at_once);
    const Result sorted_later = run(true, noted);
    EXPECT_EQ(sorted_later, sorted_at_once) << "seed " << seed;
    if (!sorted_at_once.failure.empty()) return false;
    for (std::size_t k = 0; k < at_once.size(); ++k)
        EXPECT_TRUE(at_once[k].voter == noted[k].voter && at_once[k].position == noted[k].position)
            << "seed " << seed << ", entry " << k;
    return true;
}

TEST(Differential, NotedSortsRecoverTheRulesOrder) {
    int compared = 0;
    for (int i = 0; i < kInstances; ++i) {
        ElectionGenerator g(777 + static_cast<std::uint64_t>(i));
        g.generate();
        compared += noted_sorts_recover_the_order(g, 777 + i).value_or(false);
    }
    EXPECT_GT(compared, kInstances / 2);
}

// Lists examined in hundreds of passes, whose noted sorts are carried out
// on the way from their last carrying out.
TEST(Differential, ListsNotedInManyPassesLandWhereTheRuleDoes) {
    int failures = 0;
    for (int i = 0; i < 60 && failures < 5; ++i) {
        const std::uint64_t seed = 31000 + static_cast<std::uint64_t>(i);
        ElectionGenerator g(seed);
        g.generate_many_passes();
        const WeightedResults weighted = weighted_results(g);
        if (!weighted.same()) {
            ++failures;
            ADD_FAILURE() << "instance with seed " << seed << " differs:\n" << weighted;
        }
        // Carried out every two passes, from the last carrying out.
        noted_sorts_recover_the_order(g, seed, 2);
    }
}

}  // namespace
