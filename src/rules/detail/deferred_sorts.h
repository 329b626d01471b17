// Deferred sorts: lists examined and scored without sorting them.
//
// In a list whose utilities are all 1.0 (approval ballots) under real-valued
// utilities, pairs with equal keys have equal budgets and utilities, so the
// evaluation, the charges and break_ties' total read the same values whatever
// the order among them. The order shows only in the last bits of the backing,
// a sum in list order.
//
// Lists of whole utilities (points) are deferred the same way while the same
// holds where it matters. Their utilities sum exactly in any order (1 to
// 2^53 in all), so break_ties' total and the sharing measure after capped
// supporters do not depend on the order; charges are made pair by pair. The
// evaluation reads the pairs in ascending key only up to the first one that
// pays; as long as pairs with equal keys there have equal budgets and
// utilities (always, but for coincidences), the order among them changes no
// value read. Where a coincidence makes it matter, the list is sorted as the
// rule sorts it after all. Once no key left lies below the price (by a
// margin), every supporter left pays, whichever comes first, and the score
// is known without finding the least key. Such a list is therefore evaluated
// by selecting its smallest budgets, its sort is only noted, and its backing
// is summed in whatever order it has: sums of the same terms in different
// orders decide the comparison with the cost the same way beyond the
// summation margin (summation_margin.h). Only when the cost lies within that
// margin (or a budget is negative or not finite) are the noted sorts carried
// out, with the budgets of their passes recovered by charging again from the
// run's log of winners and prices, and the backing summed in the rule's order.
//
// The engine asks this unit to examine a candidate, to score it, to note its
// sort, to record each funding, and to carry out a list's noted sorts.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "../equal_shares.h"
#include "evaluation.h"
#include "interned_election.h"
#include "summation_margin.h"
#include "supporter_sort.h"

namespace zuvenk::detail {

// A candidate's affordability test: its backing, and whether its sort was
// left for later.
struct Examination {
    bool affordable;
    double backing;
    bool deferred;
};

// Buffers that the runs of one call reuse.
struct DeferredSortBuffers {
    struct Funding {
        std::uint32_t winner;
        double price;
    };
    std::vector<Funding> funded;                    // each pass's winner and charging price
    std::vector<std::vector<std::uint32_t>> noted;  // per candidate: passes of sorts not carried out yet
    // Per candidate, once its sorts were carried out: the pass they reached and
    // its supporters' budgets at that pass's start, by position, from which
    // the next carrying out charges on instead of from the run's start.
    struct Checkpoint {
        std::uint32_t pass = 0;
        std::vector<double> budgets;
    };
    std::vector<Checkpoint> checkpoints;
    // Per budget index: the stamp of the list being recovered. Stamps keep
    // growing across runs, so the table needs no clearing: a stamp of an
    // earlier run never matches.
    std::vector<std::uint64_t> member;
    std::uint64_t stamp = 0;
    std::vector<double> recovered;  // per budget index: a budget of an earlier pass
    std::vector<double> pass_budgets;
    std::vector<double> gathered;  // a list's budgets, for scoring by selection
    BucketSorter band_sorter;
    // A list of whole utilities: its supporters with a budget, for scoring by selection.
    struct Supporter {
        double key;
        double budget;
        double utility;
    };
    std::vector<Supporter> supporters;
    double zero_budget_utility = 0.0;  // the utility of its supporters with nothing left
    std::size_t first_band = 0;        // how many supporters open the buffer as the first band
};

// What scoring by selection found.
enum class Scored { score, every_supporter_capped, needs_the_sort };

// One run's deferred sorts. `Model` charges as the rule does.
template <class Model>
class DeferredSorts {
public:
    using Election = InternedElection<typename Model::Supporters>;

