// Raises certified to be accepted, and gone on from, although their runs'
// evaluations change with the budget.
//
// The completion must make a run for every raise that settlement.h cannot
// skip: where a winner's supporters include capped ones, its score moves with
// every raise even while every decision stays the same, and an election whose
// money is written in a small unit needs thousands of such runs between two
// changes of its outcome. Most of those changes only reorder the outcome, or
// change what the completion accepts not at all. For elections of lists of
// utilities 1.0 (approval ballots), a certificate shows that every run with a
// budget from B to a larger B'' funds one of a few outcomes, each of which
// the completion accepts and goes on from, without making those runs. Each
// certificate follows the passes of all those runs at once with every
// voter's budget held as an interval, and covers one stretch of raises;
// where none holds, the completion makes its runs one at a time as before.
//
// The argument. Write e = 2^-53 and let a list of m utilities 1.0 be
// evaluated as the rule does (unit_list_price, evaluation.h): its budgets in
// ascending order a_1 <= ... <= a_m, the measure O_j = m - j + 1 exact, the
// capped sum c_j = fl(c_(j-1) + a_j) from c_0 = 0, the price p_j =
// fl(fl(C - c_(j-1)) / O_j); supporter j is capped when p_j > a_j, and the
// first that is not sets the price.
//   (1) Fixed index. If every budget of one list is at least the same voter's
//       budget in another, the sorted budgets are too, index by index; as
//       fl(x + y), fl(C - x) and fl(x / O) are monotone, c_j is at least and
//       p_j at most the other list's, for every j.
//   (2) Prices rise while supporters are capped. If j is capped, p_(j+1) >=
//       p_j (1 - d_j) with d_j <= e (8 + 2 K_j), K_j = C / fl(C - c_(j-1)):
//       from a_j < p_j <= (1 + e) D / O (D = fl(C - c_(j-1)) > 0 as p_j > 0),
//       C - c_j >= D (1/(1 + e) - (1 + e)/O) - e (c_(j-1) + a_j), c_(j-1) < C
//       and a_j <= D; and p_j >= p_1 (1 - sum of the earlier d) with p_1 =
//       fl(C / m) gives K_j <= 1.01 m / O. Summed over O = 2..m, the prices
//       of one evaluation from any capped supporter on to the one that pays
//       fall by less than a factor 1 - h, h = 16 e m (1 + log2 m) >= the sum.
//   (3) Enclosure. Let lo <= r <= hi, voter by voter. If the evaluation on lo
//       sets price P_lo at index k, then p_k(r) <= P_lo <= a_k(lo) <= a_k(r),
//       so r pays at some index k' <= k, at p_k'(r) <= p_k'(lo) <= P_lo / (1 -
//       h) by (1) and (2) on lo. If the evaluation on hi sets P_hi at index k,
//       every supporter before k is capped on r too (p_j(r) >= p_j(hi) >
//       a_j(hi) >= a_j(r)), so r pays at some k' >= k at a price >= P_hi (1 -
//       h), or every supporter of r is capped; and if every supporter of hi
//       is capped, so is every supporter of r. The score, cost / price (or
//       one over the price, Drawn), rounded, lies between the scores of those
//       bounds widened by h and the rounding: the certificate widens them by
//       slack(m) = h + 2^-47.
//   (4) Exact price. The same bounds, within a wider slack, come from the
//       exact price of lo or hi, found without sorting (exact_price.h): F(x)
//       = sum of min(b_i, x), in real numbers, rises with x, and the exact
//       price of budgets b is where F_b reaches C. Write t = 2e m (m + 2),
//       S for the exact sum of r's supporters before k, and q_j = (C -
//       exact sum before j) / O_j. In the rule's evaluation, for j up to the
//       paying index, fl(C - c_(j-1)) lies within e + 1.05 m^2 e of C - that
//       exact sum, relatively, as prices stay above p_1 (1 - h) >= (C / m)(1
//       - h - e) ((2)). The constants here take h + t <= 2^-20; longer lists
//       are left to (3).
//       Below: let every budget of r be at most hi's, the evaluation of r
//       set P at index k, and F_hi(x) < C with some budget of hi above x.
//       With y = P / (1 - h), each supporter before k has a_j < p_j <= y
//       ((2)) and each from k on a_j >= P, so F_r(y) >= S + O_k P >= C - d,
//       d = 1.03 (m + 2) e C. At y (1 + u), u = d / y <= 1.04 m (m + 2) e,
//       F_hi gains u y for each budget of hi above y (1 + u): it reaches C,
//       or no budget of hi lies above y (1 + u); either way x < y (1 + u),
//       so P > x (1 - h - t).
//       Above: let every budget of r be at least lo's, lo's backing exceed C
//       by the summation margin (so not every supporter of r is capped: that
//       needs a sum below C (1 + 1.02 (m + 2) e)), and F_lo(x) > C. Let J
//       count r's budgets below x (1 + t). If r pays at k <= J, P <= a_k <
//       x (1 + t). Otherwise the first J are capped (so J < m), and C <
//       F_r(x) <= (their exact sum) + O_(J+1) x gives q_(J+1) < x, so
//       p_(J+1) <= x (1 + t) <= a_(J+1): r pays there, at P <= x (1 + t).
//       The score at such a bound x, rounded, widened by twice
//       exact_price_slack(m) >= slack(m) + t (the price's distance and the
//       roundings of the score and the widening), bounds r's score as in (3).
// A certificate holds each voter's budget as an interval, lo to hi, from the
// shares B/n and B''/n, and follows the passes of every run from B to B''
// at once, as a tree: a branch is a sequence of winners that some of those
// runs may fund first (in that order or, once joined, in another), with
// intervals that hold every budget of every such run after them (true at
// the start, as fl(B/n) is monotone). In a pass of a branch:
//   - a candidate is out, in this pass and every later one of the branch, if
//     it cannot be affordable (its backing at hi falls short by the
//     summation margin; budgets only fall) or has every supporter capped at
//     hi (so in every such run). Every other candidate scores at most U_c
//     in every such run, U_c being its first figure or its score on hi of
//     some pass of the branch up to this one, raised by the slack (by (3)
//     or (4));
//   - a candidate whose backing at lo exceeds its cost by the summation
//     margin is affordable in every such run, and scores at least L_c, its
//     score on lo lowered by the slack (by (3) or (4)). Take the highest L*
//     of those, with its slack: its figure, a score of an earlier pass or its
//     first figure, is at least L* lowered by the slack, so the scan either
//     reaches it or stops at a best score above its figure. Either way the
//     pass funds a candidate scoring at least T = L* lowered by the slack:
//     one of the candidates not out with U_c >= T. Without such an L*, any
//     candidate not out may be funded, or none (the run ends);
//   - where more than one may be funded, break_ties settles any tie among
//     them (no two share a cost and a total, and no list is missing), so no
//     run fails;
//   - a run that funds a candidate charges the price of its score in that
//     run, cost / score (one over the score, Drawn), rounded monotonically.
//     That score is at most U_c and at least T, and at least its score on lo
//     lowered by the slack where it is surely affordable; without either
//     lower bound, its supporters may pay all they have. Charging, b -
//     min(b, price), is monotone in the budget and in the price: each
//     supporter's budget after the pass lies between those two charges of
//     its interval. The branch goes on with each candidate that may be
//     funded, and ends where none is.
// Branches that funded the same winners, in whatever order, are joined
// (where the costs are whole and sum to at most 2^53, so that an outcome's
// cost is the same in any order; elsewhere only branches of one order):
// the joined branch holds, voter by voter, the lower of the lows and the
// higher of the highs, and for each candidate the higher of the bounds (a
// candidate out in one branch is open in the joined, with the other's
// bound), so every statement above holds for the runs of both. All branches
// make their passes together, a winner at a time, so that those that meet
// are joined before either goes on.
// A certificate whose B and B'' lie between those of another may start after
// the other's first passes with one candidate that may win, whether or not
// the other held: its runs are among the other's, so they fund those winners
// first, and the other's bounds and the candidates it found out hold for
// them; only the winners' charges are made again, on its own intervals.
// Every run from B to B'' then funds the winners of one of the branches, in
// some order, and fails nowhere. Where the completion accepts and goes on
// from the outcome of every branch (which it judges as a set: its cost and
// what it leaves room for), it does so at every raise between B and B'',
// and may go on from B''. With a single branch never joined, the outcome of
// the run at B in its order, the run at B'' is known without being made;
// otherwise the completion makes it, accepted as the certificate shows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "../equal_shares.h"
#include "evaluation.h"
#include "exact_price.h"
#include "interned_election.h"
#include "raised_budgets.h"
#include "settlement.h"
#include "supporter_sort.h"
#include "utility_models.h"

