// Records a run for its explanation: its rounds, its drops, and for each
// project the highest cost at which it would have won a pass of this run.
//
// What another cost would have changed. Let a project p cost c' instead,
// everything else equal. Before the first pass that p wins, the run makes the
// same fundings: p's evaluations change only p's own figure, and a project
// that does not win a pass changes no budget (a lower figure may cut the scan
// short, but only before candidates whose figures, and so scores, lie below
// the pass's best). So p is funded at c' exactly when, in some pass s of the
// run made without p winning, c' is affordable and p's score at c' beats the
// pass's best score b_s (or equals it and break_ties keeps p alone), and after
// the last pass of that run, where nothing else is affordable, when c' is
// affordable and scores at all. The score is the rule's own evaluation of p's
// list at the budgets of the start of pass s; it does not rise with the cost,
// so the highest winning cost of a pass is found by bisection over the
// doubles. The rule sums in its own list order, which for p in that run this
// observer does not follow, so where those sums matter a cost counts only if
// it wins by the summation margin: the figure is at most the true boundary,
// and below it by no more than that margin. For a project that the run does
// not fund, the run without p winning is this run; for a funded project it is
// this run up to the pass it won, then the run made without it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "evaluation.h"
#include "interned_election.h"
#include "summation_margin.h"
#include "supporter_sort.h"
#include "run_observer.h"
#include "tie_recorder.h"

namespace zuvenk::detail {

template <class Model>
class RunRecorder final : public RunObserver {
public:
    using Election = InternedElection<typename Model::Supporters>;
    static constexpr double kNone = -std::numeric_limits<double>::infinity();

    struct Round {
        std::uint32_t candidate;
        double score;
        double price;  // per unit of utility: cost / score
        std::uint32_t supporters = 0, paid_in_full = 0, capped = 0;
        double paid = 0.0;
    };

    // `tracked`: the candidates whose highest winning costs are followed.
    RunRecorder(const Election& election, std::vector<char> tracked)
        : election_(election),
          tracked_(std::move(tracked)),
          funded_(election.candidates.size(), 0),
          dropped_in_round_(election.candidates.size(), 0),
          highest_cost_(election.candidates.size(), kNone) {}

    const std::vector<Round>& rounds() const { return rounds_; }
    // 1-based; 0 for a candidate never dropped.
    std::uint32_t dropped_in_round(std::uint32_t c) const { return dropped_in_round_[c]; }
    // kNone where no cost would have won a pass.
    double highest_cost(std::uint32_t c) const { return highest_cost_[c]; }
    const std::vector<double>& final_budgets() const { return final_budgets_; }

    void dropped(std::uint32_t c, EntryRange, double, double) override {
        if (dropped_in_round_[c] == 0) dropped_in_round_[c] = static_cast<std::uint32_t>(rounds_.size()) + 1;
    }
    void evaluated(std::uint32_t, EntryRange, double, double, double, const std::vector<double>&) override {}
    void tied(const std::vector<std::uint32_t>& best, double best_score, const std::vector<double>& budgets) override {
        best_list_ = best;
        pending_ = Pending{best_score, &budgets};
    }
    void tie_decided(std::uint32_t round, const std::vector<std::uint32_t>& tied, std::uint32_t chosen) override {
        ties_.tie_decided(round, tied, chosen);
    }
    const std::vector<TieRecorder::Tie>& ties() const { return ties_.ties(); }

    // Before the winner's supporters are charged: the budgets of the pass's start.
    void funded(std::uint32_t winner, double best_score, const std::vector<double>& budgets) override {
        pending_.reset();
        for (std::uint32_t c = 0; c < tracked_.size(); ++c)
            if (tracked_[c] && !funded_[c] && c != winner) consider(c, best_score, budgets);
        funded_[winner] = 1;
        const Candidate& candidate = election_.candidates[winner];
        rounds_.push_back(Round{winner, best_score, Model::charging_price(candidate.cost, best_score)});
        rounds_.back().supporters = candidate.size;
    }

    void charged(const Entry&, double before, double after, double share) override {
        Round& round = rounds_.back();
        round.paid += before - after;
        // The rule's own test: a supporter whose budget is below its share gives all it has.
        ++(before < share ? round.capped : round.paid_in_full);
    }

