// How far a project that a run did not fund may move and stay out of it:
// the costs, from some cost up, and the numbers of added supporters (new
// voters who vote for it alone), up to some number, with which the run makes
// the same fundings in the same order.
//
// The argument. Take a run at some share per voter that never funds project
// p, and let p's list hold utilities 1.0, every supporter a voter. Make the
// run again with p costing C instead, or with k new voters who hold the same
// share and support p alone. Before the first pass that p would win, every
// pass makes the same funding: p's evaluation changes only p's own figure,
// and a project that wins no pass charges no one. So the run is the same
// when, in every pass s, p is unaffordable or scores below the pass's best
// score S_s (the best list is those of exactly the best score: p is not in
// it), and after the last pass, where nothing else is affordable, p is
// unaffordable.
//
// A pass's test, at (C, k): the supporters' budgets at the pass's start
// (those of the run as made) sorted, a_1 <= ... <= a_m, then the k added
// ones at the share s >= every a_j, evaluated as the rule evaluates a list
// sorted by key (score_of_sorted_list: p_j = (C - c_(j-1)) / O_j, capped
// while p_j > a_j). p surely loses there when
//   - the backing, with k s added, falls short of C by the summation margin
//     (drop_holds_by_margin): unaffordable in every order of the sum; or
//   - every supporter is capped; or
//   - its score times (1 + 2 slack(m + k)) is below S_s.
// and then it surely loses at every cost C' >= C with k, and with every
// k' <= k at C (never both moved at once):
//   - C' >= C: each p_j(C') >= p_j(C), as fl(C - x) and fl(x / O) are
//     monotone and c_j, O_j depend on the budgets alone; so those capped at C
//     are capped at C' and the index that pays at C' is at least the one, i,
//     that pays at C, or every supporter is capped. By (2) of
//     certified_raises.h the price at C' is at least p_i(C') (1 - h), and
//     p_i(C') >= p_i(C) (C'/C)(1 - 4e) (e = 2^-53, c_(i-1) >= 0). A score is
//     1/price (Drawn) or cost/price (Weighted), so the score at C' is at
//     most the score at C times (1 + h + 8e) < 1 + 2 slack.
//   - k' <= k: the first m + k' sorted values are the same, and each O_j
//     (whole numbers, exact) is smaller by k - k', so p_j(k') >= p_j(k) for
//     j <= m + k', and the same steps bound the score. If the index paying
//     at k lies beyond m + k', every supporter is capped at k'.
//   - The backing only falls as k falls, and C' > C stays short of it.
// A pass's threshold is then any cost, or number, at which its test holds:
// the least cost found by solving for the price in exact arithmetic and then
// confirmed by the test itself, or the count likewise; the run's are the
// largest cost and smallest count over its passes. Budgets, prices and costs
// are normal numbers here (the test refuses prices below 2^-900, where
// rounding is not relative).
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "evaluation.h"
#include "settlement.h"
#include "supporter_sort.h"

namespace zuvenk::detail {

template <class Model>
class KeptOut {
public:
    static constexpr double kNoCost = std::numeric_limits<double>::infinity();
    static constexpr std::int64_t kNoSupporters = -1;

    // Which bound to find: the least cost, or the most added supporters.
    enum class Change { cost, supporters };

    // `own_cost`: the project's cost, at which added supporters are counted;
    // `share`: each voter's budget at the run's start, an added supporter's.
    KeptOut(Change change, double own_cost, double share) : change_(change), own_cost_(own_cost), share_(share) {
        if (change == Change::cost) supporters_up_to_ = kNoSupporters;
        else cost_from_ = kNoCost;
    }

    // A pass that funded another project with `best_score`; `budgets`: the
    // project's supporters' budgets at its start, always in the same order
    // (reordered here).
    void pass(std::vector<double>& budgets, double best_score) { bound(budgets, best_score); }

    // The run's end: nothing else affordable, so the project would win with any score.
    void end(std::vector<double>& budgets) { bound(budgets, std::numeric_limits<double>::infinity()); }

    // Whether no later pass can move the bound: their budgets need not be gathered.
    bool settled() const { return settled_; }

