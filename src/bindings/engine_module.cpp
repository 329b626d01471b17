// zuvenk._engine: the rules for the zuvenk package, from the same engine as
// zuvenkbindings, computed without the interpreter lock and stoppable by
// Ctrl-C. Arguments and results convert as in zuvenkbindings.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "detail/cancellable_rules.h"
#include "detail/decision.h"
#include "detail/explanation.h"
#include "detail/greedy.h"
#include "detail/rule_table.h"
#include "detail/run_memo.h"
#include "detail/unresolved_tie.h"
#include "equal_shares.h"
#include "interruptible.h"

namespace py = pybind11;
using namespace pybind11::literals;
using namespace zuvenk;

namespace {

// A rule of the table, with another completion and a greedy fill where asked.
// The procedure refers to `fill_votes`, which must outlive it.
detail::Procedure procedure_named(const std::string& rule, const std::optional<std::string>& completion,
                                  const std::optional<std::string>& model,
                                  const std::optional<detail::Votes>& fill_votes) {
    // The lookup gives a null pointer for a name that is not in the table, and the name is checked
    // before anything else. The callers run this before they hand work to the engine, so a
    // misspelled rule fails at once with a ValueError that lists the accepted names, and the
    // interpreter lock is still held when it is thrown.
    const detail::RuleEntry* entry = detail::rule_named(rule);
    if (entry == nullptr) throw py::value_error("unknown rule " + rule + "; the rules are " + detail::names_of(detail::kRules));
    // This is a local value, so the replacements below change this one call's procedure and leave
    // the rule table as it is for the next call.
    detail::Procedure procedure = detail::procedure_of(*entry);
    // None keeps the completion that the rule has in the table; a name replaces it whatever it
    // was.
    if (completion) {
        const detail::CompletionEntry* chosen = detail::completion_named(*completion);
        if (chosen == nullptr)
            throw py::value_error("unknown completion " + *completion + "; the completions are " +
                                  detail::names_of(detail::kCompletions));
        procedure.completion = chosen->kind;
    }
    // The name is looked up before the rule's own model is considered, so an unknown model is an
    // error even for a counting rule. Traced: a counting rule with model "drawn" passes the lookup
    // and stays counting, while the same rule with a misspelled model raises ValueError.
    if (model) {
        const detail::ModelEntry* chosen = detail::model_named(*model);
        if (chosen == nullptr)
            throw py::value_error("unknown utility model " + *model + "; the models are " +
                                  detail::names_of(detail::kModels));
        // A rule that counts supporters counts them whatever the utilities are.
        if (procedure.model != detail::ModelKind::counting) procedure.model = chosen->kind;
    }
    // This stores the address of the votes inside the caller's optional, not a copy. The bindings
    // pass their own by-value parameter, which lives until the binding returns, so the pointer
    // holds for the engine call made there. It must not be kept in anything that lives longer. An
    // empty optional leaves the fill as the table's procedure has it.
    if (fill_votes) procedure.fill = &*fill_votes;
    return procedure;
}

// A table of ballots from three arrays, checked to fit together. The views
// keep the arrays from resizing while the engine reads them without the lock.
struct BallotViews {
    // Each buffer_info owns an exported view of a Python object and gives it back in its
    // destructor, which needs the interpreter lock. A BallotViews must therefore be destroyed
    // where the lock is held, as it is when it is a local of a binding or a member of a
    // Python-owned object. The views can be moved but not copied.
    py::buffer_info offsets, chosen;
    std::optional<py::buffer_info> utilities;

    // The request does not ask for a writable view, so read-only arrays are accepted. Nothing
    // about shape or length is looked at here; that happens in arrays(), which has to be called
    // before any pointer is used.
    BallotViews(const py::buffer& offset_array, const py::buffer& chosen_array,
                const std::optional<py::buffer>& utility_array)
        : offsets(offset_array.request()), chosen(chosen_array.request()) {
        // Without a utility array the optional stays empty, and arrays() then leaves the utilities
        // pointer alone.
        if (utility_array) utilities = utility_array->request();
    }

