// The add-one completion: its runs made on one interned election and watched
// for settlement, and certificates over its raises.
#include "add_one_completion.h"

#include "certified_raises.h"
#include "engine.h"
#include "settlement_witness.h"

namespace zuvenk::detail {

// Turns the raise loop's request for a run at some budget into an engine run on a shared election,
// and hands back the outcome with what the witness saw. The loop calls `run`, which goes straight
// to `made` or through `around`; `made` readies the witness, runs the engine, puts the lists back
// and reads the findings. Runs share the election, scratch and witness, so they must follow one
// another and never overlap. A caller with only maps enters through add_one_completion, which
// interns them first.
template <class Model>
Completion complete_on(InternedElection<typename Model::Supporters>& election, const IdList& projects,
                       const CostMap& cost, double total_budget, RaiseLimits limits, Cancellation cancellation,
                       Ties ties, RaiseWhile raise_while, const AroundRuns& around) {
    // Every run reads the lists: intern them all once.
    election.intern_all();
    RunScratch scratch;
    scratch.cancellation = cancellation;
    scratch.options.ties = ties;
    SettlementWitness<Model> witness(election);
    // Runs reorder the election's lists; each starts from them as given.
    auto restore_reordered = [&] { election.restore_order(scratch.sorted); };
    // The run at `budget`, watched by `observer` (the witness, alone or with another).
    auto made = [&](double budget, Watch watch, auto& observer) {
        RunResult result;
        // One witness serves successive runs, and a probe is judged against the last step, so this
        // must come before the engine starts.
        witness.begin(watch);
        try {
            result.outcome = run_engine<Model>(election, budget, scratch, observer);
        } catch (...) {
            restore_reordered();  // a probe that fails is followed by more runs
            throw;
        }
        restore_reordered();
        // Under Watch::none both fields keep their defaults, `never` and false; after a raise the
        // loop takes `never` as input outside the settlement argument.
        if (watch == Watch::step) result.verdict = witness.verdict();
        if (watch == Watch::probe) result.repeats = witness.repeats();
        return result;
    };
    auto run = [&](double budget, Watch watch) {
        // Probes bypass `around`: an outcome supplied without a run would leave `repeats` false
        // and end the galloping early.
        if (!around || watch == Watch::probe) return made(budget, watch, witness);
        return around(budget, watch, [&](RunObserver* also) {
            AlsoWatched<SettlementWitness<Model>> both(witness, also);
            return made(budget, watch, both);
        });
    };
    OutcomeCertifier<Model> certifier(election);
    // The number of voter entries is the size of one raise: with 3 entries and a budget of 10, the
    // first run is at 10, the base is 9, and the raises run at 12, 15 and so on.
    return complete_add_one(election.voter_entries, projects, cost, total_budget, run, limits, raise_while,
                            certifier);
}

// The template's body is in this source file, so a model without an instantiation here fails to
// link elsewhere.
template Completion complete_on<Counting>(InternedElection<Counting::Supporters>&, const IdList&, const CostMap&,
                                          double, RaiseLimits, Cancellation, Ties, RaiseWhile, const AroundRuns&);
template Completion complete_on<Weighted>(InternedElection<Weighted::Supporters>&, const IdList&, const CostMap&,
                                          double, RaiseLimits, Cancellation, Ties, RaiseWhile, const AroundRuns&);
template Completion complete_on<Drawn>(InternedElection<Drawn::Supporters>&, const IdList&, const CostMap&, double,
                                       RaiseLimits, Cancellation, Ties, RaiseWhile, const AroundRuns&);

// Passes no `around`, so each run is watched by the witness alone.
template <class Model>
Completion add_one_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                              typename Model::Utilities& utilities, double total_budget, RaiseLimits limits,
                              Cancellation cancellation, Ties ties, RaiseWhile raise_while) {
    auto election = intern_election<Model>(voters, projects, cost, utilities);
    return complete_on<Model>(election, projects, cost, total_budget, limits, cancellation, ties, raise_while);
}

template Completion add_one_completion<Counting>(const IdList&, const IdList&, const CostMap&, IntUtilities&, double,
                                                 RaiseLimits, Cancellation, Ties, RaiseWhile);
template Completion add_one_completion<Weighted>(const IdList&, const IdList&, const CostMap&, RealUtilities&, double,
                                                 RaiseLimits, Cancellation, Ties, RaiseWhile);
template Completion add_one_completion<Drawn>(const IdList&, const IdList&, const CostMap&, RealUtilities&, double,
                                              RaiseLimits, Cancellation, Ties, RaiseWhile);

}  // namespace zuvenk::detail
