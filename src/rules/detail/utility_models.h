// The utility models: everything in which equal_shares and
// equal_shares_utils differ, each difference named by what it decides; and
// Drawn, the package's model of utilities as supporters draw them.
//
// The contract of a model, checked where the engine is instantiated
// (is_utility_model_v below): the types `Utilities` (the rule's map) and
// `Supporters` (one list of it); `tie_message`, the rule's failure on a tie;
// the switches `outsider_fails`, `missing_list_fails`, `may_defer_sorts` and
// `ties_read_every_list`; and the functions `sharing_measure` (the opening
// measure of a list), `weight` (what an entry's share of a price is
// multiplied by), `sort_key` (the key of the rule's sort of a list),
// `charge` (a budget after paying a share), `narrow_ties` (break_ties on
// the best list), `score` (a project's score at a price per unit of
// utility), `charging_price` (the price per unit of utility that a winner's
// score stands for) and `first_figure` (a candidate's figure before its
// first evaluation), each with the type that Counting gives it.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "../equal_shares.h"
#include "interned_election.h"
#include "tie_filters.h"

namespace zuvenk::detail {

// equal_shares: every supporter counts once; utility values take part in no
// calculation.
struct Counting {
    using Utilities = IntUtilities;
    using Supporters = IntSupporters;
    static constexpr const char* tie_message = "Tie-breaking failed: tie between projects could not be resolved.";

    // The rule reads every budget by strict lookup: a supporter outside
    // `voters` fails the call when a pass examines its project.
    static constexpr bool outsider_fails = true;
    // The rule reads every list of a project with a positive cost by strict
    // lookup: a missing one fails set-up.
    static constexpr bool missing_list_fails = true;
    // The rule sorts the caller's own lists, who sees their order after the
    // call: every sort is carried out when the rule makes it.
    static constexpr bool may_defer_sorts = false;
    // break_ties reads only the lists of the cheapest choices.
    static constexpr bool ties_read_every_list = false;

    static double sharing_measure(const Supporters& list) { return static_cast<double>(list.size()); }
    static double weight(double /*utility*/) { return 1.0; }
    static double sort_key(double budget, double /*utility*/) { return budget; }
    static double charge(double budget, double share) { return budget > share ? budget - share : 0.0; }
    static double score(double cost, double price) { return cost / price; }
    static double charging_price(double cost, double best_score) { return cost / best_score; }
    static double first_figure(double /*cost*/, double opening) { return opening; }

    // break_ties' integer overload: the cheapest below the largest finite
    // double, then the most supporters.
    static void narrow_ties(std::vector<std::uint32_t>& best, const InternedElection<Supporters>& election) {
        const auto& candidates = election.candidates;
        keep_cheapest_below(best, [&](std::uint32_t c) { return candidates[c].cost; },
                            std::numeric_limits<double>::max());
        keep_extreme(best, [&](std::uint32_t c) { return static_cast<double>(candidates[c].size); }, true);
    }
};

// equal_shares_utils: utilities weight every price and every charge.
struct Weighted {
    using Utilities = RealUtilities;
    using Supporters = RealSupporters;
    static constexpr const char* tie_message = "Tie-breaking failed: unresolved tie between projects.";

    // A supporter outside `voters` takes part with a budget of 0.0.
    static constexpr bool outsider_fails = false;
    // A project without a list receives an empty one and is never a candidate.
    static constexpr bool missing_list_fails = false;
    // The lists are the rule's own copy: in a list of utilities 1.0, pairs
    // with equal keys carry equal values, so sorts may wait (deferred_sorts.h).
    static constexpr bool may_defer_sorts = true;
    // break_ties sums the list of every project of `projects`, whatever the choices.
    static constexpr bool ties_read_every_list = true;

    static double sharing_measure(const Supporters& list) {
        double total = 0.0;
        for (const auto& pair : list) total += pair.second;
        return total;
    }
    static double weight(double utility) { return utility; }
    static double sort_key(double budget, double utility) { return budget / utility; }
    static double charge(double budget, double share) { return budget - (budget < share ? budget : share); }
    static double score(double cost, double price) { return cost / price; }
    static double charging_price(double cost, double best_score) { return cost / best_score; }
    static double first_figure(double /*cost*/, double opening) { return opening; }

