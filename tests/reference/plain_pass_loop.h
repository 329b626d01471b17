// The plain form of the rules: the reference that the engine is checked
// against. It follows the rules step by step over the caller's hash maps and
// std::sort, and it is kept straightforward on purpose, not fast.
//
// Both rules fund one project per pass: sort the candidates by figure, price
// them best first until none can do better, narrow the best ones with
// break_ties, fund the winner and charge its supporters. The utility models
// below hold the only differences between the two rules.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "detail/ordering.h"
#include "equal_shares.h"

namespace zuvenk::reference {

using detail::ascending_nan_last;
using detail::descending_nan_last;

using BudgetMap = std::unordered_map<std::string, double>;

// Every supporter counts once; utility values take part in no calculation.
struct CountingModel {
    using Utilities = IntUtilities;
    using Pair = IntSupporters::value_type;
    static constexpr const char* tie_message = "Tie-breaking failed: tie between projects could not be resolved.";

    // A supporter outside `voters` fails the call.
    static double& budget(BudgetMap& budgets, const std::string& voter) { return budgets.at(voter); }
    static IntSupporters& supporters(Utilities& utilities, const std::string& project) {
        return utilities.at(project);
    }
    static double weight(const Pair&) { return 1.0; }
    // The sharing count: the number of supporters.
    static double sharing_measure(const IntSupporters& list) { return static_cast<double>(list.size()); }
    static double sort_key(double budget, const Pair&) { return budget; }
    static double charge(double budget, double share) { return budget > share ? budget - share : 0.0; }
    static double score(double cost, double price) { return cost / price; }
    static double charging_price(double cost, double best_score) { return cost / best_score; }
    static double first_figure(double /*cost*/, double measure) { return measure; }
};

// Utilities weight every price and every charge.
struct WeightedModel {
    using Utilities = RealUtilities;
    using Pair = RealSupporters::value_type;
    static constexpr const char* tie_message = "Tie-breaking failed: unresolved tie between projects.";

    // A supporter outside `voters` takes part with a budget of 0.0.
    static double& budget(BudgetMap& budgets, const std::string& voter) { return budgets[voter]; }
    // A project without a list receives an empty one.
    static RealSupporters& supporters(Utilities& utilities, const std::string& project) {
        return utilities[project];
    }
    static double weight(const Pair& pair) { return pair.second; }
    // The open utility: the total utility of the list.
    static double sharing_measure(const RealSupporters& list) {
        double total = 0.0;
        for (const auto& pair : list) total += pair.second;
        return total;
    }
    static double sort_key(double budget, const Pair& pair) { return budget / pair.second; }
    static double charge(double budget, double share) { return budget - (budget < share ? budget : share); }
    static double score(double cost, double price) { return cost / price; }
    static double charging_price(double cost, double best_score) { return cost / best_score; }
    static double first_figure(double /*cost*/, double measure) { return measure; }
};

// Utilities as supporters draw them, weighed per unit of money: a score is
// one over the price per unit of utility, a candidate's first figure the
// score of everyone paying at cost / total utility.
struct DrawnModel : WeightedModel {
    static double score(double /*cost*/, double price) { return 1.0 / price; }
    static double charging_price(double /*cost*/, double best_score) { return 1.0 / best_score; }
    static double first_figure(double cost, double measure) { return measure / cost; }
};

template <class Model>
IdList run_passes(const IdList& voters, const IdList& projects, const CostMap& cost,
                  typename Model::Utilities& utilities, double total_budget) {
    BudgetMap budgets;
    const double share = total_budget / static_cast<double>(voters.size());
    for (const auto& v : voters) budgets[v] = share;

    // figure: the candidate map; opening: the sharing measure each evaluation starts from.
    std::unordered_map<std::string, double> figure;
    std::unordered_map<std::string, double> opening;
    for (const auto& p : projects) {
        if (!(cost.at(p) > 0.0)) continue;
        const double measure = Model::sharing_measure(Model::supporters(utilities, p));
        // An empty list, or utilities whose total is not positive: such a
        // project could only be priced at an unbounded unit price.
        if (!(measure > 0.0)) continue;
        figure[p] = Model::first_figure(cost.at(p), measure);
        opening[p] = measure;
    }

    IdList outcome;
    while (!figure.empty()) {
        IdList candidates;
        candidates.reserve(figure.size());
        for (const auto& entry : figure) candidates.push_back(entry.first);
        std::sort(candidates.begin(), candidates.end(), [&](const std::string& a, const std::string& b) {
            return descending_nan_last(figure.at(a), figure.at(b));
        });

        double best_score = 0.0;
        IdList best;
        for (const auto& c : candidates) {
            if (best_score > figure.at(c)) break;
            auto& list = utilities.at(c);
            const double c_cost = cost.at(c);
            double backing = 0.0;
            for (const auto& pair : list) backing += Model::budget(budgets, pair.first);
            if (c_cost > backing) {
                figure.erase(c);
                continue;
            }
            std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
                return ascending_nan_last(Model::sort_key(budgets.at(a.first), a),
                                          Model::sort_key(budgets.at(b.first), b));
            });

            double measure = opening.at(c);
            double capped = 0.0;
            for (const auto& pair : list) {
                const double budget = Model::budget(budgets, pair.first);
                const double price = (c_cost - capped) / measure;
                if (price * Model::weight(pair) > budget) {
                    capped += budget;
                    measure -= Model::weight(pair);
                    continue;
                }
                const double score = Model::score(c_cost, price);
                figure[c] = score;
                if (score > best_score) {
                    best_score = score;
                    best = {c};
                } else if (score == best_score) {
                    best.push_back(c);
                }
                break;
            }
        }
        if (best.empty()) break;

        const IdList narrowed = break_ties(voters, projects, cost, utilities, best);
        if (narrowed.size() > 1) throw std::runtime_error(Model::tie_message);
        // Every project of a best list has a finite positive cost and a total
        // that is a number, so break_ties keeps at least one.
        if (narrowed.empty()) break;

        const std::string& winner = narrowed.front();
        outcome.push_back(winner);
        figure.erase(winner);
        const double price = Model::charging_price(cost.at(winner), best_score);
        for (const auto& pair : utilities.at(winner)) {
            double& budget = Model::budget(budgets, pair.first);
            budget = Model::charge(budget, price * Model::weight(pair));
        }
    }
    return outcome;
}

}  // namespace zuvenk::reference
