#include <filesystem>
#include <string>

#include <pybind11/pybind11.h>

#include "plivorant/python/bindings.hpp"
#include "plivorant/step/step_reader.hpp"
#include "plivorant/step/step_unpacker.hpp"

namespace py = pybind11;

namespace plivorant::python {

namespace {

// Paths arrive as byte strings (str as UTF-8, bytes as they are) and reach the file system
// unchanged; a path object is deliberately not accepted.
step::StepModel read_file(const step::StepReader& reader, const std::string& path) {
  return reader.read_file(std::filesystem::path(path));
}

step::UnpackResult unpack_file(const step::StepUnpacker& unpacker, const std::string& path) {
  return unpacker.unpack_file(std::filesystem::path(path));
}

}  // namespace

// No entry releases the interpreter lock: requests from several threads run one after another.
void register_reader_bindings(py::module_& module) {
  py::class_<step::StepReader>(module, "StepReader")
      .def(py::init<>())
      .def("read_file", &read_file, py::arg("path"))
      .def("read_bytes", &step::StepReader::read_bytes, py::arg("file_name"), py::arg("step_payload"));

  py::class_<step::StepUnpacker>(module, "StepUnpacker")
      .def(py::init<>())
      .def("unpack_file", &unpack_file, py::arg("path"))
      .def("unpack_bytes", &step::StepUnpacker::unpack_bytes, py::arg("file_name"), py::arg("step_payload"));

  module.def("parse_step", [](const std::string& path) { return read_file(step::StepReader(), path); });
  module.def("parse_step_bytes", [](const std::string& source_name, const py::bytes& payload) {
    return step::StepReader().read_bytes(source_name, std::string(payload));
  });
  module.def("unpack_step", [](const std::string& path) { return unpack_file(step::StepUnpacker(), path); });
  module.def("unpack_step_bytes", [](const std::string& source_name, const py::bytes& payload) {
    return step::StepUnpacker().unpack_bytes(source_name, std::string(payload));
  });
}

}  // namespace plivorant::python