namespace zuvenk::detail {

// What a certificate found: whether it holds, and whether every run it covers
// funds the outcome of the run at its start (so the run at its top is known).
struct Certificate {
    bool holds = false;
    bool top_known = false;
};

template <class Model>
class RaiseCertifier {
public:
    using Election = InternedElection<typename Model::Supporters>;
    using Winners = std::vector<std::uint32_t>;

    // `election` has every list interned; runs may reorder its lists, which the certificate reads in any order.
    explicit RaiseCertifier(const Election& election)
        : election_(election), last_price_(election.candidates.size(), 0.0) {
        applies_ = !std::is_same_v<Model, Counting> && election.voter_entries > 0;
        // Costs that are not finite and positive are left to runs: their scores order nothing.
        for (const Candidate& candidate : election.candidates)
            applies_ = applies_ && candidate.begin != Candidate::kNotInterned && candidate.unit_utilities &&
                       candidate.cost > 0.0 && candidate.cost < kHuge;
        if (!applies_) return;
        // The completion sums an outcome's costs in the order of its run: in
        // any order alike where every cost is whole and all of them sum to at
        // most 2^53.
        double all_costs = 0.0;
        costs_sum_in_any_order_ = true;
        for (const Candidate& candidate : election.candidates) {
            costs_sum_in_any_order_ = costs_sum_in_any_order_ && candidate.cost == std::floor(candidate.cost);
            all_costs += candidate.cost;
        }
        costs_sum_in_any_order_ = costs_sum_in_any_order_ && all_costs <= 0x1p53;
        for (std::uint32_t c = 0; c < election.candidates.size(); ++c) {
            std::uint32_t among_voters = 0;
            for (const Entry& entry : election.list_of(c)) among_voters += entry.voter < election.voter_count;
            voter_supporters_.push_back(among_voters);
        }
    }

