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
//
// Deferred sorts: in a list whose utilities are all 1.0 (approval ballots)
// under real-valued utilities, pairs with equal keys have equal budgets and
// utilities, so the evaluation, the charges and break_ties' total read the
// same values whatever the order among them. The order shows only in the
// last bits of the backing, a sum in list order. Such a list is therefore
// evaluated by selecting its smallest budgets, its sort is only noted, and
// its backing is summed in whatever order it has: two sums of the same m
// terms in different orders differ by less than m * 2^-52 times the sum of
// their magnitudes, so the comparison with the cost is decided unless the
// cost lies within four times that distance (or a budget is negative or not
// finite). Only then are the noted sorts carried out, with the budgets of
// their passes recovered by charging again from the run's log of winners and
// prices, and the backing summed in the rule's order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "../equal_shares.h"
#include "cancellation.h"
#include "interned_election.h"
#include "ordering.h"
#include "summation_margin.h"
#include "supporter_sort.h"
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

// Receives the decisions of a run (see settlement.h); this one ignores them.
struct Unwatched {
    template <class... Args>
    void dropped(Args&&...) {}
    template <class... Args>
    void evaluated(Args&&...) {}
    template <class... Args>
    void tied(Args&&...) {}
    template <class... Args>
    void funded(Args&&...) {}
};

// Buffers that the runs of one call reuse.
struct RunScratch {
    Cancellation cancellation;  // checked before every pass
    bool defer_sorts = true;
    // Tests: carry out every noted sort when the run ends, which leaves every
    // list in the rule's own order.
    bool carry_out_at_end = false;

    std::vector<double> budgets;
    std::vector<double> figure;
    std::vector<char> running;
    std::vector<char> sorted;  // per candidate: the run reordered its list
    struct Ranked {
        double figure;
        std::uint32_t candidate;
    };
    std::vector<Ranked> ranked;
    std::vector<std::uint32_t> best;
    SupporterSorter sorter;
    std::vector<double> smallest;  // a list's budgets, for evaluation by selection
    BucketSorter band_sorter;

    // Deferred sorts.
    struct Funding {
        std::uint32_t winner;
        double price;
    };
    std::vector<Funding> funded;                    // each pass's winner and charging price
    std::vector<std::vector<std::uint32_t>> noted;  // per candidate: passes of sorts not carried out yet
    std::vector<std::uint64_t> member;              // per budget index: the stamp of the list being recovered
    std::uint64_t stamp = 0;
    std::vector<double> recovered;  // per budget index: a budget of an earlier pass
    std::vector<double> pass_budgets;
};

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
template <class Model, class Supporters, class Witness>
class EngineRun {
public:
    // `entries`: the election's own, or a copy of them once all are interned.
    EngineRun(InternedElection<Supporters>& election, std::vector<Entry>& entries, RunScratch& scratch,
              Witness& witness)
        : election_(election), entries_(entries), s_(scratch), witness_(witness), budgets_(scratch.budgets) {}

    IdList operator()(double total_budget) {
        const std::size_t candidate_count = election_.candidates.size();
        share_ = total_budget / static_cast<double>(election_.voter_entries);
        budgets_.assign(election_.budget_count(), 0.0);
        std::fill(budgets_.begin(), budgets_.begin() + election_.voter_count, share_);
        s_.figure.resize(candidate_count);
        for (std::size_t c = 0; c < candidate_count; ++c) s_.figure[c] = election_.candidates[c].opening;
        s_.running.assign(candidate_count, 1);
        s_.sorted.assign(candidate_count, 0);
        s_.noted.resize(candidate_count);
        for (auto& passes : s_.noted) passes.clear();
        s_.funded.clear();
        // Stamps keep growing across runs, so the table of members needs no
        // clearing: a stamp of an earlier run never matches.
        s_.member.resize(election_.budget_count(), 0);
        s_.recovered.resize(election_.budget_count());

        IdList outcome;
        for (std::uint32_t pass = 0; run_pass(pass, outcome); ++pass) {
        }
        if (s_.carry_out_at_end)
            for (std::uint32_t c = 0; c < candidate_count; ++c) carry_out_noted_sorts(c);
        return outcome;
    }

private:
    static constexpr bool kDefers = !Model::strict_supporters;

    EntryRange range_of(std::uint32_t c) const {
        return EntryRange{entries_.data() + election_.candidates[c].begin,
                          entries_.data() + election_.candidates[c].end};
    }

    // Interns a list on its first examination; supporters outside `voters`
    // that it brings get budgets of 0.0.
    void ensure_interned(std::uint32_t c) {
        if (election_.interned(c)) return;
        election_.intern_list(c);
        budgets_.resize(election_.budget_count(), 0.0);
        s_.member.resize(election_.budget_count(), 0);
        s_.recovered.resize(election_.budget_count());
    }

    bool defers(std::uint32_t c) const {
        return kDefers && s_.defer_sorts && election_.candidates[c].unit_utilities;
    }

