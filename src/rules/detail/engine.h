// The engine under every rule: one selection loop over interned elections.
//
// Each pass sorts the candidates by figure, prices them best first until none
// can do better, narrows the best ones as break_ties does, funds the winner
// and charges its supporters. Identifiers are interned once per call, budgets
// and supporter lists live in flat arrays, and the two utility models below
// hold the only differences between the rules.
//
// Exactness: the rules' results depend on the order of equal keys. The
// candidate list starts in the candidate map's iteration order (see
// InternedElection::map_order), and every sort is std::sort over small
// records with the very comparison of the rule; std::sort decides only by
// comparison results, so it moves the records exactly as it would move the
// identifiers or pairs, and every sum runs in the same order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "../equal_shares.h"
#include "interned_election.h"
#include "ordering.h"
#include "tie_filters.h"

namespace zuvenk::detail {

// Every supporter counts once; utility values take part in no calculation.
struct Counting {
    using Utilities = IntUtilities;
    using Supporters = IntSupporters;
    static constexpr const char* tie_message = "Tie-breaking failed: tie between projects could not be resolved.";
    // A supporter outside `voters` fails the call; a positive cost needs a list.
    static constexpr bool strict_supporters = true;

    static double sharing_measure(const Supporters& list) { return static_cast<double>(list.size()); }
    static double weight(const Entry&) { return 1.0; }
    static double sort_key(double budget, const Entry&) { return budget; }
    static double charge(double budget, double share) { return budget > share ? budget - share : 0.0; }
};

// Utilities weight every price and every charge.
struct Weighted {
    using Utilities = RealUtilities;
    using Supporters = RealSupporters;
    static constexpr const char* tie_message = "Tie-breaking failed: unresolved tie between projects.";
    // A supporter outside `voters` has a budget of 0.0; a missing list is empty.
    static constexpr bool strict_supporters = false;

