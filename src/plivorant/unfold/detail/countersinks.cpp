#include "plivorant/unfold/detail/countersinks.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_CurveType.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <GeomProjLib.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <NCollection_IndexedDataMap.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax1.hxx>
#include <gp_Circ.hxx>
#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

double twice_turning_area(const TopoDS_Wire& wire, const gp_Dir& normal);
std::optional<TopoDS_Wire> through_loop(const TopoDS_Wire& rim, const gp_Pln& plane,
                                        const ConesByEdge& cones_at, const std::vector<FaceRecord>& faces);
TopTools_ListOfShape far_end_of(const TopTools_MapOfShape& rim_edges,
                                const TopTools_IndexedMapOfShape& cones);
std::optional<TopoDS_Wire> with_broken_rims_closed(const TopoDS_Wire& wire, const gp_Pln& plane,
                                                   const ConesByEdge& cones_at,
                                                   const std::vector<FaceRecord>& faces,
                                                   std::vector<TopoDS_Wire>& through_holes);
double volume_under_cone(const FaceRecord& cone, const gp_Pln& mid_plane);
bool within_sheet(const FaceRecord& cone, const Patch& flat);
std::optional<double> common_depth(const TopTools_ListOfShape& edges, const gp_Pln& plane);

// How far beyond the sheet's sides, as a part of half its thickness, a cone's rim may lie: rims on a
// side lie on it to the file's precision.
constexpr double kConeReachSlack = 1e-3;

bool is_cone(const FaceRecord& face) { return face.kind == static_cast<int>(GeomAbs_Cone); }

}  // namespace

ConesByEdge cones_by_edge(const std::vector<FaceRecord>& faces) {
  ConesByEdge cones;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    if (!is_cone(faces[k])) {
      continue;
    }
    for (TopExp_Explorer edges(faces[k].face, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (!cones.IsBound(edges.Current())) {
        cones.Bind(edges.Current(), {});
      }
      cones.ChangeFind(edges.Current()).push_back(static_cast<int>(k));
    }
  }
  return cones;
}

std::vector<bool> faces_bordering_cones(const std::vector<FaceRecord>& faces) {
  const ConesByEdge cone_edges = cones_by_edge(faces);
  std::vector<bool> bordering(faces.size(), false);
  if (cone_edges.IsEmpty()) {
    return bordering;
  }
  for (std::size_t k = 0; k < faces.size(); ++k) {
    for (TopExp_Explorer edges(faces[k].face, TopAbs_EDGE); edges.More() && !bordering[k]; edges.Next()) {
      bordering[k] = !is_cone(faces[k]) && cone_edges.IsBound(edges.Current());
    }
  }
  return bordering;
}

