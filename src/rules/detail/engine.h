// The engine under every rule: one selection loop over interned elections.
//
// Each pass sorts the candidates by figure, prices them best first until none
// can do better, narrows the best ones as break_ties does, funds the winner
// and charges its supporters: the loop of tests/reference/plain_pass_loop.h,
// step for step. Identifiers are interned once per call, budgets and
// supporter lists live in flat arrays, the utility models (utility_models.h)
// hold the differences between the rules, and lists of utilities 1.0 may
// leave their sorts for later (deferred_sorts.h).
//
// Exactness: the rules' results depend on the order of equal keys. The
// candidate list starts in the candidate map's iteration order (see
// InternedElection::map_order), and every sort is std::sort over small
// records with the very comparison of the rule; std::sort decides only by
// comparison results, so it moves the records exactly as it would move the
// identifiers or pairs, and every sum runs in the same order. ARCHITECTURE.md
// lists what each shortcut rests on and which test guards it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "../equal_shares.h"
#include "cancellation.h"
#include "deferred_sorts.h"
#include "evaluation.h"
#include "interned_election.h"
#include "ordering.h"
#include "run_observer.h"
#include "unresolved_tie.h"
#include "supporter_sort.h"
#include "utility_models.h"

namespace zuvenk::detail {

// Switches for tests, explanations and the zuvenk package.
struct EngineOptions {
    bool defer_sorts = true;
    // Carry out every noted sort when the run ends, which leaves every list
    // in the rule's own order.
    bool carry_out_at_end = false;
    // A candidate left out of the candidate map: the run that would have been
    // made without it (explanations, for what another cost would change).
    std::uint32_t left_out = UINT32_MAX;
    Ties ties = Ties::fail;
    // Passes a list's sorts may wait before they are carried out (deferred_sorts.h).
    std::size_t most_noted_sorts = 64;
};

// Buffers that the runs of one call reuse, and how they run.
struct RunScratch {
    Cancellation cancellation;  // checked before every pass
    EngineOptions options;

    std::vector<double> budgets;  // per budget index: voters, then outsiders
    std::vector<double> figure;   // per candidate
    std::vector<char> running;    // per candidate: still in the candidate map
    std::vector<char> sorted;     // per candidate: the run reordered its list
    struct Ranked {
        double figure;
        std::uint32_t candidate;
    };
    std::vector<Ranked> ranked;  // the candidate list of a pass
    std::vector<std::uint32_t> best;
    SupporterSorter sorter;
    DeferredSortBuffers deferred;
};

// One run of a rule on an election, its lists reordered in place.
template <class Model, class Observer = Unwatched>
class EngineRun {
    static_assert(is_run_observer_v<Observer>, "an observer derives from RunObserver and is final (run_observer.h)");
    static_assert(is_utility_model_v<Model>, "a utility model has every trait and hook of utility_models.h");

public:
    using Election = InternedElection<typename Model::Supporters>;

    EngineRun(Election& election, RunScratch& scratch, Observer& observer)
        : election_(election), scratch_(scratch), observer_(observer), budgets_(scratch.budgets) {}

    IdList operator()(double total_budget) {
        total_budget_ = total_budget;
        const std::size_t candidate_count = election_.candidates.size();
        const double share = total_budget / static_cast<double>(election_.voter_entries);
        budgets_.assign(election_.budget_count(), 0.0);
        std::fill(budgets_.begin(), budgets_.begin() + election_.voter_count, share);
        scratch_.figure.resize(candidate_count);
        for (std::size_t c = 0; c < candidate_count; ++c)
            scratch_.figure[c] = Model::first_figure(election_.candidates[c].cost, election_.candidates[c].opening);
        scratch_.running.assign(candidate_count, 1);
        if (scratch_.options.left_out < candidate_count) scratch_.running[scratch_.options.left_out] = 0;
        scratch_.sorted.assign(candidate_count, 0);
        if constexpr (kMayDefer)
            deferred_.emplace(election_, budgets_, share, scratch_.sorter, scratch_.sorted, scratch_.deferred,
                              scratch_.options.most_noted_sorts);

        IdList outcome;
        for (std::uint32_t pass = 0; run_pass(pass, outcome); ++pass) {
        }
        if constexpr (kMayDefer)
            if (scratch_.options.carry_out_at_end) deferred_->carry_out_all();
        return outcome;
    }

private:
    static constexpr bool kMayDefer = Model::may_defer_sorts;

    // One pass; false when it funds nothing and the run ends.
    bool run_pass(std::uint32_t pass, IdList& outcome) {
        scratch_.cancellation.check();
        if (!rank_candidates()) return run_ends();

        double best_score = 0.0;
        auto& best = scratch_.best;
        best.clear();
        for (const auto& rank : scratch_.ranked) {
            const std::uint32_t c = rank.candidate;
            if (best_score > scratch_.figure[c]) break;
            intern_on_first_examination(c);
            const Candidate& candidate = election_.candidates[c];
            const EntryRange list = election_.list_of(c);

            const Examination exam = examine(c);
            if (!exam.affordable) {
                scratch_.running[c] = 0;
                observer_.dropped(c, list, candidate.cost, exam.backing);
                continue;
            }
            sort_supporters(c, pass, exam);
            observer_.evaluated(c, list, candidate.cost, candidate.opening, exam.backing, budgets_);

            double score;
            if (!evaluate(c, exam, score)) continue;  // every supporter capped: no new figure
            scratch_.figure[c] = score;
            if (score > best_score) {
                best_score = score;
                best.assign(1, c);
            } else if (score == best_score) {
                best.push_back(c);
            }
        }
        if (best.empty()) return run_ends();

        observer_.tied(best, best_score, budgets_);
        Model::narrow_ties(best, election_);
        if (best.size() > 1) decide_by_listing(pass, best);
        // Every project of a best list has a finite positive cost and a total
        // that is a number, so at least one stays.
        if (best.empty()) return run_ends();

        fund(best.front(), best_score, outcome);
        return true;
    }