    // The run failed on a tie that break_ties left standing: a tracked project
    // that would have beaten the tied ones, or been kept alone among them,
    // would have won that pass instead. The budgets are still those of its start.
    void failed_on_tie() {
        if (!pending_) return;
        for (std::uint32_t c = 0; c < tracked_.size(); ++c)
            if (tracked_[c] && !funded_[c]) consider(c, pending_->best_score, *pending_->budgets);
        pending_.reset();
    }

    // The run's last pass funded nothing: a project alone affordable then would win.
    void ended(const std::vector<double>& budgets) override {
        best_list_.clear();
        for (std::uint32_t c = 0; c < tracked_.size(); ++c)
            if (tracked_[c] && !funded_[c]) consider(c, 0.0, budgets);
        final_budgets_ = budgets;
    }

private:
    // Raises c's highest winning cost to what it would take to win this pass.
    void consider(std::uint32_t c, double best_score, const std::vector<double>& budgets) {
        const Candidate& candidate = election_.candidates[c];
        const Span<const Entry> list = election_.list_of(c);
        const double backing = backing_in_list_order(list, budgets);
        if (!(backing > highest_cost_[c]) || !(backing > 0.0)) return;  // no higher cost is affordable

        sorted_.assign(list.begin(), list.end());
        const EntryRange sorted{sorted_.data(), sorted_.data() + sorted_.size()};
        const double* utilities = election_.utilities_of(c);
        sorter_.sort(sorted, [&](std::size_t i) {
            return Model::sort_key(budgets[sorted_[i].voter], utility_at(utilities, sorted_[i]));
        });
        // Affordable, and winning, by a margin that no order of the rule's
        // sums can take away: the rule sums the backing and the capped budgets
        // in its own list order. A score with nobody capped involves no sum,
        // and compares as the rule compares it, ties included.
        const double margin = summation_margin(list.size());
        const double affordable = backing - backing * margin;
        const auto wins = [&](double cost) {
            double score;
            std::size_t capped = 0;
            if (cost > affordable ||
                !score_of_sorted_list<Model>(sorted, utilities, cost, candidate.opening, budgets, score, &capped))
                return false;
            if (capped > 0) return score > best_score + best_score * margin;
            return score > best_score || (score == best_score && wins_tie(c, cost));
        };
        if (wins(affordable)) {
            highest_cost_[c] = affordable;
            return;
        }
        // Below this the price per unit of utility underflows and scores mean nothing.
        const double lowest = 0x1p-1000 * std::max(1.0, candidate.opening);
        const double floor = highest_cost_[c] < lowest ? lowest : std::nextafter(highest_cost_[c], affordable);
        if (!(floor < affordable) || !wins(floor)) return;
        // Positive doubles order as their bit patterns: bisect those.
        std::uint64_t low = bits(floor), high = bits(affordable);
        while (high - low > 1) {
            const std::uint64_t middle = low + (high - low) / 2;
            (wins(from_bits(middle)) ? low : high) = middle;
        }
        highest_cost_[c] = from_bits(low);
    }

    // Whether c at `cost` would be the one project left of the pass's best
    // list, as break_ties narrows it: strictly the cheapest, or as cheap as
    // the cheapest and strictly the best supported.
    bool wins_tie(std::uint32_t c, double cost) const {
        double cheapest = std::numeric_limits<double>::infinity();
        for (const std::uint32_t rival : best_list_)
            if (rival != c) cheapest = std::min(cheapest, election_.candidates[rival].cost);
        if (cost != cheapest) return cost < cheapest;
        for (const std::uint32_t rival : best_list_)
            if (rival != c && election_.candidates[rival].cost == cheapest &&
                !(election_.candidates[c].opening > election_.candidates[rival].opening))
                return false;
        return true;
    }

    static std::uint64_t bits(double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    }
    static double from_bits(std::uint64_t b) {
        double x;
        std::memcpy(&x, &b, sizeof x);
        return x;
    }

    const Election& election_;
    std::vector<char> tracked_;
    std::vector<char> funded_;
    std::vector<std::uint32_t> dropped_in_round_;
    std::vector<double> highest_cost_;
    std::vector<Round> rounds_;
    std::vector<double> final_budgets_;
    std::vector<Entry> sorted_;
    SupporterSorter sorter_;
    TieRecorder ties_;
    std::vector<std::uint32_t> best_list_;  // of the pass, before break_ties
    // The pass whose best list was recorded and which has funded nothing yet.
    struct Pending {
        double best_score;
        const std::vector<double>* budgets;
    };
    std::optional<Pending> pending_;
};

}  // namespace zuvenk::detail
