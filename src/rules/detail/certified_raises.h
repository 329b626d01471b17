// Raises certified to repeat a run although its evaluations change with the
// budget.
//
// The completion must make a run for every raise that settlement.h cannot
// skip: where a winner's supporters include capped ones, its score moves with
// every raise even while every decision stays the same, and an election whose
// money is written in a small unit needs thousands of such runs between two
// changes of its outcome. For elections of lists of utilities 1.0 (approval
// ballots), a certificate shows that every run with a budget from B to a
// larger B'' funds the same projects in the same order as the run at B,
// without making those runs. Each certificate is one pass over the winners
// with every voter's budget held as an interval, and covers one stretch of
// raises; where none holds, the completion makes its runs one at a time as
// before.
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
// A pass over the winners then holds each voter's budget as an interval, from
// the shares B/n and B''/n. In pass k, with every budget of every run from B to
// B'' inside its interval (true at the start, as fl(B/n) is monotone):
//   - the winner w of the run at B is affordable in every such run, its
//     backing at lo exceeding its cost by the summation margin, and its score
//     there is at least S_w, its score on lo lowered by twice the slack;
//   - every other candidate either cannot be affordable (its backing at hi
//     falls short by the summation margin, now and in every later pass, as
//     budgets only fall), or has every supporter capped at hi (so in every
//     such run, now and later), or scores at most U_c in every such run and
//     every later pass, U_c being its first figure or its score on hi of
//     some pass up to this one, raised by the slack;
//   - U_c < S_w for every such candidate. Then no other candidate's score
//     reaches w's, and w's figure, its score of an earlier pass or its first
//     figure (both at least its score now lowered by the slack, by (3) with
//     the budgets of this pass as lo), exceeds every score met before it: the
//     scan reaches w, w is the one best, break_ties is handed w alone (and
//     fails as it failed at B, which this certificate never follows), and w
//     is funded. Its charging price lies between those of its scores on hi
//     and on lo, widened by the slack, and charging, b - min(b, price), is
//     monotone in the budget and in the price: each supporter's budget after
//     the pass lies between those two charges of its interval.
// After the last winner, every candidate left must be one that cannot be
// affordable or has every supporter capped at hi, so that every such run
// ends there. Every run from B to B'' then funds what the run at B funds, in
// the same order, and fails nowhere; the completion accepts or rejects each as
// it does the run at B, and may go on from B'' as if it had made them all.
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
#include "interned_election.h"
#include "raised_budgets.h"
#include "settlement.h"
#include "supporter_sort.h"
#include "utility_models.h"

namespace zuvenk::detail {

template <class Model>
class RaiseCertifier {
public:
    using Election = InternedElection<typename Model::Supporters>;
    static constexpr double kFails = -std::numeric_limits<double>::infinity();

    // `election` has every list interned; runs may reorder its lists, which the certificate reads in any order.
    explicit RaiseCertifier(const Election& election) : election_(election) {
        applies_ = !std::is_same_v<Model, Counting> && election.voter_entries > 0;
        for (const Candidate& candidate : election.candidates)
            applies_ = applies_ && candidate.begin != Candidate::kNotInterned && candidate.unit_utilities;
    }

    bool applies() const { return applies_; }

