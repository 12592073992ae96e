#pragma once

#include <optional>
#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "plivorant/step/model.hpp"
#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// One record per face of the shape, in face-map order.
std::vector<FaceRecord> build_face_records(const TopoDS_Shape& shape);

// The component name (else the source name) made file-safe.
std::string dxf_file_stem(const step::StepComponent& component);

struct PlatePair {
  int i = 0;
  int j = 0;
  double distance = 0.0;
  double score = 0.0;
  double area = 0.0;
};

// The best pair of parallel planar faces at a plausible plate distance, if any.
std::optional<PlatePair> find_plate_pair(const std::vector<FaceRecord>& faces);

// Relative slack of the volume test below, far above the integration error of real plates.
inline constexpr double kPlateVolumeTolerance = 1e-3;

// Whether the pair's slab accounts for the volume that the shape's closed shells bound: no more
// than the larger face times the distance (a fold, flange or second plate adds material outside
// the slab) and no less than the smaller face times it (countersinks and chamfers remove material
// only where one face is smaller). A shape that bounds no volume cannot be confirmed as a plate.
bool plate_pair_fills_shape(const PlatePair& pair, const std::vector<FaceRecord>& faces,
                            const TopoDS_Shape& shape);

}  // namespace plivorant::unfold