    // The least cost from which the project surely stays out of the run (kNoCost: none).
    double cost_from() const { return cost_from_; }
    // The most supporters added at its own cost with which it surely stays out (kNoSupporters: none).
    std::int64_t supporters_up_to() const { return supporters_up_to_; }

private:
    // Both thresholds for one pass; a pass whose budgets cannot move them is skipped unsorted.
    void bound(std::vector<double>& budgets, double best_score) {
        double backing = 0.0;
        bool above_share = false;
        for (const double b : budgets) {
            backing += b;
            above_share = above_share || b > share_;
        }
        const std::size_t m = budgets.size();
        prefix_.clear();
        // Supporters charged nothing yet hold the share, as added ones do:
        // they close the sorted order together, and only the others are sorted.
        untouched_ = 0;
        if (!above_share) {
            const auto charged = std::partition(budgets.begin(), budgets.end(), [&](double b) { return b < share_; });
            untouched_ = static_cast<std::size_t>(budgets.end() - charged);
            budgets.erase(charged, budgets.end());
        }
        // A pass whose budgets cannot move the bound leaves every later one
        // unable to: budgets only fall, and so does their sum in this order.
        if (change_ == Change::cost) {
            const double unaffordable = unaffordable_from(backing, m);
            if (!(unaffordable > cost_from_)) {
                settled_ = true;
                return;
            }
            sort_once(budgets);
            cost_from_ = std::max(cost_from_, least_losing_cost(budgets, backing, best_score, unaffordable));
            return;
        }
        const std::int64_t short_of = most_added_unaffordable(backing, m);
        if (!(short_of < supporters_up_to_)) {
            settled_ = true;
            return;
        }
        sort_once(budgets);
        supporters_up_to_ =
            std::min(supporters_up_to_, std::max(short_of, most_added_losing(budgets, backing, best_score)));
    }

    void sort_once(std::vector<double>& budgets) {
        if (!prefix_.empty()) return;
        sorter_.sort(budgets.data(), budgets.data() + budgets.size());
        prefix_.resize(budgets.size() + 1);
        prefix_[0] = 0.0;
        for (std::size_t j = 0; j < budgets.size(); ++j) prefix_[j + 1] = prefix_[j] + budgets[j];
    }

    // The least cost that no order of the backing's sum reaches.
    static double unaffordable_from(double backing, std::size_t m) {
        return std::nextafter(backing + backing * summation_margin(m + 2), DBL_MAX);
    }

    // The most added supporters whose backing, with the project's own, stays short of its cost.
    std::int64_t most_added_unaffordable(double backing, std::size_t m) const {
        if (!(share_ > 0.0)) return backing_short(backing, m, 0) ? kMostAdded : kNoSupporters;
        const double room = (own_cost_ - backing) / share_;
        if (!(room > 0.0)) return kNoSupporters;
        for (double k = std::floor(std::min(room * (1.0 - 1e-9), static_cast<double>(kMostAdded)));
             k >= 0.0; k = k > 16.0 ? std::floor(k * (1.0 - 1e-6)) - 1.0 : k - 1.0)
            if (backing_short(backing, m, static_cast<std::int64_t>(k))) return static_cast<std::int64_t>(k);
        return kNoSupporters;
    }

    bool backing_short(double backing, std::size_t m, std::int64_t added) const {
        return drop_holds_by_margin(own_cost_, backing + static_cast<double>(added) * share_,
                                    m + static_cast<std::size_t>(added) + 2);
    }

    // The project's test at (cost, added) for a pass of best score `best`,
    // on the sorted budgets: whether it surely loses.
    bool surely_loses(const std::vector<double>& sorted, double backing, double cost, std::int64_t added,
                      double best) const {
        // The supporters at the share close the order: the untouched ones, then those added.
        const std::size_t k = static_cast<std::size_t>(added) + untouched_;
        const std::size_t m = sorted.size();
        if (drop_holds_by_margin(cost, backing + static_cast<double>(added) * share_, m + k + 2)) return true;
        // (backing already holds the untouched supporters' shares.)
        if (!(cost / static_cast<double>(m + k) >= 0x1p-900) || !std::isfinite(best)) return false;
        const double slack = evaluation_slack(m + k);
        // The rule's arithmetic: in ascending budget, capped while the price exceeds the budget.
        double measure = static_cast<double>(m + k);
        double capped = 0.0;
        for (const double budget : sorted) {
            const double price = (cost - capped) / measure;
            if (price * 1.0 > budget) {
                capped += budget;
                measure -= 1.0;
                continue;
            }
            return Model::score(cost, price) * (1.0 + 2.0 * slack) < best;
        }
        if (k == 0) return true;  // every supporter capped
        const double price = (cost - capped) / measure;
        if (!(price * 1.0 > share_)) return Model::score(cost, price) * (1.0 + 2.0 * slack) < best;
        // The first added supporter is capped; prices only rise from here,
        // within the slack, so all of them are when this one is by more.
        return price * (1.0 - 2.0 * slack) > share_;
    }