    bool applies() const { return applies_; }

    // Whether every run from `budget` to `top` funds winners for which
    // `accepted(winners)` is true, given in the order of some run that funded
    // them (accepted judges them as a set, which they are where costs sum
    // alike in any order); `outcome` is the run at `budget`'s, or null where
    // that run was not made.
    // Branches beyond kMostBranches, or passes beyond kMostPasses per pass of
    // that run, give up: the certificate would cost more than the runs. So
    // do branches whose budgets would take more than kBranchBudgets numbers.
    template <class Accepted>
    Certificate certify(double budget, double top, const Winners* outcome, Accepted&& accepted) {
        const double n = static_cast<double>(election_.voter_entries);
        const double share_lo = budget / n, share_hi = top / n;
        if (!applies_ || !(budget <= top && share_lo >= 0.0 && share_hi < kHuge)) return {};
        for (std::vector<Branch>* held : {&frontier_, &next_})
            for (Branch& branch : *held) set_aside(std::move(branch));
        frontier_.clear();
        next_.clear();
        Branch first = spare();
        start(first, share_lo, share_hi);
        std::size_t leaves = 0, passes = 0;
        const bool reused = reuse_prefix(first, budget, top, passes);
        if (!reused) prefix_ = Prefix{budget, top, {}, {}, {}};
        bool on_prefix = !reused;  // the first branch, while every run funds one candidate a pass
        // Each branch held copies every budget twice: at national scale only one is held.
        const std::size_t most_branches =
            std::clamp<std::size_t>(kBranchBudgets / (2 * election_.budget_count() + 1), 1, kMostBranches);
        const std::size_t most_passes = kMostPasses * (outcome != nullptr ? outcome->size() + 1 : kUnknownPasses);
        bool only_outcome = outcome != nullptr;
        frontier_.push_back(std::move(first));
        // Every branch of the frontier has funded as many winners: the
        // passes go on a winner at a time, all branches together, so that
        // branches that funded the same winners in other orders meet.
        while (!frontier_.empty()) {
            for (Branch& held : next_) set_aside(std::move(held));
            next_.clear();
            for (std::size_t b = 0; b < frontier_.size(); ++b) {
                Branch& branch = frontier_[b];
                if (++passes > most_passes || !pass(branch)) return {};
                on_prefix = on_prefix && frontier_.size() == 1 && funded_.size() == 1 && !may_end_;
                if (may_end_) {
                    if (++leaves > most_branches || !accepted(branch.winners)) return {};
                    only_outcome = only_outcome && !branch.reordered && branch.winners == *outcome;
                }
                if (funded_.empty()) {
                    if (!may_end_) return {};  // only rounding at the extremes leaves no winner and no end
                    continue;
                }
                only_outcome = only_outcome && funded_.size() == 1;
                for (std::size_t f = 0; f < funded_.size(); ++f) {
                    if (f + 1 < funded_.size()) {
                        Branch child = spare();
                        child = branch;  // into the spare's storage
                        fund(child, funded_[f]);
                        join(std::move(child));
                    } else {
                        fund(branch, funded_[f]);
                        join(std::move(branch));
                    }
                }
                if (next_.size() + (frontier_.size() - b - 1) + leaves >= most_branches) return {};
                if (on_prefix) prefix_.follow(next_.back());
            }
            std::swap(frontier_, next_);
        }
        return {true, only_outcome && leaves == 1};
    }

private:
    static constexpr double kHuge = 0x1p900;  // keeps every bound and product finite
    static constexpr double kOut = -1.0;      // the highest score of a candidate that is out
    static constexpr std::size_t kMostBranches = 8, kMostPasses = 4;
    static constexpr std::size_t kUnknownPasses = 32;  // in place of a run's passes where none was made
    static constexpr std::size_t kBranchBudgets = std::size_t{1} << 24;  // 128 MB of budgets held by branches
    static constexpr std::size_t kSpareBudgets = std::size_t{1} << 22;   // 32 MB kept between certificates

