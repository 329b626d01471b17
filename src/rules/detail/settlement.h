// Evidence that the add-one completion has settled.
//
// The completion raises the budget of `equal_shares_utils` run after run and
// would go on for ever when a project that is never funded still fits in what
// the outcome leaves. To end such a loop with the outcome it would keep for
// ever, a run can be watched for evidence that every run with a larger budget
// makes exactly the same decisions, and so funds the same projects in the same
// order with the same scores.
//
// The argument. Let a run with a finite budget B be watched, and let B' >= B.
// Both runs start from the same candidate map, and the voters' shares obey
// B'/n >= B/n. Suppose that up to some pass both runs made the same decisions:
// then the same winners were charged the same shares, each voter's charges
// came in the same order (a voter listed twice in one list carries one utility,
// so its two charges are equal), and since `b - min(b, share)` is
// non-decreasing in b under rounding, every remaining budget at B' is at least
// the one at B. The candidate list of the next pass is then the same (same map
// history, same figures), and each decision of the pass stays the same if:
//   - a dropped candidate has no supporter among `voters` (its backing is a
//     sum of zeros at every budget) or an infinite cost;
//   - an affordable candidate's backing exceeds its cost by a margin of
//     m * 2^-50 relative: a sum of m non-negative terms in any other order
//     differs from the exact sum by less than (m - 1) * 2^-53 relative, so the
//     larger budgets at B' still cover the cost whatever order the supporter
//     list has there;
//   - its utilities are finite and positive. Supporters outside `voters` then
//     have the ratio 0 and sort first; they are all capped, because every unit
//     price is at least cost / total utility and that times their utility is
//     positive; and their utilities leave the same open utility in any order,
//     because the list's utilities are integers whose sum is at most 2^53.
//     Every supporter among `voters` has a positive ratio and would pay its
//     share at the unit price that follows them; at B' its budget is no
//     smaller, so the first of them in whatever order B' sorts them pays, and
//     the score is the same double;
//   - a tie handed to break_ties is decided by one cheapest project, or the
//     cheapest ones have integer utilities whose totals are the same in any
//     order (break_ties sums the working copy in its current order, which
//     depends on the budgets).
// So a watched run that met every condition funds, at every larger budget, the
// same projects in the same order. When its outcome is accepted, the completion
// accepts that outcome again after every later run and can stop with it.
//
// Repeats up to a larger budget. When the only decisions of an accepted run
// that may change are drops of candidates that some voter supports (their
// backing grows with the budget), the runs at larger budgets repeat it until
// one of those candidates becomes affordable, which may take more raises than
// any computer can make (a project costing 1e12 among a few voters). Let the
// runs at B and at B'' > B make the same decisions, and let each drop at B''
// hold by the summation margin: cost > backing * (1 + m * 2^-50). Then every
// run at B' between them makes the same decisions too. By induction over the
// passes as above, every remaining budget at B' lies between those at B and
// at B''; the candidate list is the same, each decision that settled at B
// stays, and each drop stays: the exact backing at B' is at most the one at
// B'', which the sum computed at B'' in any order bounds within its margin,
// and the sum at B' in its own order exceeds its exact value by less than
// that margin again. So all runs from B to B'' fund what the run at B funds,
// the completion accepts each, and nothing else fits afterwards either: the
// completion may go on from B'' as if it had made every run in between. The
// largest such B'' is found by galloping and bisection over the number of
// raises, each step a real run; the raise after it is made as usual.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "summation_margin.h"

