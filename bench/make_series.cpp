// plivorant_bench_series KIND OUT.step SIZE
//
// Writes one member of a benchmark series: "plate-holes" (a 2 mm plate with SIZE round holes),
// "bend-strip" (a strip with SIZE bends alternating up and down), "assembly" (SIZE placed
// L brackets under one assembly), "mesh" (a plate with a tessellated mesh of SIZE points
// beside its B-rep, as newer exports write one), or a plate with one long list of SIZE items:
// "mesh-reference" (the mesh's points with one entity reference among them), "header-list" (the
// authors in the header) or "unused-numbers" (numbers in a record that nothing uses).
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Standard_Failure.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/step_fixtures.hpp"

namespace plivorant::bench {
namespace {

constexpr double kPitch = 10.0;
constexpr double kThickness = 2.0;

// The face is built with all holes as inner wires at once: cutting them one by one would make
// the benchmark's set-up, not the library, the slow part.
TopoDS_Shape plate_with_holes(int holes) {
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(holes))));
  const int rows = (holes + columns - 1) / columns;
  const double width = columns * kPitch;
  const double height = rows * kPitch;
  BRepBuilderAPI_MakeWire outline;
  const gp_Pnt corners[] = {{0, 0, 0}, {width, 0, 0}, {width, height, 0}, {0, height, 0}};
  for (int k = 0; k < 4; ++k) {
    outline.Add(BRepBuilderAPI_MakeEdge(corners[k], corners[(k + 1) % 4]).Edge());
  }
  BRepBuilderAPI_MakeFace face(gp_Pln(gp::XOY()), outline.Wire());
  for (int hole = 0; hole < holes; ++hole) {
    const gp_Pnt centre((hole % columns + 0.5) * kPitch, (hole / columns + 0.5) * kPitch, 0);
    // Inner wires run clockwise seen from the face's normal.
    const gp_Circ circle(gp_Ax2(centre, -gp::DZ()), 2.0);
    face.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire());
  }
  return BRepPrimAPI_MakePrism(face.Face(), gp_Vec(0, 0, kThickness)).Shape();
}

TopoDS_Shape strip_with_bends(int bends) {
  fixtures::SheetProfile profile;
  profile.thickness = kThickness;
  profile.flanges.assign(bends + 1, 20.0);
  for (int bend = 0; bend < bends; ++bend) {
    profile.bends.push_back({bend % 2 == 0 ? 90.0 : -90.0, 3.0});
  }
  return fixtures::make_bent_profile(profile);
}

fixtures::StepAssembly assembly_of(int parts) {
  fixtures::StepAssembly assembly;
  assembly.definitions.push_back(
      {"bracket", fixtures::make_bent_profile(fixtures::l_bracket_profile()), {}, std::nullopt});
  fixtures::StepDefinition root{"bench assembly", {}, {}, std::nullopt};
  for (int part = 0; part < parts; ++part) {
    root.components.push_back(
        {0, "bracket " + std::to_string(part + 1), fixtures::instance_placement(part + 1)});
  }
  assembly.definitions.push_back(std::move(root));
  return assembly;
}

// One list of SIZE points and two lists of SIZE indices, each a single long list of one record.
void add_records(const std::filesystem::path& path, const std::string& records) {
  const std::string text = fixtures::read_binary_file(path);
  const std::size_t data_end = text.rfind("ENDSEC;");
  fixtures::write_text_file(path, text.substr(0, data_end) + records + text.substr(data_end));
}

std::string list_of(int count, const std::string& item) {
  std::string list = "(";
  for (int k = 0; k < count; ++k) {
    list += (k == 0 ? "" : ",") + item;
  }
  return list + ")";
}

void add_long_list(const std::filesystem::path& path, const std::string& kind, int items) {
  if (kind == "mesh-reference") {
    const std::string points = list_of(items - 1, "(0.,1.,2.)");
    add_records(path, "#900001=COORDINATES_LIST(''," + std::to_string(items) + ",(#900001," +
                          points.substr(1) + ");\n");
  } else if (kind == "unused-numbers") {
    add_records(path, "#900001=DIRECTION(''," + list_of(items, "1.") + ");\n");
  } else {
    const std::string text = fixtures::read_binary_file(path);
    const std::size_t name = text.find("FILE_NAME(");
    const std::size_t authors = text.find(",(", name) + 1;
    const std::size_t end = text.find(')', authors) + 1;
    fixtures::write_text_file(path, text.substr(0, authors) + list_of(items, "'author'") + text.substr(end));
  }
}

void add_mesh(const std::filesystem::path& path, int points) {
  std::string coordinates;
  std::string indices;
  for (int k = 0; k < points; ++k) {
    coordinates +=
        (k == 0 ? "(" : ",(") + std::to_string(k % 1000) + ".," + std::to_string(k / 1000) + ".,0.)";
    indices += (k == 0 ? "" : ",") + std::to_string(k + 1);
  }
  const std::string count = std::to_string(points);
  const std::string mesh = "#900001=COORDINATES_LIST(''," + count + ",(" + coordinates +
                           "));\n#900002=COMPLEX_TRIANGULATED_FACE('',#900001," + count +
                           ",((0.,0.,1.)),$,(" + indices + "),((" + indices + ")),());\n";
  add_records(path, mesh);
}

}  // namespace
}  // namespace plivorant::bench

int main(int argc, char** argv) {
  using namespace plivorant;
  if (argc != 4) {
    std::cerr << "usage: plivorant_bench_series plate-holes|bend-strip|assembly|mesh|mesh-reference|"
                 "header-list|unused-numbers OUT.step SIZE\n";
    return 2;
  }
  const std::string kind = argv[1];
  const std::filesystem::path out = argv[2];
  const int size = std::atoi(argv[3]);
  try {
    if (kind == "plate-holes") {
      fixtures::write_step_file(bench::plate_with_holes(size), out);
    } else if (kind == "bend-strip") {
      fixtures::write_step_file(bench::strip_with_bends(size), out);
    } else if (kind == "assembly") {
      fixtures::write_assembly_step_file(bench::assembly_of(size), out);
    } else if (kind == "mesh") {
      fixtures::write_step_file(bench::plate_with_holes(4), out);
      bench::add_mesh(out, size);
    } else if (kind == "mesh-reference" || kind == "header-list" || kind == "unused-numbers") {
      fixtures::write_step_file(bench::plate_with_holes(4), out);
      bench::add_long_list(out, kind, size);
    } else {
      std::cerr << "unknown series " << kind << "\n";
      return 2;
    }
  } catch (const Standard_Failure& failure) {
    std::cerr << "OpenCASCADE failed: " << failure.GetMessageString() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