    // One branch: the winners funded so far, every budget between lo and hi
    // in the runs that funded them, and per candidate whether it is still
    // open (not funded, not out) and its highest score now and later. A
    // branch joined from branches that funded the same winners in other
    // orders keeps one of those orders and is `reordered`.
    struct Branch {
        std::vector<double> lo, hi, bound;
        std::vector<char> open;
        Winners winners;
        bool reordered = false;
    };
    // A candidate that may be funded in a pass, with the bounds on its score
    // in a run that funds it, whose prices bound the charges.
    struct Funded {
        std::uint32_t c;
        double highest;  // its score on hi, raised, or its bound
        double lowest;   // its score on lo, lowered, or T; 0 where neither is known
    };

    static double raised(double score, std::size_t m) { return score * (1.0 + evaluation_slack(m)); }

    // The passes that every run from `budget` to `top` makes with one
    // candidate that may win, as a certificate found them: its winners, and
    // the candidates' bounds and whether they are open after them. A
    // certificate from `budget` to `top` holds this whether or not it held as
    // a whole, and every narrower one inside it starts from them.
    struct Prefix {
        double budget = 0.0, top = -1.0;
        Winners winners;
        std::vector<double> bound;
        std::vector<char> open;

        void follow(const Branch& branch) {
            winners = branch.winners;
            bound = branch.bound;
            open = branch.open;
        }
    };

