#include <pybind11/pybind11.h>

#include "plivorant/core/error.hpp"
#include "plivorant/python/bindings.hpp"

namespace py = pybind11;

// pybind11's module macro gives exactly the start-up wanted: the interpreter version test, a
// create slot that hands back the module cached for this interpreter, and an exec step that
// registers nothing when that cache already holds the module.
PYBIND11_MODULE(_plivorant, module, py::multiple_interpreters::not_supported()) {
  using plivorant::core::ErrorCode;

  module.doc() = "plivorant native STEP parsing bindings";

  py::register_exception<plivorant::core::PlivorantError>(module, "PlivorantError");

  py::enum_<ErrorCode>(module, "ErrorCode")
      .value("INVALID_ARGUMENT", ErrorCode::INVALID_ARGUMENT)
      .value("IO_ERROR", ErrorCode::IO_ERROR)
      .value("STEP_READ_FAILED", ErrorCode::STEP_READ_FAILED)
      .value("UNSUPPORTED_TOPOLOGY", ErrorCode::UNSUPPORTED_TOPOLOGY)
      .value("UNFOLD_FAILED", ErrorCode::UNFOLD_FAILED);

  plivorant::python::register_step_types(module);
  plivorant::python::register_reader_bindings(module);
}
