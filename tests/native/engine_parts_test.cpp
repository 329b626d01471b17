// The engine's building blocks that carry exactness on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "detail/certified_raises.h"
#include "detail/evaluation.h"
#include "detail/exact_price.h"
#include "detail/ordering.h"
#include "detail/string_index.h"
#include "detail/supporter_sort.h"
#include "crafted_identifiers.h"

using namespace zuvenk::detail;

namespace {

// The integer keys order doubles as ascending_nan_last does.
TEST(OrderKeys, AgreeWithTheRulesComparison) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {-inf, -1e300, -2.5, -0.0, 0.0, 5e-324, 1.0, 1.0 + 1e-16, 1e300, inf,
                                        std::nan(""), -std::nan("")};
    for (const double a : values)
        for (const double b : values)
            EXPECT_EQ(ascending_order_key(a) < ascending_order_key(b), ascending_nan_last(a, b)) << a << " " << b;
}

TEST(BucketSorter, SortsLikeStdSort) {
    std::mt19937_64 rng(11);
    BucketSorter sorter;
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<double> values(rng() % 2000);
        const int kind = trial % 4;
        for (auto& v : values) {
            const double x = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            v = kind == 0 ? std::floor(x * 5) : kind == 1 ? x * 1e-300 : kind == 2 ? std::exp(40 * x) : x;
        }
        if (trial % 7 == 0 && !values.empty()) values[0] = 1e308;
        auto expected = values;
        std::sort(expected.begin(), expected.end());
        sorter.sort(values.data(), values.data() + values.size());
        ASSERT_EQ(values, expected) << "trial " << trial;
    }
}

// Partitions and sorts share the sorter's buffer: a partition of a long run
// followed by a sort of a short one, and the other way round, must not mix them.
TEST(BucketSorter, PartitionsBelowABoundAndKeepsEveryValue) {
    std::mt19937_64 rng(12);
    BucketSorter sorter;
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<double> values(rng() % 3000);
        for (auto& v : values) v = std::floor(std::uniform_real_distribution<double>(0.0, 50.0)(rng));
        const double bound = trial % 5 == 0 ? -1.0 : trial % 5 == 1 ? 1e9 : std::floor(rng() % 50);
        auto expected = values;
        std::sort(expected.begin(), expected.end());
        double* const end = sorter.partition_below(values.data(), values.data() + values.size(), bound);
        const auto below = static_cast<std::size_t>(end - values.data());
        ASSERT_EQ(below, static_cast<std::size_t>(std::lower_bound(expected.begin(), expected.end(), bound) -
                                                  expected.begin()))
            << "trial " << trial;
        for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i] < bound, i < below) << "trial " << trial;
        sorter.sort(values.data(), end);
        sorter.sort(end, values.data() + values.size());
        ASSERT_EQ(values, expected) << "trial " << trial;
    }
}

// A first band reaching to any bound (below the price, above every budget,
// not a number) reads the same sorted list and sets the same price.
TEST(UnitListPrice, FirstBandBoundLeavesThePriceAsItIs) {
    std::mt19937_64 random(7);
    BucketSorter sorter;
    for (int list = 0; list < 300; ++list) {
        std::vector<double> budgets(1 + random() % 2000);
        for (double& b : budgets) b = 1.0 + static_cast<double>(random() % 50) * (random() % 3 == 0 ? 0.37 : 1.0);
        const double cost = std::accumulate(budgets.begin(), budgets.end(), 0.0) * 0.3;
        const double measure = static_cast<double>(budgets.size());
        std::vector<double> plain = budgets;
        double plain_price = 0.0;
        const bool plain_set = unit_list_price(cost, measure, plain, sorter, plain_price);
        for (const double bound : {0.0, plain_price * 0.5, plain_price, plain_price * 1.1, 1e300,
                                   std::numeric_limits<double>::quiet_NaN()}) {
            std::vector<double> hinted = budgets;
            double price = 0.0;
            ASSERT_EQ(unit_list_price(cost, measure, hinted, sorter, price, bound), plain_set);
            ASSERT_EQ(price, plain_price) << "bound " << bound;
        }
    }
}