    // Starts `first` after the passes of the last prefix found, where this
    // certificate's runs lie inside its: its winners charged on this
    // certificate's bounds (fewer evaluations than their passes made), its
    // candidates' bounds and openness as they were. False where it does not
    // apply; `first` is then as it was.
    bool reuse_prefix(Branch& first, double budget, double top, std::size_t& passes) {
        if (prefix_.winners.empty() || !(prefix_.budget <= budget && top <= prefix_.top)) return false;
        const double n = static_cast<double>(election_.voter_entries);
        for (const std::uint32_t w : prefix_.winners) {
            const Funded f{w, highest_score(first, w), lowest_score(first, w)};
            if (!(f.highest >= 0.0 && f.highest < kHuge)) {  // out, or a bound out of range
                start(first, budget / n, top / n);
                return false;
            }
            fund(first, f);
        }
        first.bound = prefix_.bound;
        first.open = prefix_.open;
        passes += prefix_.winners.size();
        return true;
    }

    // `branch` as every run starts: every budget between the shares.
    void start(Branch& branch, double share_lo, double share_hi) const {
        const std::size_t count = election_.candidates.size();
        branch.lo.assign(election_.budget_count(), 0.0);
        branch.hi.assign(election_.budget_count(), 0.0);
        std::fill(branch.lo.begin(), branch.lo.begin() + election_.voter_count, share_lo);
        std::fill(branch.hi.begin(), branch.hi.begin() + election_.voter_count, share_hi);
        branch.open.resize(count);
        branch.bound.resize(count);
        for (std::size_t c = 0; c < count; ++c) {
            const Candidate& candidate = election_.candidates[c];
            branch.bound[c] = raised(Model::first_figure(candidate.cost, candidate.opening), candidate.size);
            // Out from the first pass where even the upper budgets fall short. Every
            // one is the share, so their sum is a product (rounded once, which the
            // summation margin allows, as for a sum in any order).
            const double backing = static_cast<double>(voter_supporters_[c]) * share_hi;
            branch.open[c] = !drop_holds_by_margin(candidate.cost, backing, candidate.size);
        }
        branch.winners.clear();
        branch.reordered = false;
    }

    // Branches' storage is kept for the next ones, up to kSpareBudgets
    // budgets: fresh storage of that size costs more to map than to fill.
    Branch spare() {
        if (spares_.empty()) return {};
        Branch branch = std::move(spares_.back());
        spares_.pop_back();
        return branch;
    }
    void set_aside(Branch&& branch) {
        if (branch.lo.capacity() == 0 || 2 * branch.lo.capacity() * (spares_.size() + 1) > kSpareBudgets) return;
        spares_.push_back(std::move(branch));
    }

    // c's highest score on the branch's upper bounds, raised by the slack;
    // kOut where c is out in every run and later pass: never affordable, or,
    // where the rule's evaluation was made, every supporter capped at hi.
    double highest_score(const Branch& branch, std::uint32_t c) {
        const Candidate& candidate = election_.candidates[c];
        double price_hi, slack;
        if (drop_holds_by_margin(candidate.cost, gather(c, branch.hi), candidate.size) ||
            !price_of_gathered(c, PriceSide::below, price_hi, slack))
            return kOut;
        return Model::score(candidate.cost, price_hi) * (1.0 + slack);
    }

    // c's lowest score on the branch's lower bounds, lowered by the slack; 0
    // where c may not be affordable there.
    double lowest_score(const Branch& branch, std::uint32_t c) {
        const Candidate& candidate = election_.candidates[c];
        double price_lo, slack;
        if (!affordable_by_margin(candidate.cost, gather(c, branch.lo), candidate.size) ||
            !price_of_gathered(c, PriceSide::above, price_lo, slack))
            return 0.0;
        return std::max(0.0, Model::score(candidate.cost, price_lo) * (1.0 - slack));
    }

