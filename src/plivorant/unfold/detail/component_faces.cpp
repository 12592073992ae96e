#include "plivorant/unfold/detail/component_faces.hpp"

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "plivorant/step/detail/names.hpp"
#include "plivorant/unfold/detail/enclosed_volume.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"

namespace plivorant::unfold {

std::vector<FaceRecord> build_face_records(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape face_map;
  TopExp::MapShapes(shape, TopAbs_FACE, face_map);

  std::vector<FaceRecord> faces;
  faces.reserve(face_map.Extent());
  for (int index = 1; index <= face_map.Extent(); ++index) {
    FaceRecord record;
    record.face = TopoDS::Face(face_map(index));
    record.index = index;
    const BRepAdaptor_Surface surface(record.face, true);
    record.kind = static_cast<int>(surface.GetType());
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(record.face, properties, false, false);
    record.area = properties.Mass();
    record.centroid = properties.CentreOfMass();
    if (surface.GetType() == GeomAbs_Plane) {
      record.plane = surface.Plane();
    } else if (surface.GetType() == GeomAbs_Cylinder) {
      record.cylinder = surface.Cylinder();
    }
    faces.push_back(record);
  }
  return faces;
}

std::string dxf_file_stem(const step::StepComponent& component) {
  return step::sanitize_identifier(component.component_name.empty() ? component.source_name
                                                                    : component.component_name);
}

std::optional<PlatePair> find_plate_pair(const std::vector<FaceRecord>& faces) {
  std::optional<PlatePair> best;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (faces[i].kind != static_cast<int>(GeomAbs_Plane)) {
      continue;
    }
    const FaceRecord& a = faces[i];
    const gp_Dir& normal = a.plane.Axis().Direction();
    for (std::size_t j = i + 1; j < faces.size(); ++j) {
      const FaceRecord& b = faces[j];
      if (b.kind != static_cast<int>(GeomAbs_Plane) ||
          std::abs(b.plane.Axis().Direction().Dot(normal)) < 0.999) {
        continue;
      }
      const double distance = std::abs(signed_plane_distance(a.plane, b.plane));
      const double ratio = area_ratio(a.area, b.area);
      if (distance < 0.1 || distance > 30.0 || ratio > 0.15) {
        continue;
      }
      const PlatePair candidate{static_cast<int>(i), static_cast<int>(j), distance,
                                ratio + lateral_offset(a.centroid, b.centroid, a.plane),
                                std::max(a.area, b.area)};
      // Any larger area wins; only near-equal areas are decided by the score.
      if (!best || candidate.area > best->area ||
          (std::abs(candidate.area - best->area) <= 1e-6 && candidate.score < best->score)) {
        best = candidate;
      }
    }
  }
  return best;
}

bool plate_pair_fills_shape(const PlatePair& pair, const std::vector<FaceRecord>& faces,
                            const TopoDS_Shape& shape) {
  // Only closed shells bound a volume; the faces of an open shell say nothing about one.
  const double volume = std::abs(enclosed_volume(shape, faces));
  const double smaller_area = std::min(faces[pair.i].area, faces[pair.j].area);
  return volume > 0.0 && volume <= pair.area * pair.distance * (1.0 + kPlateVolumeTolerance) &&
         volume >= smaller_area * pair.distance * (1.0 - kPlateVolumeTolerance);
}

}  // namespace plivorant::unfold