// The exact price of budgets for a cost, from the sorted budgets in long double.
long double exact_price_of(std::vector<double> budgets, double cost) {
    std::sort(budgets.begin(), budgets.end());
    long double capped = 0.0L;
    for (std::size_t j = 0; j < budgets.size(); ++j) {
        const long double price = (cost - capped) / static_cast<long double>(budgets.size() - j);
        if (price <= budgets[j]) return price;
        capped += budgets[j];
    }
    return std::numeric_limits<long double>::infinity();  // unaffordable
}

// Bounds from the exact price hold the rule's price of every list of budgets
// below (above) the one bounded, within the slack, and lie on their side of
// the exact price itself.
TEST(ExactPriceBound, BoundsTheRulesPriceOfListsBelowAndAbove) {
    std::mt19937_64 random(11);
    BucketSorter sorter;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto rule_price = [&](std::vector<double> budgets, double cost, double& price) {
        budgets.erase(std::remove(budgets.begin(), budgets.end(), 0.0), budgets.end());
        return unit_list_price(cost, static_cast<double>(budgets.size()), budgets, sorter, price);
    };
    std::size_t found = 0, tried = 0;
    for (int list = 0; list < 400; ++list) {
        const std::size_t m = 1 + random() % 3000;
        std::vector<double> budgets(m);
        for (double& b : budgets) switch (list % 4) {
                case 0: b = 1.0 + static_cast<double>(random() % 50); break;              // many equal
                case 1: b = std::exp(20.0 * unit(random)); break;                          // spread over decades
                case 2: b = list % 8 == 2 ? 34551.0 : 1e-3 + unit(random); break;          // all equal, or tiny
                default: b = random() % 5 == 0 ? 0.0 : 1e9 * unit(random) * unit(random);  // some with nothing
            }
        const double total = std::accumulate(budgets.begin(), budgets.end(), 0.0);
        const double cost = total * (0.05 + 0.9 * unit(random));
        const double slack = exact_price_slack(m);
        const long double exact = exact_price_of(budgets, cost);
        std::vector<double> left;
        for (const double b : budgets)
            if (b != 0.0) left.push_back(b);
        const double guess = list % 3 == 0 ? 0.0 : static_cast<double>(exact) * (0.5 + unit(random));
        for (const PriceSide side : {PriceSide::below, PriceSide::above}) {
            ++tried;
            double bound = 0.0;
            if (!exact_price_bound(cost, left, m, guess, side, bound)) continue;
            ++found;
            if (side == PriceSide::below) {
                ASSERT_LT(bound, exact) << "list " << list;
            } else {
                ASSERT_GT(bound, exact) << "list " << list;
            }
            // Lists below (above) this one, voter by voter, the list itself first.
            for (int other = 0; other < 8; ++other) {
                std::vector<double> moved = budgets;
                if (other > 0)
                    for (double& b : moved)
                        b = side == PriceSide::below ? b * (1.0 - 0.1 * unit(random)) : b * (1.0 + 0.1 * unit(random));
                double price = 0.0;
                const bool priced = rule_price(moved, cost, price);
                if (side == PriceSide::below) {
                    ASSERT_TRUE(!priced || price >= bound * (1.0 - slack)) << "list " << list;
                } else {
                    ASSERT_TRUE(priced || !affordable_by_margin(cost, total, m)) << "list " << list;
                    ASSERT_TRUE(!priced || price <= bound * (1.0 + slack)) << "list " << list;
                }
            }
        }
    }
    EXPECT_GT(found, tried * 9 / 10);  // the rule's own evaluation stays the exception
    // Costs whose margins underflow prove nothing: the rule's evaluation is made.
    const std::vector<double> tiny = {3e-321, 5e-321, 1e-320};
    for (const PriceSide side : {PriceSide::below, PriceSide::above}) {
        double bound = 0.0;
        EXPECT_FALSE(exact_price_bound(1e-320, tiny, tiny.size(), 0.0, side, bound));
    }
}