    // One pass of a branch: leaves in funded_ every candidate that may be
    // funded, and in may_end_ whether the run may end with none. False where
    // the certificate cannot go on (a tie that may fail, a bound out of range).
    bool pass(Branch& branch) {
        order_.clear();
        for (std::uint32_t c = 0; c < branch.open.size(); ++c)
            if (branch.open[c]) order_.push_back(c);
        std::sort(order_.begin(), order_.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return branch.bound[a] > branch.bound[b]; });
        double threshold = -std::numeric_limits<double>::infinity();
        funded_.clear();
        for (const std::uint32_t c : order_) {
            if (branch.bound[c] < threshold) break;  // and every candidate after it
            const double highest = highest_score(branch, c);
            if (highest == kOut) {
                branch.open[c] = 0;  // in every run and later pass
                continue;
            }
            if (!(highest < kHuge)) return false;
            branch.bound[c] = std::min(branch.bound[c], highest);
            if (branch.bound[c] < threshold) continue;
            const double lowest = lowest_score(branch, c);
            if (lowest > 0.0)
                threshold = std::max(threshold, lowest * (1.0 - evaluation_slack(election_.candidates[c].size)));
            funded_.push_back({c, highest, lowest});
        }
        may_end_ = !(threshold > 0.0);  // no candidate is funded in every run
        funded_.erase(std::remove_if(funded_.begin(), funded_.end(),
                                     [&](const Funded& f) { return branch.bound[f.c] < threshold; }),
                      funded_.end());
        // A run that funds f gives it a score between T and f's bound.
        for (Funded& f : funded_) {
            f.highest = std::min(f.highest, branch.bound[f.c]);
            if (threshold > 0.0) f.lowest = std::max(f.lowest, threshold);
        }
        return funded_.size() < 2 || ties_settle();
    }

    // Whether break_ties leaves one of any candidates of funded_ that tie:
    // no two share a cost and a total (the opening measure, for lists of
    // utilities 1.0), and no tie fails on a missing list.
    bool ties_settle() const {
        if (election_.tie_lookup_fails) return false;
        for (std::size_t i = 0; i < funded_.size(); ++i)
            for (std::size_t j = i + 1; j < funded_.size(); ++j) {
                const Candidate& a = election_.candidates[funded_[i].c];
                const Candidate& b = election_.candidates[funded_[j].c];
                const bool costs_differ = a.cost < b.cost || b.cost < a.cost;
                const bool totals_differ = a.opening < b.opening || b.opening < a.opening;
                if (!costs_differ && !totals_differ) return false;
            }
        return true;
    }

    // Adds `child` to the next frontier, joined with a branch there that
    // funded the same winners: the joined one holds the budgets of both
    // (the lower of the lows, the higher of the highs), and a candidate out
    // in one is open, with the other's bound. Branches that funded them in
    // other orders are joined only where costs sum alike in any order, as
    // the completion judges an outcome by its cost.
    void join(Branch&& child) {
        for (Branch& other : next_) {
            if (!same_winners(other.winners, child.winners)) continue;
            if (!costs_sum_in_any_order_ && other.winners != child.winners) continue;
            for (std::size_t v = 0; v < other.lo.size(); ++v) {
                other.lo[v] = std::min(other.lo[v], child.lo[v]);
                other.hi[v] = std::max(other.hi[v], child.hi[v]);
            }
            for (std::size_t c = 0; c < other.open.size(); ++c) {
                if (!child.open[c]) continue;
                other.bound[c] = other.open[c] ? std::max(other.bound[c], child.bound[c]) : child.bound[c];
                other.open[c] = 1;
            }
            other.reordered = other.reordered || child.reordered || other.winners != child.winners;
            set_aside(std::move(child));
            return;
        }
        next_.push_back(std::move(child));
    }