    // The least relative margin by which the certificate holds for every run
    // from `budget` to `top` funding `winners` in this order: positive when
    // it holds, kFails or negative when it does not.
    double margin(double budget, double top, const std::vector<std::uint32_t>& winners) {
        const double n = static_cast<double>(election_.voter_entries);
        const double share_hi = top / n;
        if (!applies_ || !(budget <= top && share_hi < kHuge)) return kFails;
        const std::vector<double>& lowest_scores = lowest_scores_of(budget, winners);
        const std::size_t count = election_.candidates.size();
        hi_.assign(election_.budget_count(), 0.0);
        std::fill(hi_.begin(), hi_.begin() + election_.voter_count, share_hi);
        alive_.assign(count, 1);
        bound_.resize(count);
        for (std::size_t c = 0; c < count; ++c) {
            const Candidate& candidate = election_.candidates[c];
            bound_[c] = raised(Model::first_figure(candidate.cost, candidate.opening), candidate.size);
        }
        double least = 1.0;
        for (std::size_t k = 0; k <= winners.size(); ++k) {
            const bool last = k == winners.size();
            double threshold = 0.0, score_lo = 0.0, score_hi = 0.0;
            const std::uint32_t w = last ? UINT32_MAX : winners[k];
            if (!last) {
                score_lo = lowest_scores[k];
                if (!(score_lo > 0.0) || !alive_[w]) return kFails;
                const Candidate& winner = election_.candidates[w];
                const double slack = evaluation_slack(winner.size);
                double price_hi;
                gather(w, hi_);
                if (!price_of_gathered(w, price_hi)) return kFails;
                score_hi = Model::score(winner.cost, price_hi) * (1.0 + slack);
                threshold = score_lo * (1.0 - slack);  // below its figure too
                if (!(threshold > 0.0 && score_hi < kHuge)) return kFails;
            }
            for (std::uint32_t c = 0; c < count; ++c) {
                if (!alive_[c] || c == w) continue;
                if (bound_[c] < threshold) {
                    least = std::min(least, (threshold - bound_[c]) / threshold);
                    continue;
                }
                const Candidate& candidate = election_.candidates[c];
                const double most_backing = gather(c, hi_);
                double price_hi;
                if (drop_holds_by_margin(candidate.cost, most_backing, candidate.size) ||
                    !price_of_gathered(c, price_hi)) {
                    alive_[c] = 0;  // never affordable, or every supporter capped: in every run and later pass
                    continue;
                }
                bound_[c] = std::min(bound_[c], raised(Model::score(candidate.cost, price_hi), candidate.size));
                if (!(bound_[c] < threshold)) return last ? kFails : (threshold - bound_[c]) / threshold;
                least = std::min(least, (threshold - bound_[c]) / threshold);
            }
            if (last) break;
            // The upper bounds charged at the lower price.
            const double price_low = Model::charging_price(election_.candidates[w].cost, score_hi);
            for (const Entry& entry : election_.list_of(w))
                hi_[entry.voter] = Model::charge(hi_[entry.voter], price_low * 1.0);
            alive_[w] = 0;
        }
        return least;
    }

private:
    static constexpr double kHuge = 0x1p900;  // keeps every bound and product finite

    static double raised(double score, std::size_t m) { return score * (1.0 + evaluation_slack(m)); }

    // Per pass, the lowest score of its winner in every run from `budget` up
    // (its score on the lower bounds, lowered by the slack), or 0 from the
    // first pass whose winner may not be affordable. The lower bounds depend
    // only on `budget` and the winners, so they are kept for every width the
    // completion tries from one run.
    const std::vector<double>& lowest_scores_of(double budget, const std::vector<std::uint32_t>& winners) {
        if (budget == scores_budget_ && winners == scores_winners_) return lowest_scores_;
        scores_budget_ = budget;
        scores_winners_ = winners;
        lowest_scores_.assign(winners.size(), 0.0);
        const double share = budget / static_cast<double>(election_.voter_entries);
        if (!(share >= 0.0 && share < kHuge)) return lowest_scores_;
        lo_.assign(election_.budget_count(), 0.0);
        std::fill(lo_.begin(), lo_.begin() + election_.voter_count, share);
        std::vector<char> funded(election_.candidates.size(), 0);
        for (std::size_t k = 0; k < winners.size(); ++k) {
            const std::uint32_t w = winners[k];
            if (w >= election_.candidates.size() || funded[w]) break;
            funded[w] = 1;
            const Candidate& winner = election_.candidates[w];
            const double least_backing = gather(w, lo_);
            double price_lo;
            if (!affordable_by_margin(winner.cost, least_backing, winner.size) || !price_of_gathered(w, price_lo))
                break;
            const double score = Model::score(winner.cost, price_lo) * (1.0 - evaluation_slack(winner.size));
            if (!(score > 0.0)) break;
            lowest_scores_[k] = score;
            // The lower bounds charged at the higher price.
            const double price_high = Model::charging_price(winner.cost, score);
            for (const Entry& entry : election_.list_of(w))
                lo_[entry.voter] = Model::charge(lo_[entry.voter], price_high * 1.0);
        }
        return lowest_scores_;
    }