    // Charges the winner's supporters (those that `include`) in list order.
    template <class Include>
    void charge(std::uint32_t winner, double price, std::vector<double>& budgets, Include include) const {
        for (const Entry& entry : range_of(winner)) {
            if (!include(entry.voter)) continue;
            double& budget = budgets[entry.voter];
            budget = Model::charge(budget, price * Model::weight(entry));
        }
    }

    // One pass; false when it funds nothing and the run ends.
    bool run_pass(std::uint32_t pass, IdList& outcome) {
        s_.cancellation.check();
        auto& ranked = s_.ranked;
        ranked.clear();
        for (const std::uint32_t c : election_.map_order)
            if (s_.running[c]) ranked.push_back({s_.figure[c], c});
        if (ranked.empty()) return false;
        std::sort(ranked.begin(), ranked.end(), [](const RunScratch::Ranked& a, const RunScratch::Ranked& b) {
            return descending_nan_last(a.figure, b.figure);
        });

        double best_score = 0.0;
        auto& best = s_.best;
        best.clear();
        for (const auto& rank : ranked) {
            const std::uint32_t c = rank.candidate;
            if (best_score > s_.figure[c]) break;
            ensure_interned(c);
            const Candidate& candidate = election_.candidates[c];
            const EntryRange list = range_of(c);

            const Examination exam = defers(c) ? examine_deferring(c) : examine_exactly(c);
            if (!exam.affordable) {
                s_.running[c] = 0;
                witness_.dropped(c, list, candidate.cost, exam.backing);
                continue;
            }
            if (exam.deferred) {
                s_.noted[c].push_back(pass);
            } else {
                s_.sorter.sort(list, [&](std::size_t i) {
                    return Model::sort_key(budgets_[list.first[i].voter], list.first[i]);
                });
                s_.sorted[c] = 1;
            }
            witness_.evaluated(c, list, candidate.cost, candidate.opening, exam.backing, budgets_);

            double score;
            if (!(exam.deferred ? evaluate_by_selection(c, score) : evaluate_sorted(c, score))) continue;
            s_.figure[c] = score;
            if (score > best_score) {
                best_score = score;
                best.assign(1, c);
            } else if (score == best_score) {
                best.push_back(c);
            }
        }
        if (best.empty()) return false;

        witness_.tied(best);
        narrow_ties<Model>(best, election_, entries_);
        if (best.size() > 1) throw std::runtime_error(Model::tie_message);
        // Every project of a best list has a finite positive cost and a total
        // that is a number, so at least one stays.
        if (best.empty()) return false;

        const std::uint32_t winner = best.front();
        witness_.funded(winner);
        outcome.push_back(*election_.candidates[winner].id);
        s_.running[winner] = 0;
        const double price = election_.candidates[winner].cost / best_score;
        charge(winner, price, budgets_, [](std::uint32_t) { return true; });
        if (kDefers) s_.funded.push_back({winner, price});
        return true;
    }

    struct Examination {
        bool affordable;
        double backing;
        bool deferred;  // its sort is noted, not carried out
    };

    // The backing in list order, against the cost.
    Examination examine_exactly(std::uint32_t c) const {
        double backing = 0.0;
        for (const Entry& entry : range_of(c)) {
            if (Model::strict_supporters && !election_.is_voter(entry)) throw_missing_key();
            backing += budgets_[entry.voter];
        }
        return {!(election_.candidates[c].cost > backing), backing, false};
    }

    // The backing in any order, when that decides the comparison with the cost.
    Examination examine_deferring(std::uint32_t c) {
        const EntryRange list = range_of(c);
        // Four running sums: any order will do here, and this one does not
        // wait on each addition. The budgets are gathered for
        // evaluate_by_selection on the way, less those of zero when the
        // price makes every one of them capped (see there).
        const Candidate& candidate = election_.candidates[c];
        const bool drop_zeros = candidate.cost / candidate.opening > 0.0;
        const std::size_t m = list.size();
        auto& gathered = s_.smallest;
        gathered.resize(m);
        double sum0 = 0.0, sum1 = 0.0, sum2 = 0.0, sum3 = 0.0;
        double lowest = 0.0;
        std::size_t i = 0;
        for (; i + 4 <= m; i += 4) {
            const double b0 = budgets_[list.first[i].voter], b1 = budgets_[list.first[i + 1].voter];
            const double b2 = budgets_[list.first[i + 2].voter], b3 = budgets_[list.first[i + 3].voter];
            gathered[i] = b0;
            gathered[i + 1] = b1;
            gathered[i + 2] = b2;
            gathered[i + 3] = b3;
            sum0 += b0;
            sum1 += b1;
            sum2 += b2;
            sum3 += b3;
            lowest = std::min(lowest, std::min(std::min(b0, b1), std::min(b2, b3)));
        }
        for (; i < m; ++i) {
            const double b = budgets_[list.first[i].voter];
            gathered[i] = b;
            sum0 += b;
            lowest = std::min(lowest, b);
        }
        const bool negative = lowest < 0.0;
        if (drop_zeros) {
            std::size_t kept = 0;
            for (std::size_t k = 0; k < m; ++k) {
                const double b = gathered[k];
                gathered[kept] = b;
                kept += b != 0.0;
            }
            gathered.resize(kept);
        }
        const double backing = (sum0 + sum1) + (sum2 + sum3);
        const double cost = candidate.cost;
        const double slack = backing * summation_margin(m);
        if (!negative && std::isfinite(backing)) {
            if (cost > backing + slack) return {false, backing, false};
            if (cost < backing - slack) return {true, backing, true};
        }
        carry_out_noted_sorts(c);
        return examine_exactly(c);
    }

