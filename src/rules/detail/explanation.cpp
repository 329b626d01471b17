// Explanations: the outcome's run made again with a recorder, and for each
// funded project the run made without it (run_recorder.h).
#include "explanation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "engine.h"
#include "evaluation.h"
#include "run_recorder.h"
#include "verified_boundary.h"

namespace zuvenk::detail {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Makes a run again with a recorder and describes it.
template <class Model>
class Explainer {
public:
    using Election = InternedElection<typename Model::Supporters>;

    // `listed`: the projects with a supporter list that is not empty.
    Explainer(Election election, std::unordered_set<std::string> listed, const IdList& projects, const CostMap& cost,
              Ties ties, Cancellation cancellation)
        : projects_(projects), cost_(cost), listed_(std::move(listed)), election_(std::move(election)) {
        // Every list is read to ask what another cost would have changed.
        election_.intern_all();
        scratch_.cancellation = cancellation;
        scratch_.options.ties = ties;
        for (std::uint32_t c = 0; c < election_.candidates.size(); ++c) candidate_of_[*election_.candidates[c].id] = c;
    }

    Explanation operator()(double run_budget, std::uint64_t raises, bool boundaries = true) {
        const std::size_t n = election_.candidates.size();
        // Each project's boundary is recorded pass by pass: without them, none is.
        RunRecorder<Model> run(election_, std::vector<char>(n, boundaries ? 1 : 0));
        Explanation explanation;
        explanation.outcome = run_engine<Model>(election_, run_budget, scratch_, run);
        explanation.ties = named_ties(election_, run.ties());
        explanation.run_budget = run_budget;
        explanation.raises = raises;
        explanation.share = run_budget / static_cast<double>(election_.voter_entries);
        explanation_run_budget_ = run_budget;
        explanation.boundaries = boundaries_ = boundaries;
        describe_rounds(run, explanation);
        describe_not_funded(run, explanation);
        describe_voters(run, explanation);
        return explanation;
    }

    // The boundary, for one project, of the run at `run_budget` as its cost
    // moves: funded there, the highest cost at which that run still funds it;
    // not funded, the highest cost at which it would. Verified by runs as the
    // explanation's figures are; nothing when no cost would do, or when the
    // run fails on a tie.
    std::optional<double> run_boundary(const std::string& project, double run_budget) {
        const auto found = candidate_of_.find(project);
        if (found == candidate_of_.end()) return std::nullopt;
        const std::uint32_t c = found->second;
        std::vector<char> only(election_.candidates.size(), 0);
        only[c] = 1;
        RunRecorder<Model> run(election_, std::move(only));
        election_.restore_order(scratch_.sorted);
        IdList outcome;
        try {
            outcome = run_engine<Model>(election_, run_budget, scratch_, run);
        } catch (const UnresolvedTie&) {
            return std::nullopt;
        }
        if (std::find(outcome.begin(), outcome.end(), *election_.candidates[c].id) != outcome.end())
            return highest_cost_still_funded(run, c, run_budget);
        return cost_needed(run, c, run_budget);
    }

private:
    void describe_rounds(const RunRecorder<Model>& run, Explanation& explanation) {
        for (const auto& round : run.rounds()) {
            const Candidate& candidate = election_.candidates[round.candidate];
            explanation.rounds.push_back({*candidate.id, candidate.cost, round.score, round.price, round.supporters,
                                          round.paid_in_full, round.capped, round.paid});
            explanation.funded_margin.emplace_back(
                *candidate.id,
                boundaries_ ? highest_cost_still_funded(run, round.candidate, explanation.run_budget) : kNaN);
        }
    }

    // For a project that the run funds, the highest cost at which it still
    // would, verified; where runs confirm no higher cost, the project's own
    // cost is one they fund.
    double highest_cost_still_funded(const RunRecorder<Model>& run, std::uint32_t c, double run_budget) {
        const double figure = highest_cost_funded(run, c, run_budget);
        const double own_cost = election_.candidates[c].cost;
        return verified_highest_cost(funded_at(c, run_budget), figure, own_cost).value_or(own_cost);
    }