    // Gathers the budgets of c's supporters that have something left, and
    // returns the sum of all of them in list order.
    double gather(std::uint32_t c, const std::vector<double>& budgets) {
        gathered_.clear();
        double total = 0.0;
        for (const Entry& entry : election_.list_of(c)) {
            const double b = budgets[entry.voter];
            total += b;
            if (b != 0.0) gathered_.push_back(b);
        }
        return total;
    }

    // The price the rule's evaluation of c sets on the gathered budgets; false when every supporter is capped.
    bool price_of_gathered(std::uint32_t c, double& price) {
        const Candidate& candidate = election_.candidates[c];
        const double measure = candidate.opening - static_cast<double>(candidate.size - gathered_.size());
        if (!unit_list_price(candidate.cost, measure, gathered_, sorter_, price)) return false;
        return price > 0.0 && price < kHuge;
    }

    const Election& election_;
    bool applies_ = false;
    std::vector<double> lo_, hi_, bound_, gathered_;
    std::vector<char> alive_;
    BucketSorter sorter_;
    double scores_budget_ = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::uint32_t> scores_winners_;
    std::vector<double> lowest_scores_;
};

// The certificate as the completion asks for it: of the run at `budget`, by
// the outcome it funded.
template <class Model>
class OutcomeCertifier {
public:
    explicit OutcomeCertifier(const typename RaiseCertifier<Model>::Election& election) : certifier_(election) {
        for (std::uint32_t c = 0; c < election.candidates.size(); ++c) candidate_of_[*election.candidates[c].id] = c;
    }

    bool applies() const { return certifier_.applies(); }

    double operator()(double budget, double top, const IdList& outcome) {
        winners_.clear();
        for (const auto& project : outcome) {
            const auto found = candidate_of_.find(project);
            if (found == candidate_of_.end()) return RaiseCertifier<Model>::kFails;
            winners_.push_back(found->second);
        }
        return certifier_.margin(budget, top, winners_);
    }

private:
    RaiseCertifier<Model> certifier_;
    std::unordered_map<std::string, std::uint32_t> candidate_of_;
    std::vector<std::uint32_t> winners_;
};

// How far certificates reach from a run, learnt run by run: a width that
// held is tried twice as wide from the next run, one that failed a quarter
// as wide. An accepted width is enough; the completion makes the next run
// where it ends, whose certificate goes on from there.
class CertifiedWidths {
public:
    // The raises beyond `budget` (at most `most`) covered by a certificate
    // for the run made there, or 0: `margin(top)` is RaiseCertifier::margin
    // from `budget` to `top`.
    template <class Margin>
    std::uint64_t raises(const RaisedBudgets& budgets, double budget, std::uint64_t most, Margin&& margin) {
        most = std::min<std::uint64_t>(most, std::uint64_t{1} << 53);
        for (int tries = 0; tries < 2 && most > 0; ++tries) {
            const std::uint64_t width = std::clamp<std::uint64_t>(width_, 1, most);
            const double top = budgets.after(budget, width);
            if (budgets.stopped(top)) return 0;  // where raises stop adding, the completion ends as it does
            if (margin(top) > 0.0) {
                width_ = width > (std::uint64_t{1} << 52) ? width : 2 * width;
                return width;
            }
            if (width == 1) break;
            width_ = width / 4;
        }
        width_ = std::max<std::uint64_t>(width_, 1);
        return 0;
    }

private:
    std::uint64_t width_ = 1;
};

}  // namespace zuvenk::detail