    // Whether two lists of as many distinct winners hold the same ones.
    bool same_winners(const Winners& a, const Winners& b) {
        if (a.size() != b.size()) return false;
        sorted_a_ = a;
        sorted_b_ = b;
        std::sort(sorted_a_.begin(), sorted_a_.end());
        std::sort(sorted_b_.begin(), sorted_b_.end());
        return sorted_a_ == sorted_b_;
    }

    // The branch after `f` is funded: upper bounds charged at its lowest
    // price, lower bounds at its highest (or emptied).
    void fund(Branch& branch, const Funded& f) {
        const double cost = election_.candidates[f.c].cost;
        const double price_low = Model::charging_price(cost, f.highest);
        const double price_high = f.lowest > 0.0 ? Model::charging_price(cost, f.lowest) : 0.0;
        for (const Entry& entry : election_.list_of(f.c)) {
            branch.hi[entry.voter] = Model::charge(branch.hi[entry.voter], price_low * 1.0);
            branch.lo[entry.voter] = f.lowest > 0.0 ? Model::charge(branch.lo[entry.voter], price_high * 1.0) : 0.0;
        }
        branch.open[f.c] = 0;
        branch.winners.push_back(f.c);
    }

    // Gathers the budgets of c's supporters that have something left, and
    // returns the sum of all of them. The sum is taken in four interleaved
    // parts, as the margins that read it hold for any order.
    double gather(std::uint32_t c, const std::vector<double>& budgets) {
        const auto list = election_.list_of(c);
        gathered_.resize(list.size());
        double* out = gathered_.data();
        const double* budget = budgets.data();
        const Entry* entry = list.begin();
        const std::size_t m = list.size();
        double part[4] = {0.0, 0.0, 0.0, 0.0};
        std::size_t kept = 0, i = 0;
        for (; i + 4 <= m; i += 4)
            for (std::size_t k = 0; k < 4; ++k) {
                const double b = budget[entry[i + k].voter];
                part[k] += b;
                out[kept] = b;
                kept += b != 0.0;
            }
        for (; i < m; ++i) {
            const double b = budget[entry[i].voter];
            part[0] += b;
            out[kept] = b;
            kept += b != 0.0;
        }
        gathered_.resize(kept);
        return (part[0] + part[1]) + (part[2] + part[3]);
    }

    // A price of c on the gathered budgets that bounds the price of every
    // run from `side` (below, on hi; above, on lo), and the slack that
    // widens the score at it: a bound on their exact price ((4)), or where
    // none is proven the price the rule's evaluation sets ((3)). False when
    // that evaluation finds every supporter capped.
    bool price_of_gathered(std::uint32_t c, PriceSide side, double& price, double& slack) {
        const Candidate& candidate = election_.candidates[c];
        if (exact_price_bound(candidate.cost, gathered_, candidate.size, last_price_[c], side, price) &&
            price > 0.0 && price < kHuge) {
            last_price_[c] = price;
            slack = 2.0 * exact_price_slack(candidate.size);
            return true;
        }
        const double measure = candidate.opening - static_cast<double>(candidate.size - gathered_.size());
        // Its last price, a little raised, as the first band's bound: prices
        // move little from one evaluation of a candidate to the next.
        if (!unit_list_price(candidate.cost, measure, gathered_, sorter_, price, last_price_[c] * 1.1)) return false;
        if (price < kHuge) last_price_[c] = price;
        slack = evaluation_slack(candidate.size);
        return price > 0.0 && price < kHuge;
    }

    const Election& election_;
    std::vector<std::uint32_t> voter_supporters_;  // per candidate, its supporters among `voters`
    bool costs_sum_in_any_order_ = false;
    std::vector<double> last_price_;  // per candidate, of its last evaluation
    bool applies_ = false;
    std::vector<Branch> frontier_, next_, spares_;
    Winners sorted_a_, sorted_b_;
    std::vector<std::uint32_t> order_;
    std::vector<Funded> funded_;
    bool may_end_ = false;
    Prefix prefix_;
    std::vector<double> gathered_;
    BucketSorter sorter_;
};

