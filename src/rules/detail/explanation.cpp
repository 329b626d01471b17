// Explanations: the outcome's run made again with an observer, and for each
// funded project the run made without it (run_explainer.h).
#include "explanation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "add_one_loop.h"
#include "engine.h"
#include "evaluation.h"
#include "run_explainer.h"

namespace zuvenk::detail {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class Model>
class RunExplanation {
public:
    using Election = InternedElection<typename Model::Supporters>;

    RunExplanation(const IdList& voters, const IdList& projects, const CostMap& cost,
                   typename Model::Utilities& utilities, Ties ties, Cancellation cancellation)
        : projects_(projects),
          cost_(cost),
          utilities_(utilities),
          election_(intern_election<Model>(voters, projects, cost, utilities)) {
        // Every list is read to ask what another cost would have changed.
        election_.intern_all();
        initial_ = election_.entries;
        scratch_.cancellation = cancellation;
        scratch_.options.ties = ties;
        for (std::uint32_t c = 0; c < election_.candidates.size(); ++c) candidate_of_[*election_.candidates[c].id] = c;
    }

    // The run alone, with the ties it decided by listing.
    Decision decision(double run_budget, std::uint64_t raises) {
        TieRecorder ties;
        IdList outcome = run_engine<Model>(election_, run_budget, scratch_, ties);
        return Decision{std::move(outcome), run_budget, raises, named(ties.ties)};
    }

    Explanation operator()(double run_budget, std::uint64_t raises) {
        const std::size_t n = election_.candidates.size();
        RunExplainer<Model> run(election_, std::vector<char>(n, 1));
        Explanation explanation;
        explanation.outcome = run_engine<Model>(election_, run_budget, scratch_, run);
        explanation.ties = named(run.ties());
        explanation.run_budget = run_budget;
        explanation.raises = raises;
        explanation.share = run_budget / static_cast<double>(election_.voter_entries);
        describe_rounds(run, explanation);
        describe_not_funded(run, explanation);
        describe_voters(run, explanation);
        return explanation;
    }

private:
    std::vector<DecidedTie> named(const std::vector<TieRecorder::Tie>& ties) const {
        std::vector<DecidedTie> decided;
        for (const auto& tie : ties) {
            DecidedTie d{tie.round, {}, *election_.candidates[tie.chosen].id};
            for (const std::uint32_t c : tie.tied) d.tied.push_back(*election_.candidates[c].id);
            decided.push_back(std::move(d));
        }
        return decided;
    }

    void describe_rounds(const RunExplainer<Model>& run, Explanation& explanation) {
        for (const auto& round : run.rounds()) {
            const Candidate& candidate = election_.candidates[round.candidate];
            explanation.rounds.push_back({*candidate.id, candidate.cost, round.score, round.price, round.supporters,
                                          round.paid_in_full, round.capped, round.paid});
            explanation.funded_margin.emplace_back(*candidate.id, highest_cost_funded(run, round.candidate,
                                                                                      explanation.run_budget));
        }
    }

    // The highest winning cost of the passes before the project won, and of
    // the run made without it from then on.
    double highest_cost_funded(const RunExplainer<Model>& run, std::uint32_t winner, double run_budget) {
        std::vector<char> only(election_.candidates.size(), 0);
        only[winner] = 1;
        RunExplainer<Model> without(election_, std::move(only));
        election_.entries = initial_;
        scratch_.options.left_out = winner;
        try {
            run_engine<Model>(election_, run_budget, scratch_, without);
        } catch (const std::exception&) {
            // That run fails (a tie): no pass after the failure funds anything.
        }
        scratch_.options.left_out = UINT32_MAX;
        return std::max(run.highest_cost(winner), without.highest_cost(winner));
    }

    void describe_not_funded(const RunExplainer<Model>& run, Explanation& explanation) {
        const std::unordered_set<std::string> funded(explanation.outcome.begin(), explanation.outcome.end());
        std::unordered_set<std::string> seen;
        for (const auto& p : projects_) {
            if (funded.count(p) != 0 || !seen.insert(p).second) continue;
            explanation.not_funded.push_back(not_funded(run, p));
        }
    }

    Explanation::NotFunded not_funded(const RunExplainer<Model>& run, const std::string& p) {
        const double cost = cost_.at(p);
        if (!(cost > 0.0)) return {p, "cost_not_positive", 0, kNaN, kNaN};
        const auto found = candidate_of_.find(p);
        if (found == candidate_of_.end()) {
            const auto list = utilities_.find(p);
            const bool no_supporters = list == utilities_.end() || list->second.empty();
            return {p, no_supporters ? "no_supporters" : "utility_not_positive", 0, kNaN, kNaN};
        }
        const std::uint32_t c = found->second;
        const EntryRange list = election_.list_of(c);
        const double shortfall = cost - backing_in_list_order(list, run.final_budgets());
        const double needed = run.highest_cost(c) == RunExplainer<Model>::kNone ? kNaN : run.highest_cost(c);
        const bool has_voter =
            std::any_of(list.begin(), list.end(), [&](const Entry& e) { return election_.is_voter(e); });
        const std::uint32_t round = run.dropped_in_round(c);
        const char* reason = !has_voter ? "no_supporter_among_voters" : round != 0 ? "dropped" : "never_priced";
        return {p, reason, round, shortfall, needed};
    }