// Certificates that hold up to a width of 100 raises: every width covered
// held, and once learnt, few certificates are spent on widths that fail.
TEST(CertifiedWidths, CoverOnlyWidthsThatHeldAndSettleUnderTheFirstThatFails) {
    const double voters = 7.0;
    const RaisedBudgets budgets(voters);
    CertifiedWidths widths;
    double budget = 1e6;
    std::size_t tried = 0, failed = 0, covered = 0;
    for (int run = 0; run < 400; ++run) {
        const auto found = widths.raises(budgets, budget, 1000, [&](double top) {
            const double width = (top - budget) / voters;
            ++tried;
            failed += width > 100.0;
            return Certificate{width <= 100.0, true};
        });
        ASSERT_LE(found.raises, 100u);
        covered += found.raises;
        budget = budgets.after(budget, found.raises + 1);
    }
    EXPECT_GT(covered, 400u * 50);
    EXPECT_LT(failed * 5, tried);
}

TEST(StringIndex, InternsEachIdentifierOnce) {
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i) ids.push_back(i % 3 ? std::to_string(i) : "a long identifier of voter " + std::to_string(i));
    ids.push_back("");
    ids.push_back(std::string("zero\0byte", 9));
    StringIndex index(4);  // grows on the way
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(index.insert(ids[i]), i);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(index.insert(std::string(ids[i])), i);
    EXPECT_EQ(index.size(), ids.size());
    EXPECT_EQ(index.find("a long identifier of voter 3x"), StringIndex::npos);
    EXPECT_EQ(index.find(std::string("zero\0bytf", 9)), StringIndex::npos);
    EXPECT_EQ(index.find(std::string("zero", 4)), StringIndex::npos);
}

// Identifiers crafted to collide under the fast hash make the table switch to
// the keyed hash; ordinary identifiers never do. Either way each identifier
// keeps the index of its first insertion.
TEST(StringIndex, CraftedCollisionsSwitchToTheKeyedHash) {
    const auto crafted = zuvenk::testing::crafted_identifiers(20000);
    const IdentifierHash fast;
    const auto low_bits = [&](const std::string& id) {
        return HashedIdentifier(id, fast).hash & 0xffffffffu;
    };
    ASSERT_EQ(low_bits(crafted[0]), low_bits(crafted[19999]));

    const std::vector<std::string> ordinary = [] {
        std::vector<std::string> ids;
        for (int i = 0; i < 200000; ++i) ids.push_back("v" + std::to_string(i));
        return ids;
    }();
    for (const auto* ids : {&crafted, &ordinary}) {
        StringIndex index;
        index.insert_all(
            ids->size(), [&](std::size_t i) -> std::string_view { return (*ids)[i]; },
            [&](std::size_t i, std::uint32_t got) { ASSERT_EQ(got, i); });
        EXPECT_EQ(index.keyed(), ids == &crafted);
        for (std::size_t i = 0; i < ids->size(); i += 7) ASSERT_EQ(index.insert((*ids)[i]), i);
        EXPECT_EQ(index.find("crafted:not one!"), StringIndex::npos);
    }
    // One at a time, too.
    StringIndex one_by_one;
    for (std::size_t i = 0; i < crafted.size(); ++i) ASSERT_EQ(one_by_one.insert(crafted[i]), i);
    EXPECT_TRUE(one_by_one.keyed());
}

// Identifiers that differ in a single byte anywhere, or only in length, of
// every length around the sizes the table reads at once.
TEST(StringIndex, TellsApartIdentifiersOfEveryShortLength) {
    std::map<std::string, std::uint32_t> expected;
    std::deque<std::string> ids;  // the table keeps views: the strings must stay
    StringIndex index;
    for (std::size_t length = 0; length <= 20; ++length) {
        const std::string base(length, 'a');
        const std::size_t first = ids.size();
        ids.push_back(base);
        ids.push_back(base + '\0');
        for (std::size_t i = 0; i < length; ++i) {
            std::string changed = base;
            changed[i] = 'b';
            ids.push_back(changed);
            changed[i] = '\0';
            ids.push_back(changed);
        }
        for (std::size_t k = first; k < ids.size(); ++k) {
            const std::string& id = ids[k];
            const auto [it, inserted] = expected.emplace(id, static_cast<std::uint32_t>(expected.size()));
            EXPECT_EQ(index.insert(id), it->second) << "length " << length;
        }
    }
    for (const auto& [id, value] : expected) EXPECT_EQ(index.find(id), value);
}

}  // namespace
