// Links against the built Python module and calls the native API through it.
#include <gtest/gtest.h>

#include "equal_shares.h"

using namespace zuvenk;

TEST(ModuleLinkage, NativeFunctionsAreExportedByTheModule) {
    IntUtilities u = {{"P1", {{"a", 1}, {"b", 1}}}, {"P2", {{"b", 1}, {"c", 1}, {"d", 1}}}};
    // Each voter gets 40 / 4 = 10. P2 takes 24 / 3 = 8 from b, c and d; b's remaining 2 and a's 10
    // then just cover P1's 12.
    EXPECT_EQ(equal_shares({"a", "b", "c", "d"}, {"P1", "P2"}, {{"P1", 12.0}, {"P2", 24.0}}, u, 40.0),
              (IdList{"P2", "P1"}));

    const CostMap cost = {{"A", 5.0}, {"B", 5.0}};
    EXPECT_EQ(break_ties({}, {}, cost, IntUtilities{{"A", {{"x", 1}}}, {"B", {{"x", 1}, {"y", 1}}}}, {"A", "B"}),
              IdList{"B"});
    // Costs and supporter counts are equal here; A has the higher utility, 2.0 against 1.0.
    EXPECT_EQ(break_ties({}, {"A", "B"}, cost, RealUtilities{{"A", {{"x", 2.0}}}, {"B", {{"x", 1.0}}}}, {"A", "B"}),
              IdList{"A"});
    EXPECT_EQ(get_project_utilities({"A"}, IntUtilities{{"A", {{"x", 2}, {"y", 3}}}}), (UtilityTotals{{"A", 5}}));
}