    void describe_voters(const RunExplainer<Model>& run, Explanation& explanation) {
        const auto& budgets = run.final_budgets();
        const double share = explanation.share;
        for (std::uint32_t v = 0; v < election_.voter_count; ++v)
            explanation.spent_shares.push_back(share > 0.0 ? (share - budgets[v]) / share : 0.0);
        std::vector<char> supports_funded(election_.voter_count, 0);
        for (const auto& round : run.rounds())
            for (const Entry& entry : election_.list_of(round.candidate))
                if (election_.is_voter(entry)) supports_funded[entry.voter] = 1;
        explanation.with_funded_project =
            static_cast<std::size_t>(std::count(supports_funded.begin(), supports_funded.end(), 1));
    }

    const IdList& projects_;
    const CostMap& cost_;
    const typename Model::Utilities& utilities_;
    Election election_;
    std::vector<Entry> initial_;
    RunScratch scratch_;
    std::unordered_map<std::string, std::uint32_t> candidate_of_;
};

IntUtilities counted(const RealUtilities& utilities) {
    IntUtilities counting;
    for (const auto& [project, list] : utilities) {
        auto& pairs = counting[project];
        pairs.reserve(list.size());
        for (const auto& pair : list) pairs.emplace_back(pair.first, 1);
    }
    return counting;
}

// The run whose outcome the rule returns: for add-one, the completion's.
struct ChosenRun {
    double budget;
    std::uint64_t raises;
    IdList outcome;  // add-one: what the completion returned
};

template <class Result, class Act>
Result with_rule(ExplainedRule rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                 RealUtilities& utilities, double total_budget, bool ties_listed, Cancellation cancellation,
                 Act act) {
    // A tie that stands names its projects, unless ties are decided by listing.
    const Ties ties = ties_listed ? Ties::listed : Ties::fail_naming_projects;
    switch (rule) {
        case ExplainedRule::equal_shares: {
            IntUtilities counting = counted(utilities);
            RunExplanation<Counting> run(voters, projects, cost, counting, ties, cancellation);
            return act(run, ChosenRun{total_budget, 0, {}});
        }
        case ExplainedRule::equal_shares_utils: {
            RunExplanation<Weighted> run(voters, projects, cost, utilities, ties, cancellation);
            return act(run, ChosenRun{total_budget, 0, {}});
        }
        case ExplainedRule::equal_shares_add1: {
            RealUtilities copy = utilities;
            Completion completion =
                add_one_completion(voters, projects, cost, copy, total_budget, RaiseLimits{}, cancellation, ties);
            RunExplanation<Weighted> run(voters, projects, cost, utilities, ties, cancellation);
            return act(run, ChosenRun{completion.run_budget, completion.raises, std::move(completion.outcome)});
        }
    }
    throw std::invalid_argument("unknown rule");
}

// The completion's runs start from the lists as given, as the run made again does.
void check_same_run(ExplainedRule rule, const ChosenRun& chosen, const IdList& outcome) {
    if (rule == ExplainedRule::equal_shares_add1 && outcome != chosen.outcome)
        throw std::logic_error("the run made again differs from the completion's");
}

}  // namespace

Decision decide(ExplainedRule rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                RealUtilities utilities, double total_budget, bool ties_listed, Cancellation cancellation) {
    // Without ties to record, the completion's outcome and run are all there is to say.
    if (rule == ExplainedRule::equal_shares_add1 && !ties_listed) {
        Completion completion = add_one_completion(voters, projects, cost, utilities, total_budget, RaiseLimits{},
                                                   cancellation, Ties::fail_naming_projects);
        return Decision{std::move(completion.outcome), completion.run_budget, completion.raises, {}};
    }
    return with_rule<Decision>(rule, voters, projects, cost, utilities, total_budget, ties_listed, cancellation,
                               [&](auto& run, const ChosenRun& chosen) {
                                   Decision decision = run.decision(chosen.budget, chosen.raises);
                                   check_same_run(rule, chosen, decision.outcome);
                                   return decision;
                               });
}

Explanation explain(ExplainedRule rule, const IdList& voters, const IdList& projects, const CostMap& cost,
                    RealUtilities utilities, double total_budget, bool ties_listed, Cancellation cancellation) {
    return with_rule<Explanation>(rule, voters, projects, cost, utilities, total_budget, ties_listed, cancellation,
                                  [&](auto& run, const ChosenRun& chosen) {
                                      Explanation explanation = run(chosen.budget, chosen.raises);
                                      check_same_run(rule, chosen, explanation.outcome);
                                      return explanation;
                                  });
}

}  // namespace zuvenk::detail
