// The add-one completion made on one interned election: the loop of raises
// (add_one_loop.h) around runs of the engine, watched by the settlement
// witness, with certificates where money is written in a small unit. It is
// what equal_shares_add1 runs; the package's deciding (decision.h) puts the
// same completion around any rule's runs.
#pragma once

#include <functional>

#include "../equal_shares.h"
#include "add_one_loop.h"
#include "cancellation.h"
#include "interned_election.h"
#include "run_observer.h"
#include "settlement.h"
#include "unresolved_tie.h"
#include "utility_models.h"

namespace zuvenk::detail {

// The add-one completion of a rule with chosen limits, every run on one
// interned election (for Counting, Weighted and Drawn).
template <class Model>
Completion add_one_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                              typename Model::Utilities& utilities, double total_budget, RaiseLimits limits,
                              Cancellation cancellation = {}, Ties ties = Ties::fail,
                              RaiseWhile raise_while = RaiseWhile::room_left);

// A run as the completion makes it, with `also` watching it beside the
// settlement witness (none: the witness alone).
using MadeRun = std::function<RunResult(RunObserver* also)>;

// What a caller may put around the completion's runs other than its probes
// (the first run and every step): given the run's budget, how the completion
// watches it and the run itself, the run's result. It may return an outcome
// without making the run, with a verdict that skips nothing (not_yet).
using AroundRuns = std::function<RunResult(double budget, Watch watch, const MadeRun& make)>;

// The completion with every run on `election`, whose lists each run reorders
// and puts back in the order they were interned in: a run made on it
// afterwards starts as on a fresh one. `around` (none: nothing) is put
// around its runs other than probes. For Counting, Weighted and Drawn.
template <class Model>
Completion complete_on(InternedElection<typename Model::Supporters>& election, const IdList& projects,
                       const CostMap& cost, double total_budget, RaiseLimits limits, Cancellation cancellation,
                       Ties ties, RaiseWhile raise_while, const AroundRuns& around = {});

}  // namespace zuvenk::detail