std::vector<std::vector<int>> cones_beside_cylinders(const std::vector<FaceRecord>& faces) {
  std::vector<std::vector<int>> beside(faces.size());
  const ConesByEdge cones_at = cones_by_edge(faces);
  if (cones_at.IsEmpty()) {
    return beside;
  }
  for (std::size_t k = 0; k < faces.size(); ++k) {
    if (faces[k].kind != static_cast<int>(GeomAbs_Cylinder)) {
      continue;
    }
    for (TopExp_Explorer edges(faces[k].face, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (const std::vector<int>* cones = cones_at.Seek(edges.Current())) {
        for (const int cone : *cones) {
          if (std::ranges::find(beside[k], cone) == beside[k].end()) {
            beside[k].push_back(cone);
          }
        }
      }
    }
  }
  return beside;
}

TopoDS_Face through_size_side(const std::vector<FaceRecord>& faces, const std::vector<bool>& countersunk,
                              int first, int second) {
  // A countersink widens its hole on one side only; the other side holds the hole that is cut.
  // Where both sides are countersunk, each hole is cut at the size it goes through.
  if (countersunk[first] && !countersunk[second]) {
    return faces[second].face;
  }
  if (countersunk[first]) {
    return with_holes_at_through_size(faces[first].face, faces);
  }
  return faces[first].face;
}

TopoDS_Face with_holes_at_through_size(const TopoDS_Face& side, const std::vector<FaceRecord>& faces) {
  const ConesByEdge cones_at = cones_by_edge(faces);
  const BRepAdaptor_Surface surface(side);
  if (cones_at.IsEmpty() || surface.GetType() != GeomAbs_Plane) {
    return side;
  }

  // The wires as the forward face holds them, with the face's placement applied, so that they fit
  // a face on the placed surface.
  std::vector<TopoDS_Wire> wires;
  std::vector<TopoDS_Wire> through_holes;
  bool widened = false;
  for (TopExp_Explorer explorer(side.Oriented(TopAbs_FORWARD), TopAbs_WIRE); explorer.More();
       explorer.Next()) {
    const TopoDS_Wire& wire = TopoDS::Wire(explorer.Current());
    std::optional<TopoDS_Wire> through = through_loop(wire, surface.Plane(), cones_at, faces);
    if (!through) {
      through = with_broken_rims_closed(wire, surface.Plane(), cones_at, faces, through_holes);
    }
    widened = widened || through.has_value();
    wires.push_back(through.value_or(wire));
  }
  wires.insert(wires.end(), through_holes.begin(), through_holes.end());
  if (!widened) {
    return side;
  }
  BRep_Builder builder;
  TopoDS_Face face;
  builder.MakeFace(face, BRep_Tool::Surface(side), BRep_Tool::Tolerance(side));
  for (const TopoDS_Wire& wire : wires) {
    builder.Add(face, wire);
  }
  face.Orientation(side.Orientation());
  return face;
}

bool is_counterbore_floor(const FaceRecord& face, const gp_Dir& normal) {
  int wires = 0;
  for (TopExp_Explorer explorer(face.face, TopAbs_WIRE); explorer.More(); explorer.Next()) {
    ++wires;
  }
  if (wires != 2) {
    return false;
  }
  std::optional<gp_Ax1> axis;
  std::optional<double> inner;
  std::optional<double> outer;
  for (TopExp_Explorer edges(face.face, TopAbs_EDGE); edges.More(); edges.Next()) {
    const BRepAdaptor_Curve curve(TopoDS::Edge(edges.Current()));
    if (curve.GetType() != GeomAbs_Circle) {
      return false;
    }
    const gp_Circ circle = curve.Circle();
    if (!circle.Axis().Direction().IsParallel(normal, 1e-6)) {
      return false;
    }
    if (!axis) {
      axis = circle.Axis();
    } else if (gp_Vec(axis->Direction()).Crossed(gp_Vec(axis->Location(), circle.Location())).Magnitude() >
               1e-6) {
      return false;
    }
    const double radius = circle.Radius();
    if (!inner || std::abs(radius - *inner) <= 1e-6) {
      inner = radius;
    } else if (!outer || std::abs(radius - *outer) <= 1e-6) {
      outer = radius;
    } else {
      return false;
    }
  }
  return inner && outer;
}

std::optional<double> volume_beside_cones(const std::vector<Patch>& patches,
                                          const std::vector<FaceRecord>& faces) {
  if (std::ranges::none_of(faces, is_cone)) {
    return 0.0;
  }
  NCollection_DataMap<TopoDS_Shape, const Patch*, TopTools_ShapeMapHasher> flats_by_edge;
  for (const Patch& patch : patches) {
    if (patch.kind != PatchKind::PLANE) {
      continue;
    }
    for (const TopoDS_Face& side : {patch.face_a_shape, patch.face_b_shape}) {
      for (TopExp_Explorer edges(side, TopAbs_EDGE); edges.More(); edges.Next()) {
        if (!flats_by_edge.IsBound(edges.Current())) {
          flats_by_edge.Bind(edges.Current(), &patch);
        }
      }
    }
  }
  double volume = 0.0;
  for (const FaceRecord& face : faces) {
    if (!is_cone(face)) {
      continue;
    }
    for (TopExp_Explorer edges(face.face, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (const Patch* const* flat = flats_by_edge.Seek(edges.Current())) {
        if (!within_sheet(face, **flat)) {
          return std::nullopt;
        }
        volume += volume_under_cone(face, (*flat)->mid_plane);
        break;
      }
    }
  }
  return volume;
}

namespace {

// Twice the area that the wire, followed in its own direction, encloses about the normal: positive
// where it turns counter-clockwise.
double twice_turning_area(const TopoDS_Wire& wire, const gp_Dir& normal) {
  std::vector<gp_Pnt> points;
  for (BRepTools_WireExplorer explorer(wire); explorer.More(); explorer.Next()) {
    std::vector<gp_Pnt> samples = sample_edge_points(explorer.Current());
    if (explorer.Orientation() == TopAbs_REVERSED) {
      std::reverse(samples.begin(), samples.end());
    }
    points.insert(points.end(), samples.begin(), samples.end());
  }
  double twice_area = 0.0;
  for (std::size_t k = 1; k + 1 < points.size(); ++k) {
    const gp_XYZ a = points[k].XYZ() - points.front().XYZ();
    const gp_XYZ b = points[k + 1].XYZ() - points.front().XYZ();
    twice_area += a.Crossed(b).Dot(normal.XYZ());
  }
  return twice_area;
}

// The loop where the cones that widen a hole of the side end away from it, moved onto the side's
// plane and turned the way the rim turns; none unless cones hold every edge of the rim and close
// that loop at one depth, inside the rim.
std::optional<TopoDS_Wire> through_loop(const TopoDS_Wire& rim, const gp_Pln& plane,
                                        const ConesByEdge& cones_at, const std::vector<FaceRecord>& faces) {
  TopTools_MapOfShape rim_edges;
  TopTools_IndexedMapOfShape cones;
  for (TopExp_Explorer edges(rim, TopAbs_EDGE); edges.More(); edges.Next()) {
    const std::vector<int>* beside = cones_at.Seek(edges.Current());
    if (beside == nullptr) {
      return std::nullopt;
    }
    rim_edges.Add(edges.Current());
    for (const int cone : *beside) {
      cones.Add(faces[cone].face);
    }
  }
  // The order of first meeting keeps the loop the same from run to run.
  const TopTools_ListOfShape far_end = far_end_of(rim_edges, cones);
  if (far_end.IsEmpty()) {
    return std::nullopt;
  }
  BRepBuilderAPI_MakeWire joined;
  joined.Add(far_end);
  if (!joined.IsDone() || !BRep_Tool::IsClosed(joined.Wire())) {
    return std::nullopt;
  }

  const gp_Dir& normal = plane.Axis().Direction();
  const std::optional<double> depth = common_depth(far_end, plane);
  if (!depth) {
    return std::nullopt;
  }
  const double rim_area = twice_turning_area(rim, normal);
  const double far_area = twice_turning_area(joined.Wire(), normal);
  if (!(std::abs(far_area) < std::abs(rim_area))) {
    return std::nullopt;
  }
  gp_Trsf onto_side;
  onto_side.SetTranslation(gp_Vec(normal) * -*depth);
  TopoDS_Wire loop = TopoDS::Wire(BRepBuilderAPI_Transform(joined.Wire(), onto_side, true).Shape());
  if ((far_area > 0.0) != (rim_area > 0.0)) {
    loop.Reverse();
  }
  return loop;
}

// The edges of the cones that widen the given rim edges where they end away from the side: met once,
// in the order of first meeting. A seam or the line between two cones is met twice.
TopTools_ListOfShape far_end_of(const TopTools_MapOfShape& rim_edges,
                                const TopTools_IndexedMapOfShape& cones) {
  NCollection_IndexedDataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher> meetings;
  for (int k = 1; k <= cones.Extent(); ++k) {
    for (TopExp_Explorer edges(cones(k), TopAbs_EDGE); edges.More(); edges.Next()) {
      if (rim_edges.Contains(edges.Current())) {
        continue;
      }
      if (int* count = meetings.ChangeSeek(edges.Current())) {
        ++*count;
      } else {
        meetings.Add(edges.Current(), 1);
      }
    }
  }
  TopTools_ListOfShape far_end;
  for (int k = 1; k <= meetings.Extent(); ++k) {
    if (meetings(k) == 1) {
      far_end.Append(meetings.FindKey(k));
    }
  }
  return far_end;
}

// The far end's edges split into the chains that share vertices.
std::vector<TopTools_ListOfShape> connected_chains(const TopTools_ListOfShape& edges) {
  std::vector<TopTools_ListOfShape> chains;
  std::vector<TopTools_IndexedMapOfShape> chain_vertices;
  for (const TopoDS_Shape& edge : edges) {
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(edge, TopAbs_VERTEX, vertices);
    std::vector<std::size_t> joined;
    for (std::size_t k = 0; k < chains.size(); ++k) {
      for (int v = 1; v <= vertices.Extent(); ++v) {
        if (chain_vertices[k].Contains(vertices(v))) {
          joined.push_back(k);
          break;
        }
      }
    }
    TopTools_ListOfShape chain;
    chain.Append(edge);
    TopTools_IndexedMapOfShape all = vertices;
    for (auto k = joined.rbegin(); k != joined.rend(); ++k) {
      chain.Append(chains[*k]);
      for (int v = 1; v <= chain_vertices[*k].Extent(); ++v) {
        all.Add(chain_vertices[*k](v));
      }
      chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(*k));
      chain_vertices.erase(chain_vertices.begin() + static_cast<std::ptrdiff_t>(*k));
    }
    chains.push_back(chain);
    chain_vertices.push_back(all);
  }
  return chains;
}

// A rim that runs partly on cones, where a countersink breaks an outer edge: the stretch on the
// cones is closed again along the wall that the cones meet, moved square onto the side's plane, and
// the hole the cones end in is cut at its through size, into `through_holes`. None where the cones'
// far end does not split so.
std::optional<TopoDS_Wire> with_broken_rims_closed(const TopoDS_Wire& wire, const gp_Pln& plane,
                                                   const ConesByEdge& cones_at,
                                                   const std::vector<FaceRecord>& faces,
                                                   std::vector<TopoDS_Wire>& through_holes) {
  TopTools_MapOfShape held;
  TopTools_ListOfShape kept;
  TopTools_IndexedMapOfShape cones;
  for (TopExp_Explorer edges(wire, TopAbs_EDGE); edges.More(); edges.Next()) {
    if (const std::vector<int>* beside = cones_at.Seek(edges.Current())) {
      held.Add(edges.Current());
      for (const int cone : *beside) {
        cones.Add(faces[cone].face);
      }
    } else {
      kept.Append(edges.Current());
    }
  }
  if (held.IsEmpty() || kept.IsEmpty()) {
    return std::nullopt;
  }
  const gp_Dir& normal = plane.Axis().Direction();
  const Handle(Geom_Plane) side = new Geom_Plane(plane);
  std::vector<TopoDS_Wire> holes;
  bool closed_along_a_wall = false;
  for (const TopTools_ListOfShape& chain : connected_chains(far_end_of(held, cones))) {
    BRepBuilderAPI_MakeWire joined;
    joined.Add(chain);
    if (!joined.IsDone()) {
      return std::nullopt;
    }
    if (BRep_Tool::IsClosed(joined.Wire())) {
      const std::optional<double> depth = common_depth(chain, plane);
      if (!depth) {
        return std::nullopt;
      }
      gp_Trsf onto_side;
      onto_side.SetTranslation(gp_Vec(normal) * -*depth);
      holes.push_back(TopoDS::Wire(BRepBuilderAPI_Transform(joined.Wire(), onto_side, true).Shape()));
      continue;
    }
    for (const TopoDS_Shape& edge : chain) {
      double first = 0.0;
      double last = 0.0;
      const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edge), first, last);
      if (curve.IsNull()) {
        return std::nullopt;
      }
      const Handle(Geom_Curve) square_onto_side = GeomProjLib::ProjectOnPlane(curve, side, normal, true);
      BRepBuilderAPI_MakeEdge moved(square_onto_side, first, last);
      if (!moved.IsDone()) {
        return std::nullopt;
      }
      kept.Append(moved.Edge());
    }
    closed_along_a_wall = true;
  }
  if (!closed_along_a_wall) {
    return std::nullopt;
  }
  BRepBuilderAPI_MakeWire closed;
  closed.Add(kept);
  if (!closed.IsDone() || !BRep_Tool::IsClosed(closed.Wire())) {
    return std::nullopt;
  }
  through_holes.insert(through_holes.end(), holes.begin(), holes.end());
  return closed.Wire();
}