    // What supporters of these budgets, k more at the share, pay in all at a price per unit, exactly but for rounding.
    double covered(const std::vector<double>& sorted, double price, double added) const {
        const auto below = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), price) - sorted.begin());
        return prefix_[below] + static_cast<double>(sorted.size() - below) * price +
               (added + static_cast<double>(untouched_)) * std::min(share_, price);
    }

    // The largest budget of the pass.
    double highest(const std::vector<double>& sorted) const {
        return untouched_ > 0 ? share_ : sorted.empty() ? 0.0 : sorted.back();
    }

    // The least cost at which the pass's test holds with no one added: the
    // price at which the score falls to below the best by the slack (the
    // score at a price falls as the price rises), and the cost that pays
    // that price; or else the cost it cannot afford.
    double least_losing_cost(const std::vector<double>& sorted, double backing, double best, double unaffordable) {
        const std::size_t m = sorted.size() + untouched_;
        if (!(highest(sorted) > 0.0) || !std::isfinite(best)) return unaffordable;
        const double target = best / (1.0 + 4.0 * evaluation_slack(m));
        const auto score_at = [&](double price) { return Model::score(covered(sorted, price, 0.0), price); };
        double low = 0.0, high = highest(sorted);
        if (!(score_at(high) <= target)) return unaffordable;  // it loses only by its cost
        for (int i = 0; i < 80 && high - low > high * 0x1p-50; ++i) {
            const double middle = low + (high - low) / 2;
            (score_at(middle) <= target ? high : low) = middle;
        }
        double cost = covered(sorted, high, 0.0) * (1.0 + 4.0 * evaluation_slack(m));
        cost = std::max(cost, highest(sorted) * 0x1p-30);
        for (int tries = 0; tries < 3 && cost < unaffordable; ++tries, cost *= 1.0 + 0x1p-20)
            if (surely_loses(sorted, backing, cost, 0, best)) return cost;
        return unaffordable;
    }

    // The most supporters added at the project's own cost with which the
    // pass's test holds: the count at which the score, at the exact price
    // for that cost, stays below the best by the slack; kNoSupporters when none.
    std::int64_t most_added_losing(const std::vector<double>& sorted, double backing, double best) {
        if (!(share_ > 0.0) || !(own_cost_ > 0.0) || !std::isfinite(best)) return kNoSupporters;
        const double target = best / (1.0 + 4.0 * evaluation_slack(sorted.size() + untouched_ + 1));
        // The exact price at which k more supporters pay the cost; infinite where they cannot.
        const auto price_with = [&](double k) {
            const double top = std::max(share_, highest(sorted));
            if (covered(sorted, top, k) < own_cost_) return std::numeric_limits<double>::infinity();
            double low = 0.0, high = top;
            for (int i = 0; i < 80 && high - low > high * 0x1p-50; ++i) {
                const double middle = low + (high - low) / 2;
                (covered(sorted, middle, k) >= own_cost_ ? high : low) = middle;
            }
            return high;
        };
        const auto loses_with = [&](double k) {
            const double price = price_with(k);
            return !std::isfinite(price) || Model::score(own_cost_, price) <= target;
        };
        if (!loses_with(0.0)) return kNoSupporters;
        // Added supporters only raise the score: bisect over their number.
        double low = 0.0, high = 1.0;
        while (high < static_cast<double>(kMostAdded) && loses_with(high)) {
            low = high;
            high *= 2.0;
        }
        if (loses_with(high)) return kMostAdded;
        while (high - low > 1.0) {
            const double middle = std::floor(low + (high - low) / 2);
            (loses_with(middle) ? low : high) = middle;
        }
        for (double k = low; k >= 0.0; k = k > 16.0 ? std::floor(k * (1.0 - 1e-6)) - 1.0 : -1.0)
            if (surely_loses(sorted, backing, own_cost_, static_cast<std::int64_t>(k), best))
                return static_cast<std::int64_t>(k);
        return surely_loses(sorted, backing, own_cost_, 0, best) ? 0 : kNoSupporters;
    }

    static constexpr std::int64_t kMostAdded = std::int64_t{1} << 40;

    Change change_;
    double own_cost_, share_;
    double cost_from_ = 0.0;
    std::int64_t supporters_up_to_ = kMostAdded;
    std::vector<double> prefix_;  // sums of the sorted budgets, once sorted
    std::size_t untouched_ = 0;   // supporters of the pass left out of the sorted budgets, holding the share
    bool settled_ = false;
    BucketSorter sorter_;
};

}  // namespace zuvenk::detail
