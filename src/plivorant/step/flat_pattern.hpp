#pragma once

#include <optional>
#include <string>

namespace plivorant::step {

struct Point2D {
  double x = 0.0;
  double y = 0.0;
};

enum class BendDirection : int {
  UP = 0,
  DOWN = 1,
  UNKNOWN = 2,
};

struct BendInfo {
  std::string bend_id;
  Point2D start;
  Point2D end;
  double angle_degrees = 0.0;
  double signed_angle_degrees = 0.0;
  BendDirection direction = BendDirection::UNKNOWN;
  std::optional<double> radius;
  std::optional<double> inside_radius;
};

}  // namespace plivorant::step
