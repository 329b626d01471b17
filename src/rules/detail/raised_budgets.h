// The run budgets of the add-one completion, many raises at a time.
//
// The completion raises its run budget by adding n, the number of voters, in
// double arithmetic: b, fl(b + n), fl(fl(b + n) + n), ... Below 2^53 every
// budget is a whole number and each raise adds exactly n. Above, each raise
// rounds to the spacing u of the budget's binade: it adds the multiple of u
// nearest to n, and where n lies exactly halfway it goes to the even
// multiple. After one raise inside a binade the budget is an even multiple
// of u whenever rounding went halfway, so from then on every raise that stays
// inside the binade adds the same amount. The sequence stops growing once the
// spacing exceeds 2n, at most about n * 2^54.
//
// `after(b, k)` gives exactly the budget that k raises from b would give, by
// adding that constant amount over whole stretches of a binade and raising
// one at a time near the binade's top.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zuvenk::detail {

class RaisedBudgets {
public:
    // `voters`: n, the amount of one raise.
    explicit RaisedBudgets(double voters) : raise_amount_(voters) {}

    // The budget after `raises` raises from `budget`.
    double after(double budget, std::uint64_t raises) const {
        while (raises > 0) {
            const double raised = budget + raise_amount_;
            if (raised == budget) return budget;  // it no longer grows
            const bool same_binade = binade(raised) == binade(budget);
            budget = raised;
            --raises;
            if (same_binade && raises > 0) jump_within_binade(budget, raises);
        }
        return budget;
    }

    // Whether another raise leaves the budget as it is.
    bool stopped(double budget) const { return budget + raise_amount_ == budget; }

private:
    __extension__ typedef unsigned __int128 Wide;
    // Budgets below 2^120 are whole numbers that fit Wide exactly; above, the
    // spacing 2^68 exceeds any 2n and the budget no longer grows.
    static constexpr int kWideExponent = 120;

    static int binade(double x) {
        int exponent = 0;
        std::frexp(x, &exponent);
        return exponent;
    }

    // `budget` came from a raise inside its binade, so every further raise
    // that ends at or below the binade's top adds the same amount.
    void jump_within_binade(double& budget, std::uint64_t& raises) const {
        const int exponent = binade(budget);
        if (budget < 0.0 || exponent > kWideExponent || budget != std::floor(budget)) return;
        const double step = (budget + raise_amount_) - budget;  // exact: both are multiples of the spacing
        if (step <= 0.0) return;
        const Wide top = Wide{1} << exponent;
        const Wide x = static_cast<Wide>(budget), n = static_cast<Wide>(raise_amount_), d = static_cast<Wide>(step);
        if (x + n > top) return;
        // Raises from x, x + d, x + 2d, ... whose exact sum x + n stays at or below the top.
        const Wide safe = (top - n - x) / d + 1;
        const Wide jumped = std::min<Wide>(safe, raises);
        budget = static_cast<double>(x + jumped * d);
        raises -= static_cast<std::uint64_t>(jumped);
    }

    double raise_amount_;
};

}  // namespace zuvenk::detail