    // A tie that stands (see Ties); the candidate first in `projects` is the
    // one of smallest number, as candidates are numbered in set-up order.
    void decide_by_listing(std::uint32_t pass, std::vector<std::uint32_t>& best) {
        if (scratch_.options.ties == Ties::fail) throw std::runtime_error(Model::tie_message);
        if (scratch_.options.ties == Ties::fail_naming_projects) {
            std::vector<std::string> tied;
            for (const std::uint32_t c : best) tied.push_back(*election_.candidates[c].id);
            throw UnresolvedTie(Model::tie_message, std::move(tied), pass + 1, total_budget_);
        }
        const std::uint32_t first = *std::min_element(best.begin(), best.end());
        observer_.tie_decided(pass + 1, best, first);
        best.assign(1, first);
    }

    // The candidate list: the running candidates in the candidate map's
    // order, sorted by descending figure. False when there is none.
    bool rank_candidates() {
        auto& ranked = scratch_.ranked;
        ranked.resize(election_.map_order.size());
        std::size_t count = 0;
        for (const std::uint32_t c : election_.map_order) {  // without a branch: half the candidates may be out
            ranked[count] = {scratch_.figure[c], c};
            count += scratch_.running[c];
        }
        ranked.resize(count);
        std::sort(ranked.begin(), ranked.end(), [](const RunScratch::Ranked& a, const RunScratch::Ranked& b) {
            return descending_nan_last(a.figure, b.figure);
        });
        return !ranked.empty();
    }

    // Interns a list on its first examination; supporters outside `voters`
    // that it brings get budgets of 0.0.
    void intern_on_first_examination(std::uint32_t c) {
        if (election_.interned(c)) return;
        election_.intern_list(c);
        budgets_.resize(election_.budget_count(), 0.0);
        if constexpr (kMayDefer) deferred_->budgets_grew();
    }

    Examination examine(std::uint32_t c) {
        if constexpr (kMayDefer) {
            if (scratch_.options.defer_sorts && deferred_->applies_to(c)) {
                if (const auto decided = deferred_->examine(c)) return *decided;
                deferred_->carry_out(c);  // the exact backing needs the rule's order
            }
        }
        return examine_exactly(c);
    }

    // The backing in list order, against the cost.
    Examination examine_exactly(std::uint32_t c) const {
        const EntryRange list = election_.list_of(c);
        if constexpr (Model::outsider_fails)
            for (const Entry& entry : list)
                if (!election_.is_voter(entry)) throw_missing_key();
        const double backing = backing_in_list_order(list, budgets_);
        return {!(election_.candidates[c].cost > backing), backing, false};
    }

    // Sorts the list of an affordable candidate by the rule's key, or notes
    // the sort for later.
    void sort_supporters(std::uint32_t c, std::uint32_t pass, const Examination& exam) {
        if constexpr (kMayDefer) {
            if (exam.deferred) {
                deferred_->note_sort(c, pass);
                return;
            }
        }
        const EntryRange list = election_.list_of(c);
        const double* utilities = election_.utilities_of(c);
        scratch_.sorter.sort(list, [&](std::size_t i) {
            return Model::sort_key(budgets_[list.first[i].voter], utility_at(utilities, list.first[i]));
        });
        scratch_.sorted[c] = 1;
    }

    // False when every supporter is capped: the candidate keeps its figure.
    bool evaluate(std::uint32_t c, const Examination& exam, double& score) {
        if constexpr (kMayDefer) {
            if (exam.deferred) {
                const Scored scored = deferred_->score(c, score);
                if (scored != Scored::needs_the_sort) return scored == Scored::score;
                deferred_->carry_out(c);  // this pass's sort included
            }
        }
        const Candidate& candidate = election_.candidates[c];
        return score_of_sorted_list<Model>(election_.list_of(c), election_.utilities_of(c), candidate.cost,
                                           candidate.opening, budgets_, score);
    }

    bool run_ends() {
        observer_.ended(budgets_);
        return false;
    }

    // Funds the winner and charges its supporters in list order.
    void fund(std::uint32_t winner, double best_score, IdList& outcome) {
        observer_.funded(winner, best_score, budgets_);
        outcome.push_back(*election_.candidates[winner].id);
        scratch_.running[winner] = 0;
        const double price = Model::charging_price(election_.candidates[winner].cost, best_score);
        const double* utilities = election_.utilities_of(winner);
        for (const Entry& entry : election_.list_of(winner)) {
            double& budget = budgets_[entry.voter];
            const double share = price * Model::weight(utility_at(utilities, entry));
            const double before = budget;
            budget = Model::charge(budget, share);
            observer_.charged(entry, before, budget, share);
        }
        if constexpr (kMayDefer) deferred_->record_funding(winner, price);
    }

    Election& election_;
    RunScratch& scratch_;
    Observer& observer_;
    std::vector<double>& budgets_;
    std::optional<DeferredSorts<Model>> deferred_;
    double total_budget_ = 0.0;
};

// Runs a rule on `election` (its lists reordered in place) with `total_budget`.
template <class Model, class Observer = Unwatched>
IdList run_engine(InternedElection<typename Model::Supporters>& election, double total_budget, RunScratch& scratch,
                  Observer&& observer = Observer{}) {
    return EngineRun<Model, std::remove_reference_t<Observer>>(election, scratch, observer)(total_budget);
}

}  // namespace zuvenk::detail
