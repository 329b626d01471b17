// Deciding: the run a rule chooses (the add-one completion's, its steps shared
// where given), and that run made with its ties recorded.
#include "decision.h"

#include <algorithm>
#include <stdexcept>

#include "engine.h"

namespace zuvenk::detail {

namespace {

// A step made while steps are shared met input outside the settlement
// argument, where the steps taken as known might have ended the completion.
struct OutsideWithKnownRuns {};

// The completion's runs other than probes with the steps shared: a known
// run is taken as it is, and a run made is watched as `shared` asks and
// handed to it.
AroundRuns sharing(SharedSteps& shared) {
    return [&shared](double budget, Watch watch, const MadeRun& make) {
        RunResult result;
        // A known step judges nothing (not_yet): the completion skips no raise after it.
        if (const IdList* outcome = shared.known(budget)) {
            result.outcome = *outcome;
            result.verdict = Verdict::not_yet;
            return result;
        }
        result = make(shared.watcher(budget));
        shared.made(budget, result.outcome);
        if (result.verdict == Verdict::never && watch == Watch::step) throw OutsideWithKnownRuns{};
        return result;
    };
}

RaiseWhile raising_of(CompletionKind completion) {
    return completion == CompletionKind::add_one ? RaiseWhile::room_left : RaiseWhile::it_fits;
}

// The outcome of the procedure, every run on an election that `make` interns
// (twice where the completion's run is made again to record its ties).
template <class Model, class MakeElection>
Decision decision_on(const Procedure& procedure, MakeElection make, const IdList& projects, const CostMap& cost,
                     double total_budget, bool ties_listed, Cancellation cancellation,
                     SharedSteps* shared = nullptr) {
    const Ties ties = tie_handling(ties_listed);
    ChosenRun chosen{total_budget, 0, std::nullopt};
    if (procedure.completion != CompletionKind::none) {
        auto election = make();
        Completion completion =
            complete_on<Model>(election, projects, cost, total_budget, package_limits(), cancellation, ties,
                               raising_of(procedure.completion), shared != nullptr ? sharing(*shared) : AroundRuns{});
        // Without ties to record, the completion's outcome and run are all there is to say; a
        // run taken as known is made again.
        if (!ties_listed && shared == nullptr)
            return Decision{std::move(completion.outcome), completion.run_budget, completion.raises, {}};
        chosen = ChosenRun{completion.run_budget, completion.raises, std::move(completion.outcome)};
    }
    auto election = make();
    RunScratch scratch;
    scratch.cancellation = cancellation;
    scratch.options.ties = ties;
    TieRecorder recorder;
    IdList outcome = run_engine<Model>(election, chosen.budget, scratch, recorder);
    check_same_run(chosen, outcome);
    return Decision{std::move(outcome), chosen.budget, chosen.raises, named_ties(election, recorder.ties())};
}

void add_fill(const Procedure& procedure, const IdList& projects, const CostMap& cost, double total_budget,
              Decision& decision) {
    const IdList filled = filled_projects(procedure, projects, cost, total_budget, decision.outcome);
    decision.outcome.insert(decision.outcome.end(), filled.begin(), filled.end());
    decision.filled = filled.size();
}

// The procedure's decision of a ballot table, its completion's steps shared where given.
Decision ballot_decision(const Procedure& procedure, const BallotArrays& ballots, const IdList& projects,
                         const CostMap& cost, double total_budget, bool ties_listed, Cancellation cancellation,
                         SharedSteps* shared) {
    Decision decision = with_ballot_model(procedure.model, [&](auto model) {
        using Model = decltype(model);
        const auto make = [&] { return intern_ballots<typename Model::Supporters>(projects, cost, ballots); };
        return decision_on<Model>(procedure, make, projects, cost, total_budget, ties_listed, cancellation, shared);
    });
    add_fill(procedure, projects, cost, total_budget, decision);
    return decision;
}

}  // namespace

template <class Model>
ChosenRun chosen_run_on(const Procedure& procedure, InternedElection<typename Model::Supporters>& election,
                        const IdList& projects, const CostMap& cost, double total_budget, Ties ties,
                        Cancellation cancellation) {
    if (procedure.completion == CompletionKind::none) return ChosenRun{total_budget, 0, std::nullopt};
    Completion completion = complete_on<Model>(election, projects, cost, total_budget, package_limits(), cancellation,
                                               ties, raising_of(procedure.completion));
    return ChosenRun{completion.run_budget, completion.raises, std::move(completion.outcome)};
}

template ChosenRun chosen_run_on<Counting>(const Procedure&, InternedElection<Counting::Supporters>&, const IdList&,
                                           const CostMap&, double, Ties, Cancellation);
template ChosenRun chosen_run_on<Weighted>(const Procedure&, InternedElection<Weighted::Supporters>&, const IdList&,
                                           const CostMap&, double, Ties, Cancellation);
template ChosenRun chosen_run_on<Drawn>(const Procedure&, InternedElection<Drawn::Supporters>&, const IdList&,
                                        const CostMap&, double, Ties, Cancellation);

void check_same_run(const ChosenRun& chosen, const IdList& outcome) {
    if (chosen.outcome && outcome != *chosen.outcome)
        throw std::logic_error("the run made again differs from the completion's");
}

IntUtilities counted(const RealUtilities& utilities) {
    IntUtilities counting;
    for (const auto& [project, list] : utilities) {
        auto& pairs = counting[project];
        pairs.reserve(list.size());
        for (const auto& pair : list) pairs.emplace_back(pair.first, 1);
    }
    return counting;
}

IdList filled_projects(const Procedure& procedure, const IdList& projects, const CostMap& cost, double total_budget,
                       const IdList& outcome) {
    if (procedure.fill == nullptr) return {};
    return greedy_selection(projects, cost, *procedure.fill, total_budget, GreedyOptions{}, outcome);
}

Decision decision_of(const Procedure& procedure, const IdList& voters, const IdList& projects, const CostMap& cost,
                     RealUtilities utilities, double total_budget, bool ties_listed, Cancellation cancellation) {
    Decision decision = with_model(procedure.model, utilities, [&](auto model, auto& model_utilities) {
        using Model = decltype(model);
        const auto make = [&] { return intern_election<Model>(voters, projects, cost, model_utilities); };
        return decision_on<Model>(procedure, make, projects, cost, total_budget, ties_listed, cancellation);
    });
    add_fill(procedure, projects, cost, total_budget, decision);
    return decision;
}

Decision decision_of_ballots(const Procedure& procedure, const BallotArrays& ballots, const IdList& projects,
                             const CostMap& cost, double total_budget, bool ties_listed, Cancellation cancellation) {
    return ballot_decision(procedure, ballots, projects, cost, total_budget, ties_listed, cancellation, nullptr);
}

Decision decision_of_ballots(const Procedure& procedure, const BallotArrays& ballots, const IdList& projects,
                             const CostMap& cost, double total_budget, bool ties_listed, Cancellation cancellation,
                             SharedSteps& shared) {
    if (procedure.completion != CompletionKind::none) {
        try {
            return ballot_decision(procedure, ballots, projects, cost, total_budget, ties_listed, cancellation, &shared);
        } catch (const OutsideWithKnownRuns&) {
        } catch (const TooManyRuns&) {
            // Known steps skip nothing: the runs made alone may stay within the bound.
        }
    }
    return decision_of_ballots(procedure, ballots, projects, cost, total_budget, ties_listed, cancellation);
}

}  // namespace zuvenk::detail
