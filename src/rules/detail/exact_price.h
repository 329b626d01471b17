// Bounds on the price of a list of utilities 1.0 from the exact price of its
// budgets, found without sorting them.
//
// The exact price rho of budgets b_1..b_m and a cost C is the one at which
// F(rho) = sum of min(b_i, rho), in real numbers, reaches C: F rises, so a
// price at which F falls short of C lies below it and one at which F
// exceeds C above it. certified_raises.h ((4)) bounds the rule's rounded
// evaluation of any budgets below or above a list's by the exact price of
// that list, which these find in a few passes over its budgets: Newton's
// steps on F, rho' = (C - the sum of the budgets up to rho) / (how many lie
// above), reach rho from below (F is concave and piecewise linear, so a step
// never overshoots and the last lands on it), and a first step from above
// lands at or below it. The bound returned is then checked on F itself,
// summed with the summation margin, so that how it was found carries no
// argument.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "evaluation.h"
#include "settlement.h"

namespace zuvenk::detail {

// The relative distance, for a list of m utilities 1.0, between the price the
// rule's evaluation sets on budgets below (above) a list's and a bound below
// (above) that list's exact price (certified_raises.h, (4)), with the
// rounding of the widening itself.
inline double exact_price_slack(std::size_t m) {
    const double pairs = static_cast<double>(m);
    return evaluation_slack(m) + 0x1p-52 * pairs * (pairs + 2.0);
}

// Lists whose slack is this wide are left to the rule's own evaluation.
inline constexpr double kWidestExactPriceSlack = 0x1p-20;

enum class PriceSide { below, above };

// A price proven below (above) the exact price of `budgets` for `cost`,
// among a list of m supporters (the budgets given are those with something
// left; the others add nothing to F). `guess` is where Newton's steps start
// (a recent price; 0 for none). False where none is proven in a few passes:
// the caller then evaluates the list as the rule does.
inline bool exact_price_bound(double cost, const std::vector<double>& budgets, std::size_t m, double guess,
                              PriceSide side, double& bound) {
    const std::size_t n = budgets.size();
    // F at a price is summed from a split: n terms and one product. A cost
    // so small that its margin is not a normal number would round the checks
    // below away.
    const double margin = summation_margin(n + 1);
    if (n == 0 || !(cost * margin >= std::numeric_limits<double>::min()) ||
        exact_price_slack(m) > kWidestExactPriceSlack)
        return false;
    const double* b = budgets.data();
    // The sum of the budgets up to `price`, how many lie above it, and how
    // many above `beyond`: in four interleaved parts, two vectors' lanes.
    // Inlined wherever this header is compiled: out of line, its sums pass through memory.
    const auto split = [&](double price, double beyond, double& below, std::size_t& above,
                           std::size_t& past) __attribute__((always_inline)) {
        typedef double Lanes __attribute__((vector_size(16)));
        const Lanes none = {0.0, 0.0}, ones = {1.0, 1.0};
        const Lanes at = {price, price}, past_at = {beyond, beyond};
        // Counts are held as doubles, exact below 2^53.
        Lanes part[2] = {none, none}, count[2] = {none, none}, further[2] = {none, none};
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (std::size_t k = 0; k < 2; ++k) {
                Lanes x;
                std::memcpy(&x, b + i + 2 * k, sizeof x);
                const auto over = x > at;
                part[k] += over ? none : x;
                count[k] += over ? ones : none;
                further[k] += x > past_at ? ones : none;
            }
        double rest = 0.0;
        std::size_t rest_count = 0, rest_further = 0;
        for (; i < n; ++i) {
            const bool over = b[i] > price;
            rest += over ? 0.0 : b[i];
            rest_count += over;
            rest_further += b[i] > beyond;
        }
        const Lanes parts = part[0] + part[1], counts = count[0] + count[1], furthers = further[0] + further[1];
        below = (parts[0] + parts[1]) + rest;
        above = static_cast<std::size_t>(counts[0] + counts[1]) + rest_count;
        past = static_cast<std::size_t>(furthers[0] + furthers[1]) + rest_further;
    };
    constexpr int kMostSteps = 12;
    double price = guess > 0.0 && guess < cost ? guess : cost / static_cast<double>(n);
    double below = 0.0;
    std::size_t above = 0, past = 0;
    split(price, price, below, above, past);
    if (above == 0) {  // a guess above every budget says nothing of the slope
        price = cost / static_cast<double>(n);
        split(price, price, below, above, past);
    }
    for (int step = 0;; ++step) {
        if (above == 0 || step == kMostSteps) return false;
        const double next = (cost - below) / static_cast<double>(above);
        if (!(next > 0.0 && std::isfinite(next))) return false;
        // The bound tried, should the step land: away from it by a little
        // more than the summation margin can hide, as F moves by the
        // change of price times the budgets beyond both.
        const std::size_t was_above = above;
        const double away = 8.0 * margin * cost / (next * static_cast<double>(was_above)) + 0x1p-44;
        const double tried = side == PriceSide::below ? next * (1.0 - away) : next * (1.0 + away);
        split(next, tried, below, above, past);
        if (above != was_above) continue;
        // Landed on the budgets up to `next`. F(next) is near the cost, and F
        // at the bound lies beyond it by at least the change times the
        // budgets beyond both, four margins of the cost (each figure here is
        // within a few roundings of its own, which the factor covers).
        const double f = below + next * static_cast<double>(above);
        const bool proven =
            side == PriceSide::below
                ? tried > 0.0 && past > 0 && f <= cost + cost * margin &&
                      (next - tried) * static_cast<double>(above) >= 4.0 * margin * cost
                : f >= cost - cost * margin && (tried - next) * static_cast<double>(past) >= 4.0 * margin * cost;
        if (!proven) return false;
        bound = tried;
        return true;
    }
}

}  // namespace zuvenk::detail
