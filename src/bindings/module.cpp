// The Python module: the three rules, with pybind11's standard conversions.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "equal_shares.h"

PYBIND11_MODULE(zuvenkbindings, module) {
    module.def("equal_shares", &equal_shares);
    module.def("equal_shares_utils", &equal_shares_utils);
    module.def("equal_shares_add1", &equal_shares_add1);
}
