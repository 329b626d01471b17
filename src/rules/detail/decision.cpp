// Deciding: the add-one completion, the run a rule chooses, and that run made
// with its ties recorded.
#include "decision.h"

#include <algorithm>
#include <stdexcept>

#include "engine.h"
#include "settlement_witness.h"

namespace zuvenk::detail {

Completion add_one_completion(const IdList& voters, const IdList& projects, const CostMap& cost,
                              RealUtilities& utilities, double total_budget, RaiseLimits limits,
                              Cancellation cancellation, Ties ties) {
    auto election = intern_election<Weighted>(voters, projects, cost, utilities);
    // Every run reads the lists: intern them all once.
    election.intern_all();
    // Runs reorder the election's lists; each starts from them as given.
    const std::vector<Entry> initial = election.entries;
    RunScratch scratch;
    scratch.cancellation = cancellation;
    scratch.options.ties = ties;
    SettlementWitness witness(election);
    // A run puts back the lists it reordered.
    auto restore_reordered = [&] {
        for (std::uint32_t c = 0; c < scratch.sorted.size(); ++c) {
            if (!scratch.sorted[c]) continue;
            const Candidate& candidate = election.candidates[c];
            std::copy(initial.begin() + candidate.begin, initial.begin() + candidate.end,
                      election.entries.begin() + candidate.begin);
        }
    };
    auto run = [&](double budget, Watch watch) {
        RunResult result;
        witness.begin(watch);
        try {
            result.outcome = run_engine<Weighted>(election, budget, scratch, witness);
        } catch (...) {
            restore_reordered();  // a probe that fails is followed by more runs
            throw;
        }
        restore_reordered();
        if (watch == Watch::step) result.verdict = witness.verdict();
        if (watch == Watch::probe) result.repeats = witness.repeats();
        return result;
    };
    return complete_add_one(voters, projects, cost, total_budget, run, limits);
}

ChosenRun chosen_run(const RuleEntry& rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                     RealUtilities& utilities, double total_budget, Ties ties, Cancellation cancellation) {
    switch (rule.completion) {
        case CompletionKind::none:
            return ChosenRun{total_budget, 0, std::nullopt};
        case CompletionKind::add_one: {
            Completion completion =
                add_one_completion(voters, projects, cost, utilities, total_budget, RaiseLimits{}, cancellation, ties);
            return ChosenRun{completion.run_budget, completion.raises, std::move(completion.outcome)};
        }
    }
    throw std::logic_error("a completion without a run");
}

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

Decision decision_of(const RuleEntry& rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                     RealUtilities utilities, double total_budget, bool ties_listed, Cancellation cancellation) {
    const Ties ties = tie_handling(ties_listed);
    const ChosenRun chosen = chosen_run(rule, voters, projects, cost, utilities, total_budget, ties, cancellation);
    // Without ties to record, the completion's outcome and run are all there is to say.
    if (chosen.outcome && !ties_listed) return Decision{*chosen.outcome, chosen.budget, chosen.raises, {}};
    return with_model(rule, utilities, [&](auto model, auto& model_utilities) {
        using Model = decltype(model);
        auto election = intern_election<Model>(voters, projects, cost, model_utilities);
        RunScratch scratch;
        scratch.cancellation = cancellation;
        scratch.options.ties = ties;
        TieRecorder recorder;
        IdList outcome = run_engine<Model>(election, chosen.budget, scratch, recorder);
        check_same_run(chosen, outcome);
        return Decision{std::move(outcome), chosen.budget, chosen.raises, named_ties(election, recorder.ties())};
    });
}

}  // namespace zuvenk::detail