    DeferredSorts(Election& election, const std::vector<double>& budgets, double share, SupporterSorter& sorter,
                  std::vector<char>& sorted, DeferredSortBuffers& buffers, std::size_t most_noted)
        : election_(election),
          budgets_(budgets),
          share_(share),
          sorter_(sorter),
          sorted_(sorted),
          buffers_(buffers),
          most_noted_(most_noted) {
        buffers_.noted.resize(election.candidates.size());
        for (auto& passes : buffers_.noted) passes.clear();
        buffers_.checkpoints.resize(election.candidates.size());
        for (auto& checkpoint : buffers_.checkpoints) checkpoint = {};
        buffers_.funded.clear();
        budgets_grew();
    }

    // Whether a candidate's list may wait for its sort.
    bool applies_to(std::uint32_t c) const {
        return election_.candidates[c].unit_utilities || election_.candidates[c].whole_utilities;
    }

    // More budget indices: supporters outside `voters` met in a list interned late.
    void budgets_grew() {
        buffers_.member.resize(budgets_.size(), 0);
        buffers_.recovered.resize(budgets_.size());
    }

    // The affordability test with the backing summed in any order, when that
    // decides it; the list's budgets are gathered on the way, and made ready
    // for score() when the list is affordable.
    std::optional<Examination> examine(std::uint32_t c) {
        const EntryRange list = election_.list_of(c);
        // Four running sums: any order will do here, and this one does not
        // wait on each addition.
        const Candidate& candidate = election_.candidates[c];
        const bool drop_zeros = candidate.cost / candidate.opening > 0.0;
        const std::size_t m = list.size();
        auto& gathered = buffers_.gathered;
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
        const double backing = (sum0 + sum1) + (sum2 + sum3);
        const double slack = backing * summation_margin(m);
        if (lowest < 0.0 || !std::isfinite(backing)) return std::nullopt;
        if (candidate.cost > backing + slack) return Examination{false, backing, false};
        if (candidate.cost < backing - slack) {
            prepare_scoring(c, list, candidate.unit_utilities, drop_zeros);
            return Examination{true, backing, true};
        }
        return std::nullopt;
    }

    // A list examined in many passes has its sorts carried out every
    // `most_noted` passes (EngineOptions), so that what waits stays within
    // the input's size: at most that many passes per candidate, and that many
    // budgets per supporter of the list being carried out.
    void note_sort(std::uint32_t c, std::uint32_t pass) {
        buffers_.noted[c].push_back(pass);
        if (buffers_.noted[c].size() >= most_noted_) carry_out(c);
    }

    // The score of a list that examine() found affordable.
    Scored score(std::uint32_t c, double& score) {
        if (election_.candidates[c].unit_utilities)
            return score_unit(c, score) ? Scored::score : Scored::every_supporter_capped;
        return score_whole(c, score);
    }

    // The score of a list of utilities 1.0 whose budgets examine() gathered
    // (finite, not negative), by unit_list_price (evaluation.h). The price
    // only grows as the measure falls, so if it is positive for the first
    // budget of zero it is for every one: those were left out. Taking 1.0 off
    // a whole number below 2^53 is exact, so the measure after them is the
    // measure after them one by one. False when every supporter is capped.
    bool score_unit(std::uint32_t c, double& score) {
        const Candidate& candidate = election_.candidates[c];
        auto& rest = buffers_.gathered;
        const double measure = candidate.opening - static_cast<double>(candidate.size - rest.size());
        double price;
        if (!unit_list_price(candidate.cost, measure, rest, buffers_.band_sorter, price)) return false;
        score = Model::score(candidate.cost, price);
        return true;
    }

