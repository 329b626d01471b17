/*
 * Checks that get_project_utilities sums the supporters' integers per listed project, and that one
 * listed project without an entry fails the call.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "equal_shares.h"

using namespace zuvenk;

TEST(ProjectUtilities, SumsEachListedProject) {
    const IntUtilities utilities = {{"A", {{"P", 3}, {"Q", -1}, {"P", 2}}},
                                    {"B", {}},
                                    {"C", {{"P", 2147483647}, {"Q", 2147483647}}},
                                    {"unlisted", {{"P", 7}}}};
    // A adds both P entries, 3 - 1 + 2 = 4, and listing it twice doesn't double that; C's
    // 4294967294 wraps to -2 in 32 bits.
    const UtilityTotals expected = {{"A", 4}, {"B", 0}, {"C", -2}};
    EXPECT_EQ(get_project_utilities({"A", "B", "C", "A"}, utilities), expected);
    EXPECT_TRUE(get_project_utilities({}, utilities).empty());
}

TEST(ProjectUtilities, MissingProjectFailsTheWholeCall) {
    try {
        get_project_utilities({"A", "missing"}, IntUtilities{{"A", {{"P", 1}}}});
        FAIL() << "expected std::out_of_range";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at");
    }
}