    // Score of a sorted list: supporters in order pay until one can pay its share.
    // False when every supporter is capped (only rounding can cause it).
    bool evaluate_sorted(std::uint32_t c, double& score) const {
        const Candidate& candidate = election_.candidates[c];
        double measure = candidate.opening;
        double capped = 0.0;
        for (const Entry& entry : range_of(c)) {
            const double budget = budgets_[entry.voter];
            const double price = (candidate.cost - capped) / measure;
            if (price * Model::weight(entry) > budget) {
                capped += budget;
                measure -= Model::weight(entry);
                continue;
            }
            score = candidate.cost / price;
            return true;
        }
        return false;
    }

    // The same for a list of utilities 1.0 that is not sorted, whose budgets
    // (gathered in s_.smallest) are finite and not negative: supporters come
    // in ascending budget all the same. Budgets of zero come first; as the
    // price is positive, each is capped, adding 0.0 and taking 1.0 off the
    // measure, which stays an exact whole number. Then the budgets below the
    // current price are sorted by themselves and taken in order, band after
    // band (the price rises as supporters are capped, so bands are few); when
    // no budget left is below the price, the smallest one pays. Equal budgets
    // are equal values, so the sequence of values is the sorted list's.
    bool evaluate_by_selection(std::uint32_t c, double& score) {
        const Candidate& candidate = election_.candidates[c];
        auto& rest = s_.smallest;  // the list's budgets, gathered by examine_deferring
        // The price only grows as the measure falls, so if it is positive for
        // the first budget of zero it is for every one: those were left out.
        // Taking 1.0 off a whole number below 2^53 is exact, so this is the
        // measure after them one by one.
        double measure = candidate.opening - static_cast<double>(candidate.size - rest.size());
        double capped = 0.0;
        auto next = rest.begin();
        for (;;) {
            if (next == rest.end()) return false;  // every supporter capped
            const double price = (candidate.cost - capped) / measure;
            const auto band_end = std::partition(next, rest.end(), [&](double b) { return b < price; });
            if (band_end == next) {  // the smallest budget left is not below the price
                score = candidate.cost / price;
                return true;
            }
            s_.band_sorter.sort(&*next, &*next + (band_end - next));
            for (; next != band_end; ++next) {
                const double band_price = (candidate.cost - capped) / measure;
                if (!(band_price * 1.0 > *next)) {
                    score = candidate.cost / band_price;
                    return true;
                }
                capped += *next;
                measure -= 1.0;
            }
        }
    }

    // Carries out the sorts noted for a list, each with the budgets of the
    // start of its pass, recovered by charging the list's supporters again
    // pass by pass from their starting budgets. A winner's list keeps the
    // order it was charged in, as a winner is never sorted again.
    void carry_out_noted_sorts(std::uint32_t c) {
        auto& noted = s_.noted[c];
        if (noted.empty()) return;
        const EntryRange list = range_of(c);
        const std::size_t m = list.size();
        const std::uint64_t stamp = ++s_.stamp;
        for (const Entry& entry : list) {
            s_.member[entry.voter] = stamp;
            s_.recovered[entry.voter] = entry.voter < election_.voter_count ? share_ : 0.0;
        }
        const auto is_member = [&](std::uint32_t voter) { return s_.member[voter] == stamp; };
        // pass_budgets[j * m + p]: the budget, at noted pass j, of the entry at position p.
        s_.pass_budgets.resize(noted.size() * m);
        for (std::size_t j = 0, done = 0; j < noted.size(); ++j) {
            for (; done < noted[j]; ++done) charge(s_.funded[done].winner, s_.funded[done].price, s_.recovered, is_member);
            for (const Entry& entry : list) s_.pass_budgets[j * m + entry.position] = s_.recovered[entry.voter];
        }
        for (std::size_t j = 0; j < noted.size(); ++j)
            s_.sorter.sort(list, [&](std::size_t i) { return s_.pass_budgets[j * m + list.first[i].position]; });
        s_.sorted[c] = 1;
        noted.clear();
    }

    InternedElection<Supporters>& election_;
    std::vector<Entry>& entries_;
    RunScratch& s_;
    Witness& witness_;
    std::vector<double>& budgets_;
    double share_ = 0.0;
};

template <class Model, class Supporters, class Witness = Unwatched>
IdList run_engine(InternedElection<Supporters>& election, std::vector<Entry>& entries, double total_budget,
                  RunScratch& scratch, Witness&& witness = Witness{}) {
    return EngineRun<Model, Supporters, std::remove_reference_t<Witness>>(election, entries, scratch, witness)(
        total_budget);
}

}  // namespace zuvenk::detail