    // For a project that the run does not fund, the highest cost at which it
    // would, verified; nothing when no cost would do.
    std::optional<double> cost_needed(const RunRecorder<Model>& run, std::uint32_t c, double run_budget) {
        const double figure = run.highest_cost(c);
        if (figure == RunRecorder<Model>::kNone) return std::nullopt;
        return verified_highest_cost(funded_at(c, run_budget), figure, std::nullopt);
    }

    // Whether the explained run, made again with candidate c at `cost`,
    // funds it; a run that fails on a tie funds nothing.
    auto funded_at(std::uint32_t c, double run_budget) {
        return [this, c, run_budget](double cost) {
            Candidate& candidate = election_.candidates[c];
            const double own_cost = candidate.cost;
            candidate.cost = cost;
            election_.restore_order(scratch_.sorted);
            bool funded = false;
            try {
                const IdList outcome = run_engine<Model>(election_, run_budget, scratch_);
                funded = std::find(outcome.begin(), outcome.end(), *candidate.id) != outcome.end();
            } catch (const UnresolvedTie&) {
            } catch (...) {
                candidate.cost = own_cost;
                throw;
            }
            candidate.cost = own_cost;
            return funded;
        };
    }

    // The highest winning cost of the passes before the project won, and of
    // the run made without it from then on.
    double highest_cost_funded(const RunRecorder<Model>& run, std::uint32_t winner, double run_budget) {
        std::vector<char> only(election_.candidates.size(), 0);
        only[winner] = 1;
        RunRecorder<Model> without(election_, std::move(only));
        election_.restore_order(scratch_.sorted);
        scratch_.options.left_out = winner;
        try {
            run_engine<Model>(election_, run_budget, scratch_, without);
        } catch (const UnresolvedTie&) {
            // That run fails on a tie: the project could still have won the
            // failing pass, and no pass after it funds anything.
            without.failed_on_tie();
        }
        scratch_.options.left_out = UINT32_MAX;
        return std::max(run.highest_cost(winner), without.highest_cost(winner));
    }

    void describe_not_funded(const RunRecorder<Model>& run, Explanation& explanation) {
        const std::unordered_set<std::string> funded(explanation.outcome.begin(), explanation.outcome.end());
        std::unordered_set<std::string> seen;
        for (const auto& p : projects_) {
            if (funded.count(p) != 0 || !seen.insert(p).second) continue;
            explanation.not_funded.push_back(not_funded(run, p));
        }
    }

    Explanation::NotFunded not_funded(const RunRecorder<Model>& run, const std::string& p) {
        const double cost = cost_.at(p);
        if (!(cost > 0.0)) return {p, "cost_not_positive", 0, kNaN, kNaN};
        const auto found = candidate_of_.find(p);
        if (found == candidate_of_.end())
            return {p, listed_.count(p) == 0 ? "no_supporters" : "utility_not_positive", 0, kNaN, kNaN};
        const std::uint32_t c = found->second;
        const EntryRange list = election_.list_of(c);
        const double shortfall = cost - backing_in_list_order(list, run.final_budgets());
        const double needed = boundaries_ ? cost_needed(run, c, explanation_run_budget_).value_or(kNaN) : kNaN;
        const bool has_voter =
            std::any_of(list.begin(), list.end(), [&](const Entry& e) { return election_.is_voter(e); });
        const std::uint32_t round = run.dropped_in_round(c);
        const char* reason = !has_voter ? "no_supporter_among_voters" : round != 0 ? "dropped" : "never_priced";
        return {p, reason, round, shortfall, needed};
    }

