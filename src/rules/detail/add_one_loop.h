// The add-one completion around runs of equal_shares_utils: the loop of
// raises, with the runs given (add_one_completion.h makes them on an interned
// election).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "../equal_shares.h"
#include "cancellation.h"
#include "certified_raises.h"
#include "raised_budgets.h"
#include "settlement.h"
#include "unresolved_tie.h"

namespace zuvenk::detail {

// One run: its outcome and, for a watched run, what the witness found
// (settlement.h): a step's worst decision, or whether a probe
// repeated the last step.
struct RunResult {
    IdList outcome;
    Verdict verdict = Verdict::never;
    bool repeats = false;
};

// When the completion stops although the described loop would go on.
struct RaiseLimits {
    // Raises after which a run that met input outside the settlement argument
    // ends the completion with the last outcome accepted: for such input no
    // finite number of runs proves that the outcome is final. That input is a
    // list with a utility that is zero, negative or not finite; a voter listed
    // twice in one list with two utilities; supporters outside `voters` in a
    // list of fractional utilities; a price that overflows for a list of more
    // than one supporter; and a tie decided by inexact totals. Other input
    // settles, repeats up to a budget found by galloping, or ends by itself as
    // the budget grows. The add-one completions of real city elections end
    // after a few hundred runs.
    std::size_t outside_argument = 10000;
    // Raises after which the completion ends whatever the input (tests).
    std::size_t any = SIZE_MAX;
    // Runs (of raises the completion makes one at a time) after which it
    // fails with TooManyRuns rather than going on: the package's bound, for
    // input whose completion would take longer than anyone waits. Runs whose
    // every decision changes with the budget cannot be skipped, and a budget
    // per voter far above the costs (1e15 among three voters) asks for more
    // of them than any computer makes.
    std::size_t runs = SIZE_MAX;
    // The share per voter, in raises, from which certificates are tried:
    // where money is written in a unit that small, outcomes change seldom
    // enough for them to cover more than they cost (tests lower it).
    double certified_share = 10000.0;
};

// The completion stopped at RaiseLimits::runs.
class TooManyRuns : public std::runtime_error {
public:
    explicit TooManyRuns(std::size_t runs)
        : std::runtime_error("the add-one completion would need more than " + std::to_string(runs) +
                             " runs, one for each raise of one unit of money per voter that cannot be skipped; "
                             "decide it without completion, or with money in a larger unit") {}
};

inline double total_cost(const IdList& outcome, const CostMap& cost) {
    double total = 0.0;
    for (const auto& p : outcome) total += cost.at(p);
    return total;
}

// Whether some project outside the outcome fits in what it leaves.
inline bool leaves_room(const IdList& projects, const IdList& outcome, double spent, const CostMap& cost,
                        double total_budget) {
    const std::unordered_set<std::string> funded(outcome.begin(), outcome.end());
    for (const auto& p : projects) {
        if (funded.count(p) != 0) continue;
        if (total_budget >= spent + cost.at(p)) return true;
    }
    return false;
}

// The most raises beyond `budget` (at most `most`) whose runs all repeat the
// run made at `budget`, found by galloping and then bisecting over the number
// of raises with probes (settlement.h, "Repeats up to a larger budget"). A
// probe that fails, for instance on a tie, does not repeat; a cancellation
// passes on.
template <class Run>
std::uint64_t raises_that_repeat(const RaisedBudgets& budgets, double budget, std::uint64_t most, Run& run) {
    const auto repeats = [&](std::uint64_t raises) {
        try {
            return run(budgets.after(budget, raises), Watch::probe).repeats;
        } catch (const std::exception&) {
            return false;
        }
    };
    std::uint64_t repeating = 0, failing = 0;
    for (std::uint64_t raises = 1;; raises = raises > most / 2 ? most : 2 * raises) {
        if (repeats(raises)) {
            repeating = raises;
            // Beyond `most`, or where the budget stops growing, there is nothing more to skip.
            if (raises == most || budgets.stopped(budgets.after(budget, raises))) return repeating;
        } else {
            failing = raises;
            break;
        }
    }
    while (failing - repeating > 1) {
        const std::uint64_t middle = repeating + (failing - repeating) / 2;
        (repeats(middle) ? repeating : failing) = middle;
    }
    return repeating;
}

// What a completion returns, and the run it comes from: the last run whose
// outcome it accepted (or, where it stopped on settlement, the run that
// settled; where it skipped raises, the last run that it skipped to).
struct Completion {
    IdList outcome;
    double run_budget;
    std::uint64_t raises;  // of run_budget above the base; 0 for the first run
};

// A completion without certificates (certified_raises.h): every run not
// skipped by settlement is made.
struct NoCertificate {
    template <class Accepted>
    Certificate operator()(double /*budget*/, double /*top*/, const IdList* /*outcome*/, Accepted&&) const {
        return {};
    }
    bool applies() const { return false; }
};

// How long the completion raises the budget: while the accepted outcome
// leaves room for a project outside it (the completion as the rule describes
// it), or while the next raise still fits the budget, whether or not any
// project has room (as some cities ran it: they stopped only at the first
// outcome that overspent).
enum class RaiseWhile { room_left, it_fits };

// `run(budget, watch)` runs the rule with that budget on a fresh copy of the
// utilities, watched as `watch` says (settlement.h); `certify(budget, top,
// outcome, accepted)`, where it applies, is a certificate that every run
// from budget to top (the one at budget funded `outcome`, or null where it
// was not made) funds an outcome that `accepted` finds the completion accepts
// and goes on from (certified_raises.h).
template <class Run, class Certify = NoCertificate>
Completion complete_add_one(std::size_t voter_entries, const IdList& projects, const CostMap& cost,
                            double total_budget, Run&& run, RaiseLimits limits = {},
                            RaiseWhile raise_while = RaiseWhile::room_left, Certify&& certify = Certify{}) {
    Completion current{run(total_budget, Watch::none).outcome, total_budget, 0};

    // The base budget: n times the per-voter share truncated toward zero.
    // An empty `voters`, or a share that is not finite, gives no budget to
    // raise: the outcome of the first run stands.
    const double n = static_cast<double>(voter_entries);
    const double quotient = total_budget / n;
    if (!std::isfinite(quotient)) return current;
    double run_budget = n * std::trunc(quotient);
    const RaisedBudgets raised(n);

    double spent = total_cost(current.outcome, cost);
    bool outside_argument = false;
    std::size_t runs = 0;
    // Certificates are tried where money is written in a small unit (a share
    // per voter of limits.certified_share raises or more), once the outcome
    // has stayed the same for a few runs or the last certificate held, and
    // after one that covered no raise only once more runs were made, twice as
    // many each time. Elsewhere outcomes change every few raises, and single runs cost
    // less than certificates.
    constexpr std::size_t kSameRunsBeforeCertificates = 2;
    constexpr std::uint64_t kRaisesWorthCertificates = 16;
    std::size_t same_runs = 0, certificate_wait = 0, certificate_backoff = 1;
    bool certified_last = false;
    CertifiedWidths widths;
    const auto goes_on_from = [&](const IdList& outcome, double its_cost) {
        return raise_while == RaiseWhile::it_fits || leaves_room(projects, outcome, its_cost, cost, total_budget);
    };
    const auto goes_on = [&] { return goes_on_from(current.outcome, spent); };
    const auto accepted = [&](const IdList& outcome) {
        const double its_cost = total_cost(outcome, cost);
        return total_budget >= its_cost && goes_on_from(outcome, its_cost);
    };
    // A certificate whose top run is not known leaves that run to be made
    // next, as a raise: the completion may not stop before it.
    bool owes_run = false;
    // Whether the accepted outcome lets the completion go on: tested once for
    // each outcome accepted, before its raises are skipped and the next made.
    bool going = goes_on();
    for (std::size_t raises = 0; going;) {
        const double next_budget = run_budget + n;
        // The same budget again repeats the accepted run for ever.
        if (raises > 0 && next_budget == run_budget) break;
        if (!owes_run && (raises >= limits.any || (outside_argument && raises >= limits.outside_argument))) break;
        owes_run = false;
        run_budget = next_budget;
        ++raises;
        if (++runs > limits.runs) throw TooManyRuns(limits.runs);

        RunResult next = run(run_budget, std::isfinite(run_budget) ? Watch::step : Watch::none);
        outside_argument = next.verdict == Verdict::never;
        const double next_cost = total_cost(next.outcome, cost);
        if (!(total_budget >= next_cost)) break;
        same_runs = next.outcome == current.outcome ? same_runs + 1 : 0;
        current = Completion{std::move(next.outcome), run_budget, raises};
        spent = next_cost;
        // Every later run funds the same projects in the same order.
        if (next.verdict == Verdict::settles) break;
        // Raises are skipped only where the completion goes on: where it stops,
        // it returns this run, with its budget.
        going = goes_on();
        if (!going) break;
        std::uint64_t skipped = 0;
        // A budget below zero funds nothing, and the next raise overspends or repeats.
        if (next.verdict == Verdict::until_affordable && run_budget >= 0.0) {
            skipped = raises_that_repeat(raised, run_budget, limits.any - raises, run);
        } else if (certify.applies() && certificate_wait > 0) {
            --certificate_wait;
        } else if (certify.applies() && (same_runs >= kSameRunsBeforeCertificates || certified_last) &&
                   run_budget >= limits.certified_share * n) {
            // A certificate shows that every run up to its top is accepted
            // and gone on from, and needs no run where it starts. Where every
            // one funds the outcome, the run at the top included, the
            // completion may go on from the top as from the run; otherwise
            // the run at the top of the last certificate is made next.
            // Certificates follow one another until one fails.
            bool top_known = true;
            for (double base = run_budget;;) {
                const CertifiedWidths::Covered covered =
                    widths.raises(raised, base, limits.any - raises - skipped, [&](double top) {
                        return certify(base, top, top_known ? &current.outcome : nullptr, accepted);
                    });
                if (covered.raises == 0) break;
                skipped += covered.raises;
                base = raised.after(base, covered.raises);
                top_known = top_known && covered.top_known;
            }
            if (!top_known) {
                --skipped;
                owes_run = true;
            }
            // Where outcomes change every few raises, certificates cover
            // little and cost more than the runs they spare: the completion
            // then waits before the next as after one that failed.
            certified_last = skipped >= kRaisesWorthCertificates;
            if (certified_last) {
                certificate_backoff = 1;  // the next run may go on from the certified stretch at once
            } else {
                same_runs = 0;
                certificate_wait = certificate_backoff = std::min<std::size_t>(2 * certificate_backoff, 64);
            }
        }
        if (skipped > 0) {
            run_budget = raised.after(run_budget, skipped);
            raises += skipped;
            current.run_budget = run_budget;
            current.raises = raises;
        }
    }
    return current;
}

}  // namespace zuvenk::detail