// Whether both rims of the cone lie within the flat's thickness about its mid plane: a countersink or
// a drill point cuts into the sheet, while a cone standing on it or pressed out of it reaches beyond.
// The depth below the plane at which every sampled point of the edges lies; none where they do not
// lie at one depth.
std::optional<double> common_depth(const TopTools_ListOfShape& edges, const gp_Pln& plane) {
  const gp_Vec normal(plane.Axis().Direction());
  std::optional<double> depth;
  for (const TopoDS_Shape& edge : edges) {
    for (const gp_Pnt& point : sample_edge_points(TopoDS::Edge(edge))) {
      const double d = gp_Vec(plane.Location(), point).Dot(normal);
      if (!depth) {
        depth = d;
      } else if (std::abs(d - *depth) > 1e-6) {
        return std::nullopt;
      }
    }
  }
  return depth;
}

bool within_sheet(const FaceRecord& cone, const Patch& flat) {
  const double reach = flat.thickness / 2.0 * (1.0 + kConeReachSlack);
  const gp_XYZ normal = flat.mid_plane.Axis().Direction().XYZ();
  const gp_XYZ middle = flat.mid_plane.Location().XYZ();
  for (TopExp_Explorer edges(cone.face, TopAbs_EDGE); edges.More(); edges.Next()) {
    for (const gp_Pnt& point : sample_edge_points(TopoDS::Edge(edges.Current()))) {
      if (std::abs((point.XYZ() - middle).Dot(normal)) > reach) {
        return false;
      }
    }
  }
  return true;
}