    // The result borrows: its pointers lead into the arrays held by the views, with nothing
    // copied, so it must not outlive this object. A failed check throws a Python ValueError, so
    // call this with the interpreter lock held, before the engine starts.
    detail::BallotArrays arrays() const {
        // The engine gets bare pointers and steps from item to item by the item's size, so gaps
        // between items would make it read the wrong values. For example, every second item of a
        // 4-byte array has a stride of 8 against an item size of 4 and is refused. The number of
        // dimensions is tested first because strides[0] exists only if there is at least one.
        const auto one_dimensional = [](const py::buffer_info& view, std::size_t size, const char* what) {
            if (view.ndim != 1 || static_cast<std::size_t>(view.itemsize) != size ||
                (view.ndim == 1 && view.strides[0] != view.itemsize))
                throw py::value_error(std::string(what) + " must be a contiguous array of " + std::to_string(size) +
                                      "-byte items");
        };
        // The widths are checked before the pointer casts below, which are right only for items of
        // exactly these sizes.
        one_dimensional(offsets, sizeof(std::uint64_t), "offsets");
        one_dimensional(chosen, sizeof(std::uint32_t), "chosen");
        // An empty offsets array must be turned away before the subtraction below: 0 - 1 cast to
        // an unsigned size would be an enormous number of voters. A single offset of 0 with an
        // empty chosen array passes and means no voters.
        if (offsets.size < 1) throw py::value_error("offsets must hold at least 0");
        detail::BallotArrays ballots;
        // There is one offset more than there are ballots, since each ballot needs a start and an
        // end. With offsets 0, 2, 3 there are two voters: the first has entries 0 and 1 of chosen,
        // the second has entry 2.
        ballots.voters = static_cast<std::size_t>(offsets.size - 1);
        ballots.offsets = static_cast<const std::uint64_t*>(offsets.ptr);
        ballots.chosen = static_cast<const std::uint32_t*>(chosen.ptr);
        // The last offset sits at index voters, which exists because of the size check above. With
        // offsets 0, 2, 3 the chosen array must hold exactly 3 entries; 2 or 4 would be refused.
        if (ballots.offsets[0] != 0 || ballots.offsets[ballots.voters] != static_cast<std::uint64_t>(chosen.size))
            throw py::value_error("offsets must run from 0 to the length of chosen");
        if (utilities) {
            one_dimensional(*utilities, sizeof(double), "utilities");
            // Entry j of utilities belongs to entry j of chosen and both are reached through the
            // same offsets, so their lengths have to agree.
            if (utilities->size != chosen.size) throw py::value_error("utilities must be as long as chosen");
            ballots.utilities = static_cast<const double*>(utilities->ptr);
        }
        return ballots;
    }
};

// A memo on the arrays it was given, which it reads in place: the views keep
// them alive and unresized for as long as it lives.
struct MemoOnArrays {
    // The order of these two members matters. The memo is built from pointers into the views, so
    // the views must be constructed first, and since members are destroyed in reverse order, the
    // memo is gone before the arrays are released. Swapping them would break both.
    BallotViews views;
    detail::RunMemo memo;