    static double sharing_measure(const Supporters& list) {
        double total = 0.0;
        for (const auto& pair : list) total += pair.second;
        return total;
    }
    static double weight(const Entry& entry) { return entry.utility; }
    static double sort_key(double budget, const Entry& entry) { return budget / entry.utility; }
    static double charge(double budget, double share) { return budget - (budget < share ? budget : share); }
};

// A run of contiguous elements, such as a candidate's entries in their current order.
template <class T>
struct Span {
    T* first;
    T* last;
    T* begin() const { return first; }
    T* end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
};
using EntryRange = Span<Entry>;

// Receives the decisions of a run (see settlement.h); this one ignores them.
struct Unwatched {
    template <class... Args>
    void dropped(Args&&...) {}
    template <class... Args>
    void evaluated(Args&&...) {}
    template <class... Args>
    void tied(Args&&...) {}
};

// Buffers that the runs of one call reuse.
struct RunScratch {
    std::vector<double> budgets;
    std::vector<double> figure;
    std::vector<char> running;
    std::vector<char> sorted;
    struct Ranked {
        double figure;
        std::uint32_t candidate;
    };
    std::vector<Ranked> ranked;
    struct Keyed {
        double key;
        Entry entry;
    };
    std::vector<Keyed> keyed;
    std::vector<std::uint32_t> best;
};

// Sorts a supporter list by ascending key, as the rule sorts its pairs.
template <class Model>
void sort_supporters(EntryRange list, const std::vector<double>& budgets, std::vector<RunScratch::Keyed>& keyed) {
    keyed.clear();
    for (const Entry& entry : list) keyed.push_back({Model::sort_key(budgets[entry.voter], entry), entry});
    std::sort(keyed.begin(), keyed.end(),
              [](const RunScratch::Keyed& a, const RunScratch::Keyed& b) { return ascending_nan_last(a.key, b.key); });
    Entry* out = list.first;
    for (const auto& k : keyed) *out++ = k.entry;
}

// break_ties on candidate indices: cheapest, then best supported.
template <class Model, class Supporters>
void narrow_ties(std::vector<std::uint32_t>& best, const InternedElection<Supporters>& election,
                 const std::vector<Entry>& entries) {
    const auto cost_of = [&](std::uint32_t c) { return election.candidates[c].cost; };
    if constexpr (Model::strict_supporters) {
        keep_cheapest_below(best, cost_of, std::numeric_limits<double>::max());
        keep_extreme(
            best, [&](std::uint32_t c) { return static_cast<double>(election.candidates[c].end - election.candidates[c].begin); },
            true);
    } else {
        if (election.tie_lookup_fails) throw_missing_key();
        keep_extreme(best, cost_of, false);
        // Totals sum the lists in their current order; only the cheapest
        // choices' totals can matter.
        keep_extreme(
            best,
            [&](std::uint32_t c) {
                double total = 0.0;
                for (std::uint32_t i = election.candidates[c].begin; i < election.candidates[c].end; ++i)
                    total += entries[i].utility;
                return total;
            },
            true);
    }
}

// One run of a rule on `entries` (the candidates' lists, reordered in place).
template <class Model, class Supporters, class Witness = Unwatched>
IdList run_engine(const InternedElection<Supporters>& election, std::vector<Entry>& entries, double total_budget,
                  RunScratch& scratch, Witness&& witness = Witness{}) {
    const std::size_t candidate_count = election.candidates.size();
    auto& budgets = scratch.budgets;
    budgets.assign(election.budget_count, 0.0);
    std::fill(budgets.begin(), budgets.begin() + election.voter_count,
              total_budget / static_cast<double>(election.voter_entries));
    auto& figure = scratch.figure;
    figure.resize(candidate_count);
    for (std::size_t c = 0; c < candidate_count; ++c) figure[c] = election.candidates[c].opening;
    scratch.running.assign(candidate_count, 1);
    scratch.sorted.assign(candidate_count, 0);
    const auto range_of = [&](std::uint32_t c) {
        return EntryRange{entries.data() + election.candidates[c].begin, entries.data() + election.candidates[c].end};
    };

    IdList outcome;
    for (;;) {
        auto& ranked = scratch.ranked;
        ranked.clear();
        for (const std::uint32_t c : election.map_order)
            if (scratch.running[c]) ranked.push_back({figure[c], c});
        if (ranked.empty()) break;
        std::sort(ranked.begin(), ranked.end(), [](const RunScratch::Ranked& a, const RunScratch::Ranked& b) {
            return descending_nan_last(a.figure, b.figure);
        });

        double best_score = 0.0;
        auto& best = scratch.best;
        best.clear();
        for (const auto& rank : ranked) {
            const std::uint32_t c = rank.candidate;
            if (best_score > figure[c]) break;
            const Candidate& candidate = election.candidates[c];
            const EntryRange list = range_of(c);

            double backing = 0.0;
            for (const Entry& entry : list) {
                if (Model::strict_supporters && !election.is_voter(entry)) throw_missing_key();
                backing += budgets[entry.voter];
            }
            if (candidate.cost > backing) {
                scratch.running[c] = 0;
                witness.dropped(list);
                continue;
            }
            sort_supporters<Model>(list, budgets, scratch.keyed);
            scratch.sorted[c] = 1;
            witness.evaluated(c, list, candidate.cost, candidate.opening, backing, budgets);

            double measure = candidate.opening;
            double capped = 0.0;
            for (const Entry& entry : list) {
                const double budget = budgets[entry.voter];
                const double price = (candidate.cost - capped) / measure;
                if (price * Model::weight(entry) > budget) {
                    capped += budget;
                    measure -= Model::weight(entry);
                    continue;
                }
                const double score = candidate.cost / price;
                figure[c] = score;
                if (score > best_score) {
                    best_score = score;
                    best.assign(1, c);
                } else if (score == best_score) {
                    best.push_back(c);
                }
                break;
            }
        }
        if (best.empty()) break;

        witness.tied(best);
        narrow_ties<Model>(best, election, entries);
        if (best.size() > 1) throw std::runtime_error(Model::tie_message);
        // Every project of a best list has a finite positive cost and a total
        // that is a number, so at least one stays.
        if (best.empty()) break;

        const std::uint32_t winner = best.front();
        outcome.push_back(*election.candidates[winner].id);
        scratch.running[winner] = 0;
        const double price = election.candidates[winner].cost / best_score;
        for (const Entry& entry : range_of(winner)) {
            double& budget = budgets[entry.voter];
            budget = Model::charge(budget, price * Model::weight(entry));
        }
    }
    return outcome;
}

}  // namespace zuvenk::detail