// Where a cone (a countersink, a chamfered hole) takes area from one side of a flat, the mean of
// the two sides misses the material between the cone and the flat's mid plane. The divergence
// theorem gives it as the integral over the cone of its height above the mid plane times its
// outward normal along the flat's normal, which is constant on a cone about that normal. Cones on
// other axes count for nothing, as before.
double volume_under_cone(const FaceRecord& cone, const gp_Pln& mid_plane) {
  const BRepAdaptor_Surface surface(cone.face);
  const gp_Dir& normal = mid_plane.Axis().Direction();
  if (!surface.Cone().Axis().Direction().IsParallel(normal, 1e-9)) {
    return 0.0;
  }
  double u_min = 0.0;
  double u_max = 0.0;
  double v_min = 0.0;
  double v_max = 0.0;
  BRepTools::UVBounds(cone.face, u_min, u_max, v_min, v_max);
  gp_Pnt point;
  gp_Vec along_u;
  gp_Vec along_v;
  surface.D1((u_min + u_max) / 2.0, (v_min + v_max) / 2.0, point, along_u, along_v);
  gp_Vec outward = along_u.Crossed(along_v);
  if (outward.Magnitude() <= 1e-12) {
    return 0.0;
  }
  outward.Normalize();
  if (cone.face.Orientation() == TopAbs_REVERSED) {
    outward.Reverse();
  }
  const double height = gp_Vec(mid_plane.Location(), cone.centroid).Dot(gp_Vec(normal));
  return outward.Dot(gp_Vec(normal)) * cone.area * height;
}

}  // namespace
}  // namespace plivorant::unfold