// The certificate as the completion asks for it: of the run at `budget`, by
// the outcome it funded, with the completion's own test of an outcome.
template <class Model>
class OutcomeCertifier {
public:
    explicit OutcomeCertifier(const typename RaiseCertifier<Model>::Election& election) : certifier_(election) {
        for (std::uint32_t c = 0; c < election.candidates.size(); ++c) {
            candidate_of_[*election.candidates[c].id] = c;
            ids_.push_back(election.candidates[c].id);
        }
    }

    bool applies() const { return certifier_.applies(); }

    // `accepted(outcome)`: whether the completion accepts an outcome and goes on from it.
    // `outcome`: the run at `budget`'s, or null where it was not made.
    template <class Accepted>
    Certificate operator()(double budget, double top, const IdList* outcome, Accepted&& accepted) {
        winners_.clear();
        if (outcome != nullptr)
            for (const auto& project : *outcome) {
                const auto found = candidate_of_.find(project);
                if (found == candidate_of_.end()) return {};
                winners_.push_back(found->second);
            }
        const auto* known = outcome != nullptr ? &winners_ : nullptr;
        return certifier_.certify(budget, top, known, [&](const std::vector<std::uint32_t>& winners) {
            branch_outcome_.clear();
            for (const std::uint32_t c : winners) branch_outcome_.push_back(*ids_[c]);
            return accepted(branch_outcome_);
        });
    }

private:
    RaiseCertifier<Model> certifier_;
    std::unordered_map<std::string, std::uint32_t> candidate_of_;
    std::vector<const std::string*> ids_;
    std::vector<std::uint32_t> winners_;
    IdList branch_outcome_;
};

// How far certificates reach from a run, learnt run by run: a width that
// held is tried twice as wide from the next run, one that failed half as
// wide. A width that failed is a ceiling: the widths below it are not
// doubled up to it again before kHeldBeforeCeiling certificates held just
// under it (in Budapest 2024, doubling straight back made a third of all
// certificates fail at the width that had just failed). An accepted width is
// enough; the completion goes on where it ends.
class CertifiedWidths {
public:
    struct Covered {
        std::uint64_t raises = 0;
        bool top_known = false;
    };

    // The raises beyond `budget` (at most `most`) covered by a certificate
    // for the run made there, or none: `certify(top)` is the certificate
    // from `budget` to `top`.
    template <class Certify>
    Covered raises(const RaisedBudgets& budgets, double budget, std::uint64_t most, Certify&& certify) {
        most = std::min<std::uint64_t>(most, std::uint64_t{1} << 53);
        for (int tries = 0; tries < 2 && most > 0; ++tries) {
            const std::uint64_t width = std::clamp<std::uint64_t>(width_, 1, most);
            const double top = budgets.after(budget, width);
            if (budgets.stopped(top)) return {};  // where raises stop adding, the completion ends as it does
            if (const Certificate found = certify(top); found.holds) {
                const bool below_ceiling = 2 * width < ceiling_;
                if (below_ceiling || ++held_under_ceiling_ >= kHeldBeforeCeiling) {
                    width_ = width > (std::uint64_t{1} << 52) ? width : 2 * width;
                    if (!below_ceiling) lift_ceiling();
                }
                return {width, found.top_known};
            }
            if (width == 1) break;
            ceiling_ = width;
            held_under_ceiling_ = 0;
            width_ = width / kRetryDivisor;
        }
        // Both failed: the outcome is about to change, and the next run starts afresh.
        width_ = std::max<std::uint64_t>(width_, 1);
        lift_ceiling();
        return {};
    }

private:
    void lift_ceiling() {
        ceiling_ = UINT64_MAX;
        held_under_ceiling_ = 0;
    }

    static constexpr std::size_t kHeldBeforeCeiling = 6;
    static constexpr std::uint64_t kRetryDivisor = 2;
    std::uint64_t width_ = 1, ceiling_ = UINT64_MAX;
    std::size_t held_under_ceiling_ = 0;
};

}  // namespace zuvenk::detail