    // The views are moved into the member first, and the memo is then built from the member,
    // because the parameter is left empty by the move. If arrays() rejects the buffers, the
    // exception leaves the constructor, the views are released and no memo comes into being.
    MemoOnArrays(BallotViews held, const detail::Procedure& procedure, const IdList& projects, const CostMap& cost,
                 double total_budget, const std::string& project, bool ties_listed, double handed)
        : views(std::move(held)),
          memo(procedure, projects, cost, views.arrays(), total_budget, project, ties_listed, handed) {}
};

// A table's names as a tuple of str.
template <class Entry, std::size_t N>
py::tuple names_tuple(const Entry (&table)[N]) {
    // The length comes from the array's type, so an entry added to a table appears in the Python
    // tuple with no change here.
    py::tuple names(N);
    for (std::size_t i = 0; i < N; ++i) names[i] = py::str(table[i].name);
    return names;
}

// A double that stands for "none" (NaN) becomes None.
py::object number_or_none(double x) { return std::isnan(x) ? py::none() : py::object(py::float_(x)); }

// This builds Python objects, as the as_dict functions below do, so it needs the interpreter lock.
// The bindings call them once call_interruptibly has returned.
py::list ties_of(const std::vector<detail::DecidedTie>& ties) {
    py::list list;
    for (const auto& tie : ties)
        list.append(py::dict("round"_a = tie.round, "tied"_a = tie.tied, "chosen"_a = tie.chosen));
    return list;
}

// The keys are what Python callers read, so renaming one changes the interface. Single decisions,
// decisions from ballots and decisions from a memo all pass through here and so have the same
// shape.
py::dict as_dict(const detail::Decision& decision) {
    return py::dict("outcome"_a = decision.outcome, "run_budget"_a = decision.run_budget, "raises"_a = decision.raises,
                    "ties"_a = ties_of(decision.ties), "filled"_a = decision.filled);
}

py::dict as_dict(const detail::Explanation& e) {
    py::list rounds, not_funded, margins;
    for (const auto& r : e.rounds)
        rounds.append(py::dict("project"_a = r.project, "cost"_a = r.cost, "score"_a = r.score, "price"_a = r.price,
                               "supporters"_a = r.supporters, "paid_in_full"_a = r.paid_in_full,
                               "capped"_a = r.capped, "paid"_a = r.paid));
    // A dropped_in_round of 0 means that there is no such round and becomes None, while 3 stays 3.
    // The two amounts mark absence with NaN instead, because 0 could be a real amount.
    for (const auto& p : e.not_funded)
        not_funded.append(py::dict("project"_a = p.project, "reason"_a = p.reason,
                                   "dropped_in_round"_a = p.dropped_in_round ? py::object(py::int_(p.dropped_in_round))
                                                                           : py::none(),
                                   "shortfall"_a = number_or_none(p.shortfall),
                                   "cost_needed"_a = number_or_none(p.cost_needed)));
    // NaN as the highest cost becomes None here too, so Python never has to test for NaN in a
    // margin.
    for (const auto& [project, highest] : e.funded_margin)
        margins.append(py::dict("project"_a = project, "highest_cost"_a = number_or_none(highest)));
    return py::dict("outcome"_a = e.outcome, "run_budget"_a = e.run_budget, "raises"_a = e.raises,
                    "share"_a = e.share, "rounds"_a = rounds, "not_funded"_a = not_funded,
                    "funded_margin"_a = margins, "spent_shares"_a = e.spent_shares,
                    "with_funded_project"_a = e.with_funded_project, "ties"_a = ties_of(e.ties),
                    "filled"_a = e.filled, "boundaries"_a = e.boundaries);
}

// UnresolvedTie: a RuntimeError with the rule's message that also carries
// `projects`, `round` and `run_budget`.
void register_unresolved_tie(py::module_& module) {
    // The module holds the type for as long as the interpreter runs.
    static py::handle type = py::exception<detail::UnresolvedTie>(module, "UnresolvedTie", PyExc_RuntimeError).release();
    // pybind11 takes a translator without captures, which is why the type above is static. Any
    // other exception is not caught here: it leaves the lambda, and pybind11 offers it to the next
    // translator. The null test is needed because rethrowing a null exception_ptr is undefined.
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const detail::UnresolvedTie& tie) {
            // The Python exception is made as an object first so that the attributes can be set on
            // it before it is raised. Raising by type and message alone would leave no place for
            // the projects, the round and the run budget.
            py::object error = type(tie.what());
            error.attr("projects") = tie.projects;
            error.attr("round") = tie.round;
            error.attr("run_budget") = tie.run_budget;
            // This sets the pending Python error and takes its own reference, so the local object
            // may go out of scope afterwards.
            PyErr_SetObject(type.ptr(), error.ptr());
        }
    });
}

// A turn's result as the package names it.
const char* turn_result_name(detail::TurnResult result) {
    // There is no default case, so that a compiler with switch warnings on can point out an
    // enumerator added without a name here.
    switch (result) {
        case detail::TurnResult::funded: return "funded";
        case detail::TurnResult::does_not_fit: return "does_not_fit";
        case detail::TurnResult::stops_the_run: return "stops_the_run";
        case detail::TurnResult::after_the_stop: return "after_the_stop";
        case detail::TurnResult::below_threshold: return "below_threshold";
        case detail::TurnResult::no_votes: return "no_votes";
        case detail::TurnResult::funded_before: return "funded_before";
    }
    // Reached only by a value outside the cases above; it also gives the function a return on
    // every path.
    return "unknown";
}

}  // namespace

