#pragma once

#include <pybind11/pybind11.h>

namespace plivorant::python {

// ShapeKind and BendDirection, then the read-only result classes.
void register_step_types(pybind11::module_& module);

// StepReader, StepUnpacker and the four module functions.
void register_reader_bindings(pybind11::module_& module);

}  // namespace plivorant::python
