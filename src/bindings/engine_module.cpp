// zuvenk._engine: the rules for the zuvenk package, from the same engine as
// zuvenkbindings, computed without the interpreter lock and stoppable by
// Ctrl-C. Arguments and results convert as in zuvenkbindings.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <utility>

#include "detail/cancellable_rules.h"
#include "equal_shares.h"
#include "interruptible.h"

namespace py = pybind11;
using namespace zuvenk;

PYBIND11_MODULE(_engine, module) {
    module.doc() = "The equal-shares rules for the zuvenk package: interruptible, without the interpreter lock.";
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
}