    // The score of a list of whole utilities whose supporters examine()
    // gathered: in ascending key, each is capped while the price times its
    // utility exceeds its budget, as the rule tests it, and the first that
    // can pay sets the score. Supporters with nothing left come first (key 0;
    // capped, as the price is positive) and take only their utility off the
    // measure, exactly. The rest are taken band by band: those whose key lies
    // below a little more than the current price, the only ones that can be
    // capped at it, sorted by key; when none is, the ones of the least key.
    // prepare_scoring() already put the first band in front. Pairs of equal
    // keys must carry equal values only where they are read: among those
    // capped, and where the one that pays has its key.
    Scored score_whole(std::uint32_t c, double& score) {
        const Candidate& candidate = election_.candidates[c];
        auto& rest = buffers_.supporters;
        double measure = candidate.opening - buffers_.zero_budget_utility;
        double capped = 0.0;
        auto next = rest.begin();
        auto band_end = next + buffers_.first_band;
        for (bool first = true; next != rest.end(); first = false) {
            const double price = (candidate.cost - capped) / measure;
            const double reach = reach_of(price);
            if (!first) band_end = std::partition(next, rest.end(), [&](const auto& s) { return s.key < reach; });
            if (band_end == next && every_key_pays(price)) {
                // Whichever supporter the rule's sort puts first pays.
                score = Model::score(candidate.cost, price);
                return Scored::score;
            }
            if (band_end == next) {
                const double least = std::min_element(next, rest.end(), by_key)->key;
                band_end = std::partition(next, rest.end(), [&](const auto& s) { return s.key == least; });
            }
            std::sort(next, band_end, by_key);
            for (; next != band_end; ++next) {
                const double band_price = (candidate.cost - capped) / measure;
                const bool pays = !(band_price * next->utility > next->budget);
                // Equal keys read here must carry equal values: the rule's
                // sort may put any of them first.
                for (auto same = next + 1; same != band_end && same->key == next->key; ++same) {
                    if (same->budget != next->budget || same->utility != next->utility) return Scored::needs_the_sort;
                    if (!pays) break;  // the next step compares it with its own neighbour
                }
                if (pays) {
                    score = Model::score(candidate.cost, band_price);
                    return Scored::score;
                }
                capped += next->budget;
                measure -= next->utility;
            }
        }
        return Scored::every_supporter_capped;
    }

    // Every funding of the run, in order, to recover earlier budgets from.
    void record_funding(std::uint32_t winner, double price) { buffers_.funded.push_back({winner, price}); }

    // Carries out the sorts noted for a list, each with the budgets of the
    // start of its pass, recovered by charging the list's supporters again
    // pass by pass from their starting budgets. A winner's list keeps the
    // order it was charged in, as a winner is never sorted again.
    void carry_out(std::uint32_t c) {
        auto& noted = buffers_.noted[c];
        if (noted.empty()) return;
        const EntryRange list = election_.list_of(c);
        const std::size_t m = list.size();
        const std::uint64_t stamp = ++buffers_.stamp;
        auto& checkpoint = buffers_.checkpoints[c];
        const bool resumed = !checkpoint.budgets.empty();
        for (const Entry& entry : list) {
            buffers_.member[entry.voter] = stamp;
            buffers_.recovered[entry.voter] = resumed                                 ? checkpoint.budgets[entry.position]
                                              : entry.voter < election_.voter_count ? share_
                                                                                    : 0.0;
        }
        const auto is_member = [&](std::uint32_t voter) { return buffers_.member[voter] == stamp; };
        // pass_budgets[j * m + p]: the budget, at noted pass j, of the entry at position p.
        buffers_.pass_budgets.resize(noted.size() * m);
        for (std::size_t j = 0, done = checkpoint.pass; j < noted.size(); ++j) {
            for (; done < noted[j]; ++done) charge_again(buffers_.funded[done], is_member);
            for (const Entry& entry : list) buffers_.pass_budgets[j * m + entry.position] = buffers_.recovered[entry.voter];
        }
        const double* utilities = election_.utilities_of(c);
        for (std::size_t j = 0; j < noted.size(); ++j)
            sorter_.sort(list, [&](std::size_t i) {
                return Model::sort_key(buffers_.pass_budgets[j * m + list.first[i].position],
                                       utility_at(utilities, list.first[i]));
            });
        sorted_[c] = 1;
        checkpoint.pass = noted.back();
        checkpoint.budgets.assign(buffers_.pass_budgets.end() - static_cast<std::ptrdiff_t>(m),
                                  buffers_.pass_budgets.end());
        noted.clear();
    }

    // Carries out every noted sort (tests: the lists end in the rule's order).
    void carry_out_all() {
        for (std::uint32_t c = 0; c < election_.candidates.size(); ++c) carry_out(c);
    }

private:
    // A lambda rather than a function, so that std::sort inlines it.
    static constexpr auto by_key = [](const DeferredSortBuffers::Supporter& a,
                                      const DeferredSortBuffers::Supporter& b) { return a.key < b.key; };

