// zuvenk._engine: the rules for the zuvenk package, from the same engine as
// zuvenkbindings, computed without the interpreter lock and stoppable by
// Ctrl-C. Arguments and results convert as in zuvenkbindings.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <string>
#include <utility>

#include "detail/cancellable_rules.h"
#include "detail/decision.h"
#include "detail/explanation.h"
#include "detail/rule_table.h"
#include "detail/unresolved_tie.h"
#include "equal_shares.h"
#include "interruptible.h"

namespace py = pybind11;
using namespace pybind11::literals;
using namespace zuvenk;

namespace {

const detail::RuleEntry& rule_named(const std::string& name) {
    if (const detail::RuleEntry* rule = detail::rule_named(name)) return *rule;
    throw py::value_error("unknown rule " + name + "; the rules are " + detail::rule_names());
}

// A double that stands for "none" (NaN) becomes None.
py::object number_or_none(double x) { return std::isnan(x) ? py::none() : py::object(py::float_(x)); }

py::list ties_of(const std::vector<detail::DecidedTie>& ties) {
    py::list list;
    for (const auto& tie : ties)
        list.append(py::dict("round"_a = tie.round, "tied"_a = tie.tied, "chosen"_a = tie.chosen));
    return list;
}

py::dict as_dict(const detail::Explanation& e) {
    py::list rounds, not_funded, margins;
    for (const auto& r : e.rounds)
        rounds.append(py::dict("project"_a = r.project, "cost"_a = r.cost, "score"_a = r.score, "price"_a = r.price,
                               "supporters"_a = r.supporters, "paid_in_full"_a = r.paid_in_full,
                               "capped"_a = r.capped, "paid"_a = r.paid));
    for (const auto& p : e.not_funded)
        not_funded.append(py::dict("project"_a = p.project, "reason"_a = p.reason,
                                   "dropped_in_round"_a = p.dropped_in_round ? py::object(py::int_(p.dropped_in_round))
                                                                           : py::none(),
                                   "shortfall"_a = number_or_none(p.shortfall),
                                   "cost_needed"_a = number_or_none(p.cost_needed)));
    for (const auto& [project, highest] : e.funded_margin)
        margins.append(py::dict("project"_a = project, "highest_cost"_a = highest));
    return py::dict("outcome"_a = e.outcome, "run_budget"_a = e.run_budget, "raises"_a = e.raises,
                    "share"_a = e.share, "rounds"_a = rounds, "not_funded"_a = not_funded,
                    "funded_margin"_a = margins, "spent_shares"_a = e.spent_shares,
                    "with_funded_project"_a = e.with_funded_project, "ties"_a = ties_of(e.ties));
}

// UnresolvedTie: a RuntimeError with the rule's message that also carries
// `projects`, `round` and `run_budget`.
void register_unresolved_tie(py::module_& module) {
    // The module holds the type for as long as the interpreter runs.
    static py::handle type = py::exception<detail::UnresolvedTie>(module, "UnresolvedTie", PyExc_RuntimeError).release();
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const detail::UnresolvedTie& tie) {
            py::object error = type(tie.what());
            error.attr("projects") = tie.projects;
            error.attr("round") = tie.round;
            error.attr("run_budget") = tie.run_budget;
            PyErr_SetObject(type.ptr(), error.ptr());
        }
    });
}

}  // namespace

PYBIND11_MODULE(_engine, module) {
    module.doc() = "The equal-shares rules for the zuvenk package: interruptible, without the interpreter lock.";
    register_unresolved_tie(module);
    py::tuple rules(std::size(detail::kRules));
    for (std::size_t i = 0; i < std::size(detail::kRules); ++i) rules[i] = py::str(detail::kRules[i].name);
    module.attr("RULES") = rules;
    module.def(
        "equal_shares",
        [](const IdList& voters, const IdList& projects, const CostMap& cost, IntUtilities utilities,
           double total_budget) {
            return bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                return detail::equal_shares(voters, projects, cost, utilities, total_budget, cancellation);
            });
        },
        py::arg("voters"), py::arg("projects"), py::arg("cost"), py::arg("utilities"), py::arg("total_budget"),
        "Method of Equal Shares where every supporter counts once.");
    module.def(
        "equal_shares_utils",
        [](const IdList& voters, const IdList& projects, const CostMap& cost, RealUtilities utilities,
           double total_budget) {
            return bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                return detail::equal_shares_utils(voters, projects, cost, std::move(utilities), total_budget,
                                                  cancellation);
            });
        },
        py::arg("voters"), py::arg("projects"), py::arg("cost"), py::arg("utilities"), py::arg("total_budget"),
        "Method of Equal Shares with real-valued utilities.");
    module.def(
        "equal_shares_add1",
        [](const IdList& voters, const IdList& projects, const CostMap& cost, RealUtilities utilities,
           double total_budget) {
            return bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                return detail::equal_shares_add1(voters, projects, cost, std::move(utilities), total_budget,
                                                 cancellation);
            });
        },
        py::arg("voters"), py::arg("projects"), py::arg("cost"), py::arg("utilities"), py::arg("total_budget"),
        "equal_shares_utils completed by raising the budget one unit per voter at a time.");
    module.def(
        "explanation",
        [](const std::string& rule, const IdList& voters, const IdList& projects, const CostMap& cost,
           RealUtilities utilities, double total_budget, bool ties_listed) {
            const detail::RuleEntry& which = rule_named(rule);
            const detail::Explanation explanation = bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                return detail::explanation_of(which, voters, projects, cost, std::move(utilities), total_budget, ties_listed,
                                       cancellation);
            });
            return as_dict(explanation);
        },
        py::arg("rule"), py::arg("voters"), py::arg("projects"), py::arg("cost"), py::arg("utilities"),
        py::arg("total_budget"), py::kw_only(), py::arg("ties_listed") = false,
        "The explanation of a rule's outcome (equal_shares, equal_shares_utils or equal_shares_add1): its run, "
        "rounds, the projects not funded and why, what each would have needed, and the voters' spending. With "
        "ties_listed, a tie that the tie-breaking rule leaves standing funds the project listed first.");
    module.def(
        "decision",
        [](const std::string& rule, const IdList& voters, const IdList& projects, const CostMap& cost,
           RealUtilities utilities, double total_budget, bool ties_listed) {
            const detail::RuleEntry& which = rule_named(rule);
            const detail::Decision decision = bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                return detail::decision_of(which, voters, projects, cost, std::move(utilities), total_budget, ties_listed,
                                      cancellation);
            });
            return py::dict("outcome"_a = decision.outcome, "run_budget"_a = decision.run_budget,
                            "raises"_a = decision.raises, "ties"_a = ties_of(decision.ties));
        },
        py::arg("rule"), py::arg("voters"), py::arg("projects"), py::arg("cost"), py::arg("utilities"),
        py::arg("total_budget"), py::kw_only(), py::arg("ties_listed") = false,
        "A rule's outcome with the run it comes from ({outcome, run_budget, raises, ties}). With ties_listed, a tie "
        "that the tie-breaking rule leaves standing funds the project listed first in projects, and ties lists "
        "each such tie (round, tied, chosen); otherwise it raises UnresolvedTie.");
}
