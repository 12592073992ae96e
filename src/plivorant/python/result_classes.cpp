#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "plivorant/python/bindings.hpp"
#include "plivorant/step/flat_pattern.hpp"
#include "plivorant/step/model.hpp"
#include "plivorant/step/step_unpacker.hpp"

namespace py = pybind11;

namespace plivorant::python {

namespace {

PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyErr_Format(PyExc_TypeError, "%s: No constructor defined!", type->tp_name);
  return nullptr;
}

// pybind11 gives an object made through __new__ alone a freshly allocated, never constructed
// record on its first property read, so that read would return garbage or crash. Such objects
// are refused at birth with the message that calling the class gives: by the class's __new__,
// and by its allocation slot, which Python also finds behind pybind11_object.__new__(cls) and
// object.__new__(cls) and refuses to bypass. The slot is set last: setting __new__ resets it.
template <typename Record>
py::class_<Record> result_class(py::module_& module, const char* name) {
  py::class_<Record> cls(module, name);
  const std::string refusal =
      module.attr("__name__").cast<std::string>() + "." + name + ": No constructor defined!";
  cls.attr("__new__") = py::staticmethod(py::cpp_function(
      [refusal](const py::args&, const py::kwargs&) -> py::object { throw py::type_error(refusal); }));
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  type->tp_new = refuse_new;
  PyType_Modified(type);
  return cls;
}

}  // namespace

// Every property is def_readonly: nested records and list elements come back as views that keep
// the object they were read from alive, so a result owns its whole tree and nothing is copied.
void register_step_types(py::module_& module) {
  using namespace plivorant::step;

  py::enum_<ShapeKind>(module, "ShapeKind")
      .value("SOLID", ShapeKind::SOLID)
      .value("SHELL", ShapeKind::SHELL)
      .value("SHAPE", ShapeKind::SHAPE);

  py::enum_<BendDirection>(module, "BendDirection")
      .value("UP", BendDirection::UP)
      .value("DOWN", BendDirection::DOWN)
      .value("UNKNOWN", BendDirection::UNKNOWN);

  result_class<Point2D>(module, "NativePoint2D")
      .def_readonly("x", &Point2D::x)
      .def_readonly("y", &Point2D::y);

  result_class<MaterialInfo>(module, "NativeMaterialInfo")
      .def_readonly("name", &MaterialInfo::name)
      .def_readonly("description", &MaterialInfo::description)
      .def_readonly("density", &MaterialInfo::density)
      .def_readonly("density_name", &MaterialInfo::density_name)
      .def_readonly("density_value_type", &MaterialInfo::density_value_type);

  result_class<BendInfo>(module, "NativeBendInfo")
      .def_readonly("bend_id", &BendInfo::bend_id)
      .def_readonly("start", &BendInfo::start)
      .def_readonly("end", &BendInfo::end)
      .def_readonly("angle_degrees", &BendInfo::angle_degrees)
      .def_readonly("signed_angle_degrees", &BendInfo::signed_angle_degrees)
      .def_readonly("direction", &BendInfo::direction)
      .def_readonly("radius", &BendInfo::radius)
      .def_readonly("inside_radius", &BendInfo::inside_radius);

  result_class<StepComponent>(module, "NativeStepComponent")
      .def_readonly("component_id", &StepComponent::component_id)
      .def_readonly("source_name", &StepComponent::source_name)
      .def_readonly("component_name", &StepComponent::component_name)
      .def_readonly("assembly_path", &StepComponent::assembly_path)
      .def_readonly("owning_node_id", &StepComponent::owning_node_id)
      .def_readonly("shape_kind", &StepComponent::shape_kind)
      .def_readonly("material", &StepComponent::material);

  result_class<AssemblyNode>(module, "NativeAssemblyNode")
      .def_readonly("node_id", &AssemblyNode::node_id)
      .def_readonly("label_entry", &AssemblyNode::label_entry)
      .def_readonly("name", &AssemblyNode::name)
      .def_readonly("is_reference", &AssemblyNode::is_reference)
      .def_readonly("is_assembly", &AssemblyNode::is_assembly)
      .def_readonly("has_shape", &AssemblyNode::has_shape)
      .def_readonly("component_ids", &AssemblyNode::component_ids)
      .def_readonly("children", &AssemblyNode::children);

  result_class<StepModel>(module, "NativeStepModel")
      .def_readonly("file_name", &StepModel::file_name)
      .def_readonly("roots", &StepModel::roots)
      .def_readonly("components", &StepModel::components);

  result_class<UnpackWarning>(module, "NativeUnpackWarning")
      .def_readonly("code", &UnpackWarning::code)
      .def_readonly("message", &UnpackWarning::message);

  result_class<UnpackedComponent>(module, "NativeUnpackedComponent")
      .def_readonly("summary", &UnpackedComponent::summary)
      .def_readonly("generated_dxf_file_name", &UnpackedComponent::generated_dxf_file_name)
      .def_readonly("generated_dxf", &UnpackedComponent::generated_dxf)
      .def_readonly("thickness", &UnpackedComponent::thickness)
      .def_readonly("bends", &UnpackedComponent::bends)
      .def_readonly("material", &UnpackedComponent::material)
      .def_readonly("has_bends", &UnpackedComponent::has_bends)
      .def_readonly("warnings", &UnpackedComponent::warnings);

  result_class<UnpackResult>(module, "NativeUnpackResult")
      .def_readonly("model", &UnpackResult::model)
      .def_readonly("components", &UnpackResult::components);
}

}  // namespace plivorant::python