    // From the budgets that examine() gathered in list order: for a list of
    // utilities 1.0 the budgets, for one of whole utilities its supporters
    // with their keys, those of score_whole()'s first band in front; budgets
    // of zero left out when the price caps them all (with the utility of
    // their supporters kept aside).
    void prepare_scoring(std::uint32_t c, EntryRange list, bool unit_utilities, bool drop_zeros) {
        auto& gathered = buffers_.gathered;
        if (unit_utilities) {
            if (!drop_zeros) return;
            std::size_t kept = 0;
            for (std::size_t k = 0; k < gathered.size(); ++k) {
                const double b = gathered[k];
                gathered[kept] = b;
                kept += b != 0.0;
            }
            gathered.resize(kept);
            return;
        }
        const std::size_t m = gathered.size();
        // Written without branches: which supporters have nothing left, and
        // which way the others go, is not predictable.
        const double* utilities = election_.utilities_of(c);
        double zero_budget_utility = 0.0;
        std::size_t zeros = 0;
        if (drop_zeros)
            for (std::size_t k = 0; k < m; ++k) {
                const bool zero = gathered[k] == 0.0;
                zero_budget_utility += zero ? utility_at(utilities, list.first[k]) : 0.0;
                zeros += zero;
            }
        buffers_.zero_budget_utility = zero_budget_utility;
        const Candidate& candidate = election_.candidates[c];
        const double reach = reach_of(candidate.cost / (candidate.opening - zero_budget_utility));
        // The first band fills the buffer from the front, the others from the
        // back; a left-out supporter goes to a last slot, dropped at the end.
        auto& supporters = buffers_.supporters;
        const std::size_t kept = m - zeros;
        supporters.resize(kept + 1);
        std::size_t front = 0, back = kept;
        for (std::size_t k = 0; k < m; ++k) {
            const Entry& entry = list.first[k];
            const double utility = utility_at(utilities, entry);
            const double budget = gathered[k];
            const bool keep = !(drop_zeros && budget == 0.0);
            const double key = Model::sort_key(budget, utility);
            const bool in_band = keep && key < reach;
            const bool behind = keep && !in_band;
            back -= behind;
            supporters[in_band ? front : behind ? back : kept] = {key, budget, utility};
            front += in_band;
        }
        supporters.pop_back();
        buffers_.first_band = front;
    }

    // Keys below this may be capped at `price`, the rule's test allowing for rounding.
    static double reach_of(double price) { return price + price * 0x1p-40; }

    // Whether every supporter whose key is at least reach_of(price) pays at
    // `price`. For a price from 2^-960 up, fl(price * 2^-40) is exact and
    // reach_of(price) >= price (1 + 2^-40)(1 - 2^-53); a key that high is
    // normal, so budget >= utility * price (1 + 2^-40)(1 - 2^-53)/(1 + 2^-53),
    // more than fl(utility * price), as a utility is at least 1. Below that
    // price the rounding of tiny numbers is not bounded so, and the least
    // keys are looked at instead.
    static bool every_key_pays(double price) { return price >= 0x1p-960 && price <= DBL_MAX; }

    // The charges of one funding, as the rule made them, to the list's members.
    template <class IsMember>
    void charge_again(const DeferredSortBuffers::Funding& funding, IsMember is_member) {
        const double* utilities = election_.utilities_of(funding.winner);
        for (const Entry& entry : election_.list_of(funding.winner)) {
            if (!is_member(entry.voter)) continue;
            double& budget = buffers_.recovered[entry.voter];
            budget = Model::charge(budget, funding.price * Model::weight(utility_at(utilities, entry)));
        }
    }

    Election& election_;
    const std::vector<double>& budgets_;
    double share_;
    SupporterSorter& sorter_;
    std::vector<char>& sorted_;
    DeferredSortBuffers& buffers_;
    std::size_t most_noted_;
};

}  // namespace zuvenk::detail