// The bindings that run the equal-shares engine share one order of steps: pybind11 converts the
// arguments, names and buffers are checked under the interpreter lock, the engine runs inside
// call_interruptibly, and the result becomes Python objects after that. Work that touches Python
// objects must stay outside the callable.
PYBIND11_MODULE(_engine, module) {
    module.doc() = "The equal-shares rules for the zuvenk package: interruptible, without the interpreter lock.";
    register_unresolved_tie(module);
    // decision and explanation fail with it where a completion would need more runs than the package allows.
    py::register_exception<detail::TooManyRuns>(module, "TooManyRuns", PyExc_RuntimeError);
    // These tuples come from the same tables whose names procedure_named lists in its error
    // messages, so Python code can check or offer names without a second list to keep in step.
    module.attr("RULES") = names_tuple(detail::kRules);
    module.attr("COMPLETIONS") = names_tuple(detail::kCompletions);
    module.attr("MODELS") = names_tuple(detail::kModels);
    module.def(
        "equal_shares",
        [](const IdList& voters, const IdList& projects, const CostMap& cost, IntUtilities utilities,
           double total_budget) {
            // The arguments are C++ values converted from the Python ones, so the callable can
            // read them without the interpreter lock. It captures them by reference, so the engine
            // must be finished with them when this call ends. The cancellation has to be passed
            // on, since it is how a running rule learns that it should stop.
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
                // The move gives up this call's own converted utilities, so the callable is good
                // for one run; running it a second time would find them moved from.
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
           RealUtilities utilities, double total_budget, bool ties_listed, std::optional<std::string> completion,
           std::optional<std::string> model, std::optional<detail::Votes> fill_votes, bool boundaries) {
            // The procedure points into fill_votes, a parameter of this lambda, and both last
            // until the explanation has been computed.
            const detail::Procedure procedure = procedure_named(rule, completion, model, fill_votes);
            const detail::Explanation explanation = bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                return detail::explanation_of(procedure, voters, projects, cost, std::move(utilities), total_budget,
                                              ties_listed, cancellation, boundaries);
            });
            // The engine's result is a plain C++ value, turned into dicts only now that the
            // interpreter lock is held again.
            return as_dict(explanation);
        },
        py::arg("rule"), py::arg("voters"), py::arg("projects"), py::arg("cost"), py::arg("utilities"),
        py::arg("total_budget"), py::kw_only(), py::arg("ties_listed") = false, py::arg("completion") = py::none(),
        py::arg("model") = py::none(), py::arg("fill_votes") = py::none(), py::arg("boundaries") = true,
        "The explanation of a rule's outcome (a name of RULES): its run, rounds, the projects not funded and why, "
        "what each would have needed, the voters' spending, and the projects the greedy fill added (filled). "
        "Options as for decision; boundaries=False leaves out what each project would have needed (cost_needed "
        "and the funded projects' highest_cost are then None, and boundaries False), a few runs per project.");
    module.def(
        "run_boundary",
        [](const std::string& rule, const IdList& voters, const IdList& projects, const CostMap& cost,
           RealUtilities utilities, double run_budget, const std::string& project, bool ties_listed,
           std::optional<std::string> model) -> std::optional<double> {
            // No completion or fill is passed because only the procedure's model is used below.
            // The rule's name thus serves to pick the utility model: a counting rule stays
            // counting, and any other takes the model argument if one is given.
            const detail::Procedure procedure = procedure_named(rule, std::nullopt, model, std::nullopt);
            return bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                // An empty optional from the engine reaches Python as None, so callers must tell
                // None apart from a boundary of 0.0.
                return detail::run_boundary_of(procedure.model, voters, projects, cost, std::move(utilities),
                                               run_budget, project, ties_listed, cancellation);
            });
        },
        py::arg("rule"), py::arg("voters"), py::arg("projects"), py::arg("cost"), py::arg("utilities"),
        py::arg("run_budget"), py::arg("project"), py::kw_only(), py::arg("ties_listed") = false,
        py::arg("model") = py::none(),
        "For one project, the boundary of one run of the rule's utility model at run_budget (no completion, no "
        "fill) as the project's cost moves: funded there, the highest cost at which that run still funds it; not "
        "funded, the highest cost at which it would. Verified by runs (funded at it, not a relative 1e-9 above); "
        "None when no cost would do, the project is not a candidate, or the run fails on a tie.");
    module.def(
        "run_boundary_of_ballots",
        [](const std::string& rule, const IdList& projects, const CostMap& cost, const py::buffer& offsets,
           const py::buffer& chosen, const std::optional<py::buffer>& utilities, double run_budget,
           const std::string& project, bool ties_listed, std::optional<std::string> model) -> std::optional<double> {
            const detail::Procedure procedure = procedure_named(rule, std::nullopt, model, std::nullopt);
            // The views are a named local rather than a temporary because the pointers taken from
            // them on the next line are used throughout the run. They are released when the lambda
            // ends, with the interpreter lock held.
            const BallotViews views(offsets, chosen, utilities);
            const detail::BallotArrays ballots = views.arrays();
            return bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                return detail::run_boundary_of_ballots(procedure.model, ballots, projects, cost, run_budget, project,
                                                       ties_listed, cancellation);
            });
        },
        py::arg("rule"), py::arg("projects"), py::arg("cost"), py::arg("offsets"), py::arg("chosen"),
        py::arg("utilities"), py::arg("run_budget"), py::arg("project"), py::kw_only(),
        py::arg("ties_listed") = false, py::arg("model") = py::none(),
        "run_boundary for a table of ballots of distinct voters, given as decision_of_ballots takes it. Not for "
        "equal_shares, which counts supporters.");
    module.def(
        "decision",
        [](const std::string& rule, const IdList& voters, const IdList& projects, const CostMap& cost,
           RealUtilities utilities, double total_budget, bool ties_listed, std::optional<std::string> completion,
           std::optional<std::string> model, std::optional<detail::Votes> fill_votes) {
            // An unknown name raises here, before the utilities are moved and before the engine
            // starts.
            const detail::Procedure procedure = procedure_named(rule, completion, model, fill_votes);
            const detail::Decision decision = bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                return detail::decision_of(procedure, voters, projects, cost, std::move(utilities), total_budget,
                                           ties_listed, cancellation);
            });
            return as_dict(decision);
        },
        py::arg("rule"), py::arg("voters"), py::arg("projects"), py::arg("cost"), py::arg("utilities"),
        py::arg("total_budget"), py::kw_only(), py::arg("ties_listed") = false, py::arg("completion") = py::none(),
        py::arg("model") = py::none(), py::arg("fill_votes") = py::none(),
        "A rule's outcome with the run it comes from ({outcome, run_budget, raises, ties, filled}). With "
        "ties_listed, a tie that the tie-breaking rule leaves standing funds the project listed first in projects, "
        "and ties lists each such tie (round, tied, chosen); otherwise it raises UnresolvedTie. completion (a name "
        "of COMPLETIONS) replaces the rule's own completion, and model (a name of MODELS) the utility model of a rule "
        "with utilities (equal_shares counts supporters whatever it is given): counting, weighted (utilities "
        "weight prices and charges) or drawn (utilities as supporters draw them, weighed per unit of money); "
        "fill_votes ({project: votes}) completes the outcome "
        "with a greedy fill of what it leaves of the budget, most votes first, and filled counts the projects it "
        "added at the end of the outcome.");
    module.def(
        "decision_of_ballots",
        [](const std::string& rule, const IdList& projects, const CostMap& cost, const py::buffer& offsets,
           const py::buffer& chosen, const std::optional<py::buffer>& utilities, double total_budget, bool ties_listed,
           std::optional<std::string> completion, std::optional<std::string> model,
           std::optional<detail::Votes> fill_votes) {
            const detail::Procedure procedure = procedure_named(rule, completion, model, fill_votes);
            const BallotViews views(offsets, chosen, utilities);
            // The shape checks throw Python errors, so they are made here and not inside the
            // callable below, which works with the bare pointers alone.
            const detail::BallotArrays ballots = views.arrays();
            const detail::Decision decision = bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                return detail::decision_of_ballots(procedure, ballots, projects, cost, total_budget, ties_listed,
                                                   cancellation);
            });
            return as_dict(decision);
        },
        py::arg("rule"), py::arg("projects"), py::arg("cost"), py::arg("offsets"), py::arg("chosen"),
        py::arg("utilities"), py::arg("total_budget"), py::kw_only(), py::arg("ties_listed") = false,
        py::arg("completion") = py::none(), py::arg("model") = py::none(), py::arg("fill_votes") = py::none(),
        "decision for a table of ballots of distinct voters, without supporter lists: ballot i names the projects "
        "projects[chosen[j]] for j from offsets[i] to offsets[i + 1] (offsets: unsigned 64-bit, chosen: unsigned "
        "32-bit, utilities: doubles beside chosen, or None for 1 each; an entry of utility 0 is no support). The "
        "same outcome as decision with the supporter lists built from the table, voter i named by any distinct "
        "id. Not for equal_shares, which counts supporters.");
    module.def(
        "explanation_of_ballots",
        [](const std::string& rule, const IdList& projects, const CostMap& cost, const py::buffer& offsets,
           const py::buffer& chosen, const std::optional<py::buffer>& utilities, double total_budget, bool ties_listed,
           std::optional<std::string> completion, std::optional<std::string> model,
           std::optional<detail::Votes> fill_votes, bool boundaries) {
            const detail::Procedure procedure = procedure_named(rule, completion, model, fill_votes);
            const BallotViews views(offsets, chosen, utilities);
            const detail::BallotArrays ballots = views.arrays();
            const detail::Explanation explanation = bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                // Unlike the supporter-list version, nothing is moved: the ballots are a small set
                // of borrowed pointers, and the arrays stay with the views.
                return detail::explanation_of_ballots(procedure, ballots, projects, cost, total_budget, ties_listed,
                                                      cancellation, boundaries);
            });
            return as_dict(explanation);
        },
        py::arg("rule"), py::arg("projects"), py::arg("cost"), py::arg("offsets"), py::arg("chosen"),
        py::arg("utilities"), py::arg("total_budget"), py::kw_only(), py::arg("ties_listed") = false,
        py::arg("completion") = py::none(), py::arg("model") = py::none(), py::arg("fill_votes") = py::none(),
        py::arg("boundaries") = true,
        "explanation for a table of ballots of distinct voters, given as decision_of_ballots takes it: the same "
        "explanation as for the supporter lists built from the table (spent_shares in ballot order). Not for "
        "equal_shares, which counts supporters.");
    py::class_<MemoOnArrays>(module, "RunMemo",
                             "Decisions of one election again and again with one project changed, as "
                             "decision_of_ballots makes them, sharing the runs in which the project stays out.")
        .def(py::init([](const std::string& rule, const IdList& projects, const CostMap& cost,
                         const py::buffer& offsets, const py::buffer& chosen,
                         const std::optional<py::buffer>& utilities, double total_budget, const std::string& project,
                         bool ties_listed, std::optional<std::string> completion, std::optional<std::string> model,
                         double handed) {
                 // No fill is given at construction on purpose of lifetime: the procedure would
                 // keep a pointer to a parameter that dies when the constructor returns, while the
                 // memo lives on. Fill votes come with each decision instead.
                 const detail::Procedure procedure = procedure_named(rule, completion, model, std::nullopt);
                 // The check looks at the procedure's final model, so it catches both a rule that
                 // counts supporters and another rule given the model "counting". It comes before
                 // the buffers are requested.
                 if (procedure.model == detail::ModelKind::counting)
                     throw py::value_error("a ballot table is decided with utilities, not by counting supporters");
                 // The temporary views are moved into the new object, which then holds the arrays
                 // for as long as Python keeps the memo. The smart pointer passes ownership to
                 // pybind11.
                 return std::make_unique<MemoOnArrays>(BallotViews(offsets, chosen, utilities), procedure, projects,
                                                       cost, total_budget, project, ties_listed, handed);
             }),
             py::arg("rule"), py::arg("projects"), py::arg("cost"), py::arg("offsets"), py::arg("chosen"),
             py::arg("utilities"), py::arg("total_budget"), py::arg("project"), py::kw_only(),
             py::arg("ties_listed") = false, py::arg("completion") = py::none(), py::arg("model") = py::none(),
             py::arg("handed") = 1.0)
        .def(
            "decision",
            [](MemoOnArrays& held, std::optional<double> cost, std::uint64_t added,
               std::optional<detail::Votes> fill_votes) {
                // The memo is used in place and keeps what it learns between calls, so decisions
                // on one object build on earlier ones. The votes are passed as a pointer good for
                // this call alone, and null means no greedy fill. The added count is unsigned, so
                // pybind11 refuses a negative number with a TypeError before this body runs.
                const detail::Decision decision = bindings::call_interruptibly([&](detail::Cancellation cancellation) {
                    return held.memo.decision(cost, added, fill_votes ? &*fill_votes : nullptr, cancellation);
                });
                return as_dict(decision);
            },
            py::kw_only(), py::arg("cost") = py::none(), py::arg("added") = 0, py::arg("fill_votes") = py::none(),
            "decision_of_ballots with the project at cost (None: its own) or with added new voters who vote for it "
            "alone, each handed `handed`; the same decision, with fewer runs made.")
        .def_property_readonly(
            "applies", [](const MemoOnArrays& held) { return held.memo.applies(); },
            "Whether decisions share runs (a project of utilities 1.0 and a completion).")
        .def_property_readonly(
            "reference_runs", [](const MemoOnArrays& held) { return held.memo.reference_runs(); },
            "The runs made with the project left out so far.")
        .def_property_readonly(
            "known_steps", [](const MemoOnArrays& held) { return held.memo.known_steps(); },
            "The steps of decisions taken from shared runs so far.");
    module.def(
        "greedy",
        [](const IdList& projects, const CostMap& cost, const detail::Votes& votes, double budget, bool skip,
           double threshold) {
            // Called directly and not through call_interruptibly, so the interpreter lock is held
            // throughout and no cancellation is passed.
            return detail::greedy_selection(projects, cost, votes, budget, detail::GreedyOptions{skip, threshold});
        },
        py::arg("projects"), py::arg("cost"), py::arg("votes"), py::arg("budget"), py::kw_only(),
        py::arg("skip") = true, py::arg("threshold") = 0.0,
        "The usual method: the projects by descending votes, equal votes in their order in projects, each funded "
        "while it fits in what is left of the budget (skip=False: stopping at the first that does not, unless it "
        "costs more than the whole budget); only projects with votes, and at least threshold of them, are funded.");
    module.def(
        "greedy_turns",
        [](const IdList& projects, const CostMap& cost, const detail::Votes& votes, double budget, bool skip,
           double threshold) {
            std::vector<detail::GreedyTurn> turns;
            // The selected projects are returned as in greedy but dropped here; what counts is the
            // list of turns, which the engine fills through the last argument. The empty braces
            // take the default value of the argument before it.
            detail::greedy_selection(projects, cost, votes, budget, detail::GreedyOptions{skip, threshold}, {},
                                     &turns);
            py::list taken;
            for (const auto& turn : turns) {
                // A new dict is made for each turn. Reusing one would put the same object in the
                // list again and again, and each entry would show the last turn.
                py::dict d;
                // A turn names its project by its index in projects, so the id is looked up in the
                // same list that was passed to the selection.
                d["project"] = projects[turn.project];
                d["votes"] = turn.votes;
                d["left"] = turn.left;
                d["result"] = turn_result_name(turn.result);
                taken.append(std::move(d));
            }
            return taken;
        },
        py::arg("projects"), py::arg("cost"), py::arg("votes"), py::arg("budget"), py::kw_only(),
        py::arg("skip") = true, py::arg("threshold") = 0.0,
        "greedy's run turn by turn, in the order it takes the projects: each project with its votes, what was left "
        "of the budget when its turn came, and its result (funded, does_not_fit, stops_the_run, after_the_stop, "
        "below_threshold, no_votes).");
}