    // break_ties' real-valued overload: the cheapest, then the greatest total
    // utility, summed over each list in its current order.
    static void narrow_ties(std::vector<std::uint32_t>& best, const InternedElection<Supporters>& election) {
        if (election.tie_lookup_fails) throw_missing_key();
        const auto& candidates = election.candidates;
        keep_extreme(best, [&](std::uint32_t c) { return candidates[c].cost; }, false);
        // Only the cheapest choices' totals can matter.
        keep_extreme(
            best,
            [&](std::uint32_t c) {
                // Whole utilities sum exactly in any order: to the opening measure.
                if (candidates[c].unit_utilities || candidates[c].whole_utilities) return candidates[c].opening;
                double total = 0.0;
                const double* utility = election.utilities_of(c);
                for (const Entry& entry : election.list_of(c)) total += utility_at(utility, entry);
                return total;
            },
            true);
    }
};

// Utilities as supporters draw them (the points of a ballot, or 1 for each
// project approved), weighed per unit of money: a project's score is one
// over its price per unit of utility, so the project whose supporters pay
// least for what they draw wins. In exact arithmetic this is Weighted with
// every utility divided by its project's cost (whose score, cost over price,
// is the same number), but the utilities stay what the ballots say: whole
// points sum exactly in any order, and the shortcuts of whole and unit
// utilities apply. Everything else is Weighted's.
struct Drawn : Weighted {
    static double score(double /*cost*/, double price) { return 1.0 / price; }
    static double charging_price(double /*cost*/, double best_score) { return 1.0 / best_score; }
    // The highest score a candidate can reach: everyone paying at cost / opening.
    static double first_figure(double cost, double opening) { return opening / cost; }
};

template <class Model, class = void>
struct is_utility_model : std::false_type {};

template <class Model>
struct is_utility_model<
    Model, std::void_t<typename Model::Utilities, typename Model::Supporters, decltype(Model::tie_message),
                       decltype(Model::outsider_fails), decltype(Model::missing_list_fails),
                       decltype(Model::may_defer_sorts), decltype(Model::ties_read_every_list),
                       decltype(&Model::sharing_measure), decltype(&Model::weight), decltype(&Model::sort_key),
                       decltype(&Model::charge), decltype(&Model::narrow_ties), decltype(&Model::score),
                       decltype(&Model::charging_price), decltype(&Model::first_figure)>>
    : std::bool_constant<
          std::is_same_v<decltype(Model::tie_message), const char* const> &&
          std::is_same_v<decltype(Model::outsider_fails), const bool> &&
          std::is_same_v<decltype(Model::missing_list_fails), const bool> &&
          std::is_same_v<decltype(Model::may_defer_sorts), const bool> &&
          std::is_same_v<decltype(Model::ties_read_every_list), const bool> &&
          std::is_same_v<decltype(&Model::sharing_measure), double (*)(const typename Model::Supporters&)> &&
          std::is_same_v<decltype(&Model::weight), double (*)(double)> &&
          std::is_same_v<decltype(&Model::sort_key), double (*)(double, double)> &&
          std::is_same_v<decltype(&Model::charge), double (*)(double, double)> &&
          std::is_same_v<decltype(&Model::narrow_ties),
                         void (*)(std::vector<std::uint32_t>&, const InternedElection<typename Model::Supporters>&)> &&
          std::is_same_v<decltype(&Model::score), double (*)(double, double)> &&
          std::is_same_v<decltype(&Model::charging_price), double (*)(double, double)> &&
          std::is_same_v<decltype(&Model::first_figure), double (*)(double, double)>> {
};

template <class Model>
constexpr bool is_utility_model_v = is_utility_model<Model>::value;

static_assert(is_utility_model_v<Counting> && is_utility_model_v<Weighted> && is_utility_model_v<Drawn>);

}  // namespace zuvenk::detail