    void describe_voters(const RunRecorder<Model>& run, Explanation& explanation) {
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
    const std::unordered_set<std::string> listed_;
    Election election_;
    RunScratch scratch_;
    std::unordered_map<std::string, std::uint32_t> candidate_of_;
    double explanation_run_budget_ = 0.0;
    bool boundaries_ = true;
};

// The projects of `utilities` whose list is not empty.
template <class Utilities>
std::unordered_set<std::string> listed_in(const Utilities& utilities) {
    std::unordered_set<std::string> listed;
    for (const auto& [project, list] : utilities)
        if (!list.empty()) listed.insert(project);
    return listed;
}

// The projects that some ballot supports (an entry of utility 0 is no support).
std::unordered_set<std::string> listed_in(const BallotArrays& ballots, const IdList& projects) {
    std::vector<char> supported(projects.size(), 0);
    const std::size_t entries = ballots.voters == 0 ? 0 : static_cast<std::size_t>(ballots.offsets[ballots.voters]);
    for (std::size_t k = 0; k < entries; ++k)
        if (ballots.utilities == nullptr || ballots.utilities[k] != 0.0) supported[ballots.chosen[k]] = 1;
    std::unordered_set<std::string> listed;
    for (std::size_t p = 0; p < projects.size(); ++p)
        if (supported[p]) listed.insert(projects[p]);
    return listed;
}

// The run the procedure chooses, found on `election` and then explained on
// it: the completion leaves its lists as interned, so one copy serves both.
template <class Model>
Explanation explained(const Procedure& procedure, InternedElection<typename Model::Supporters> election,
                      std::unordered_set<std::string> listed, const IdList& projects, const CostMap& cost,
                      double total_budget, Ties ties, Cancellation cancellation, bool boundaries) {
    const ChosenRun chosen =
        chosen_run_on<Model>(procedure, election, projects, cost, total_budget, ties, cancellation);
    Explainer<Model> explain(std::move(election), std::move(listed), projects, cost, ties, cancellation);
    Explanation explanation = explain(chosen.budget, chosen.raises, boundaries);
    check_same_run(chosen, explanation.outcome);
    explanation.filled = filled_projects(procedure, projects, cost, total_budget, explanation.outcome);
    return explanation;
}

}  // namespace

std::optional<double> run_boundary_of(ModelKind model, const IdList& voters, const IdList& projects,
                                      const CostMap& cost, RealUtilities utilities, double run_budget,
                                      const std::string& project, bool ties_listed, Cancellation cancellation) {
    const Ties ties = tie_handling(ties_listed);
    return with_model(model, utilities, [&](auto model_kind, auto& model_utilities) {
        using Model = decltype(model_kind);
        Explainer<Model> explain(intern_election<Model>(voters, projects, cost, model_utilities),
                                 listed_in(model_utilities), projects, cost, ties, cancellation);
        return explain.run_boundary(project, run_budget);
    });
}

std::optional<double> run_boundary_of_ballots(ModelKind model, const BallotArrays& ballots, const IdList& projects,
                                              const CostMap& cost, double run_budget, const std::string& project,
                                              bool ties_listed, Cancellation cancellation) {
    const Ties ties = tie_handling(ties_listed);
    return with_ballot_model(model, [&](auto model_kind) {
        using Model = decltype(model_kind);
        auto election = intern_ballots<typename Model::Supporters>(projects, cost, ballots);  // checks the arrays
        Explainer<Model> explain(std::move(election), listed_in(ballots, projects), projects, cost, ties,
                                 cancellation);
        return explain.run_boundary(project, run_budget);
    });
}

Explanation explanation_of(const Procedure& procedure, const IdList& voters, const IdList& projects,
                           const CostMap& cost, RealUtilities utilities, double total_budget, bool ties_listed,
                           Cancellation cancellation, bool boundaries) {
    const Ties ties = tie_handling(ties_listed);
    return with_model(procedure.model, utilities, [&](auto model, auto& model_utilities) {
        using Model = decltype(model);
        return explained<Model>(procedure, intern_election<Model>(voters, projects, cost, model_utilities),
                                listed_in(model_utilities), projects, cost, total_budget, ties, cancellation,
                                boundaries);
    });
}

Explanation explanation_of_ballots(const Procedure& procedure, const BallotArrays& ballots, const IdList& projects,
                                   const CostMap& cost, double total_budget, bool ties_listed,
                                   Cancellation cancellation, bool boundaries) {
    const Ties ties = tie_handling(ties_listed);
    return with_ballot_model(procedure.model, [&](auto model) {
        using Model = decltype(model);
        auto election = intern_ballots<typename Model::Supporters>(projects, cost, ballots);  // checks the arrays
        return explained<Model>(procedure, std::move(election), listed_in(ballots, projects), projects, cost,
                                total_budget, ties, cancellation, boundaries);
    });
}

}  // namespace zuvenk::detail