namespace zuvenk::detail {

// Order-free facts about one supporter list, fixed for a whole completion.
struct ListTraits {
    bool regular = false;        // every utility finite and > 0; a voter listed twice carries one utility
    bool integer_exact = false;  // utilities are integers summing to at most 2^53: every sum is exact
};

template <class Pairs, class VoterOf, class UtilityOf>
ListTraits list_traits(const Pairs& pairs, VoterOf voter_of, UtilityOf utility_of) {
    using Voter = std::decay_t<decltype(voter_of(*std::begin(pairs)))>;
    ListTraits traits{true, true};
    std::unordered_map<Voter, double> seen;
    double sum = 0.0;
    for (const auto& pair : pairs) {
        const double u = utility_of(pair);
        if (!(std::isfinite(u) && u > 0.0)) return ListTraits{};
        const auto [it, inserted] = seen.emplace(voter_of(pair), u);
        if (!inserted && it->second != u) return ListTraits{};
        sum += u;
        if (u != std::trunc(u) || sum > 0x1p53) traits.integer_exact = false;
    }
    return traits;
}

// Whether a drop decided by `backing`, a sum of m non-negative budgets in any
// order, holds for every order and every smaller budget.
inline bool drop_holds_by_margin(double cost, double backing, std::size_t m) {
    return cost > backing + backing * summation_margin(m);
}

// Whether `backing`, a sum of m non-negative budgets in any order, covers the
// cost in every order and at every larger budget.
inline bool affordable_by_margin(double cost, double backing, std::size_t m) {
    return backing >= cost + cost * summation_margin(m);
}

// How one decision of a watched run bears on settlement, from best to worst:
// it settles; it is a drop that a larger budget may turn into an affordable
// candidate; it may settle at a larger budget (budgets grow without bound as
// the completion raises them); or the input itself stands outside the
// argument, which no budget changes. A run takes the worst of its decisions.
enum class Verdict { settles, until_affordable, not_yet, never };

inline Verdict worse(Verdict a, Verdict b) { return a < b ? b : a; }

// What a watched run is for: a step of the completion, whose decisions are
// recorded and judged, or a probe at a larger budget, whose decisions are
// compared with those of the last step.
enum class Watch { none, step, probe };

// A dropped candidate settles when none of its supporters is among `voters`,
// or when its cost is infinite: no finite backing reaches it. Otherwise its
// backing grows with the budget.
template <class Pairs, class IsVoter>
Verdict drop_verdict(const Pairs& pairs, double cost, IsVoter is_voter) {
    if (cost == std::numeric_limits<double>::infinity()) return Verdict::settles;
    for (const auto& pair : pairs)
        if (is_voter(pair)) return Verdict::until_affordable;
    return Verdict::settles;
}

// What an evaluated candidate's list decides whatever the budgets: input
// outside the argument (never), a lone supporter whose price overflows
// (settles: it is capped at every finite budget, and the evaluation ends
// with no figure), or nothing yet (the budgets decide). The conditions do
// not depend on the list's order.
template <class Pairs, class IsVoter, class UtilityOf>
std::optional<Verdict> verdict_of_the_input(const Pairs& pairs, const ListTraits& traits, double cost,
                                            double total_utility, IsVoter is_voter, UtilityOf utility_of) {
    if (!traits.regular) return Verdict::never;
    // A price that overflows (utilities far below the cost, such as a
    // subnormal one): with more supporters than one, the budgets of those
    // capped first decide the later prices.
    if (!(cost / total_utility < std::numeric_limits<double>::infinity()))
        return std::size(pairs) == 1 && is_voter(*std::begin(pairs)) ? Verdict::settles : Verdict::never;
    const double first_price = cost / total_utility;
    bool has_outsider = false, has_voter = false;
    for (const auto& pair : pairs) {
        if (is_voter(pair)) {
            has_voter = true;
            continue;
        }
        has_outsider = true;
        if (!(first_price * utility_of(pair) > 0.0)) return Verdict::never;
    }
    if ((has_outsider && !traits.integer_exact) || !has_voter) return Verdict::never;
    return std::nullopt;
}

// An evaluated candidate settles under the conditions of the argument above;
// this is the part that the budgets decide, for a list whose input decides
// nothing (verdict_of_the_input).
template <class Pairs, class IsVoter, class BudgetOf, class UtilityOf>
Verdict verdict_of_the_budgets(const Pairs& pairs, double cost, double total_utility, double backing,
                               IsVoter is_voter, BudgetOf budget_of, UtilityOf utility_of) {
    if (!affordable_by_margin(cost, backing, std::size(pairs))) return Verdict::not_yet;
    double open_utility = total_utility;
    for (const auto& pair : pairs)
        if (!is_voter(pair)) open_utility -= utility_of(pair);
    const double price = cost / open_utility;
    for (const auto& pair : pairs) {
        if (!is_voter(pair)) continue;
        const double budget = budget_of(pair);
        const double u = utility_of(pair);
        if (!(budget / u > 0.0 && price * u <= budget)) return Verdict::not_yet;
    }
    return Verdict::settles;
}

// A tie settles when break_ties decides it whatever order the lists have.
// One that does not may recur at every budget, so it counts as input outside
// the argument.
template <class Choices, class CostOf, class TraitsOf>
Verdict tie_verdict(const Choices& choices, CostOf cost_of, TraitsOf traits_of) {
    if (std::size(choices) == 1) return Verdict::settles;
    double min_cost = cost_of(*std::begin(choices));
    for (const auto& c : choices)
        if (cost_of(c) < min_cost) min_cost = cost_of(c);
    std::size_t cheapest = 0;
    bool exact = true;
    for (const auto& c : choices) {
        if (!(cost_of(c) == min_cost)) continue;
        ++cheapest;
        exact = exact && traits_of(c).integer_exact;
    }
    return cheapest == 1 || exact ? Verdict::settles : Verdict::never;
}

}  // namespace zuvenk::detail
