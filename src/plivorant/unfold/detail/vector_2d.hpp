#pragma once

#include <cmath>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// Plain 2-D vector arithmetic on patch and sheet points.

inline Point2D minus(const Point2D& a, const Point2D& b) { return {a.x - b.x, a.y - b.y}; }

inline Point2D midpoint(const Point2D& a, const Point2D& b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

inline double dot(const Point2D& a, const Point2D& b) { return a.x * b.x + a.y * b.y; }

// Not divided by the lengths: a distance from a line times the line's length.
inline double cross(const Point2D& a, const Point2D& b) { return a.x * b.y - a.y * b.x; }

inline double length(const Point2D& a) { return std::hypot(a.x, a.y); }

inline double distance(const Point2D& a, const Point2D& b) { return length(minus(a, b)); }

inline Point2D unit(const Point2D& a) { return normalize_2d(a.x, a.y); }

}  // namespace plivorant::unfold
