// Obstacles of real size: rectangles, circles and polygons given by their dimensions, with outlines and
// limit contours built for the scene's vehicle, placed into world slots like the library's shapes.
#pragma once

#include <array>
#include <string>

#include "base/refusal.h"
#include "base/vehicle_profile.h"
#include "geometry/tables.h"

namespace agv {

// The shape number of an obstacle of real size: its geometry is the slot's own (KindShape), not the
// library's.
inline constexpr int SHAPE_OF_REAL_SIZE = SHAPE_COUNT + 1;

enum ObstacleKind : int { KIND_NONE = 0, KIND_RECTANGLE, KIND_CIRCLE, KIND_POLYGON };

// Bounds of the dimensions (m). A rectangle's length runs along its heading, its width across it.
inline constexpr double MIN_KIND_SIZE = 0.05;  // rectangle sides, circle radius
inline constexpr double MAX_KIND_SIDE = 60.0;  // rectangle sides
inline constexpr double MAX_CIRCLE_RADIUS = 20.0;
inline constexpr double MAX_POLYGON_EXTENT = 60.0;  // |x|, |y| of a polygon's points in its own frame
inline constexpr int MIN_POLYGON_VERTICES = 3;
inline constexpr int MAX_POLYGON_VERTICES = 64;
// The shortest side of a polygon: shorter sides are slips of typing, and the contour would round them off.
inline constexpr double MIN_POLYGON_SIDE = 0.05;  // m
// A circle's outline is a polygon with its vertices on the circle, fine enough that the circle stands
// out of it by at most this much.
inline constexpr double CIRCLE_SAGITTA = 1e-4;  // m
inline constexpr int MIN_CIRCLE_VERTICES = 32;
// A placed obstacle's contour is doubled in its slot: at most this many points.
inline constexpr int MAX_OBSTACLE_CONTOUR = (MAX_CONTOUR_POINTS - 1) / 2;

// The dimensions of an obstacle of real size, in its own frame (the pose places it).
struct ObstacleSize {
  ObstacleKind kind = KIND_NONE;
  double length = 0.0;  // rectangle
  double width = 0.0;   // rectangle
  double radius = 0.0;  // circle
  int count = 0;        // polygon: vertices 0..count-1, either order, not repeated at the end
  std::array<Vec2, MAX_POLYGON_VERTICES> points{};
  bool operator==(const ObstacleSize& o) const {
    if (kind != o.kind || length != o.length || width != o.width || radius != o.radius || count != o.count)
      return false;
    for (int i = 0; i < count; ++i) {
      const auto j = static_cast<std::size_t>(i);
      if (points[j].x != o.points[j].x || points[j].y != o.points[j].y) return false;
    }
    return true;
  }
};

inline ObstacleSize rectangle_size(double length, double width) {
  ObstacleSize s;
  s.kind = KIND_RECTANGLE;
  s.length = length;
  s.width = width;
  return s;
}

inline ObstacleSize circle_size(double radius) {
  ObstacleSize s;
  s.kind = KIND_CIRCLE;
  s.radius = radius;
  return s;
}

// An obstacle of real size in its own frame, as built for one vehicle's clearance and min turning radius.
struct KindShape {
  int library_shape = 0;  // 1..SHAPE_COUNT: the library's shape built for another vehicle; else 0
  ObstacleSize size;
  double clearance = 0.0;
  double min_turning_radius = 0.0;
  bool built = false;
  OutlineTable outline;                          // closed form
  SmallList<FillPiece, MAX_PIECES> fill_pieces;  // a convex outline: one piece
  FillPolygons fills;                            // a concave one: its trapezoids
  Vec2 reference_point;                          // the label's place, turned with the obstacle
  ContourTable limit;                            // closed form, at most MAX_OBSTACLE_CONTOUR points
  SmallList<StraightRun, MAX_PIECES> runs;
  SmallList<int, MAX_PIECES> pinned_points;         // ascending
  SmallList<TangentCandidate, MAX_PIECES> bridges;  // self tangents over concavities
};

// Whether the shape was built from this size for this vehicle (what the contour depends on).
inline bool built_for(const KindShape& shape, const ObstacleSize& size, const VehicleProfile& vehicle) {
  return shape.built && shape.library_shape == 0 && shape.size == size &&
         shape.clearance == vehicle.clearance && shape.min_turning_radius == vehicle.min_turning_radius;
}
inline bool built_for_library(const KindShape& shape, int t, const VehicleProfile& vehicle) {
  return shape.built && shape.library_shape == t && shape.clearance == vehicle.clearance &&
         shape.min_turning_radius == vehicle.min_turning_radius;
}

// True when the library's stored contours are the vehicle's: its clearance and min turning radius are
// the default's (the other members do not shape a contour).
inline bool has_library_contours(const VehicleProfile& vehicle) {
  return vehicle.clearance == DEFAULT_CLEARANCE && vehicle.min_turning_radius == DEFAULT_MIN_TURNING_RADIUS;
}

// Checks the dimensions: false with the refusal, its pointer the offending member relative to the
// obstacle's entry ("length", "radius", "points", "points/3").
bool check_obstacle_size(const ObstacleSize& size, Refusal& refusal);

// Builds outline, fill, limit contour (build_limit_contour), straight runs, concave corners and bridges.
// Refuses as check_obstacle_size does, also when the contour needs more points than a placed obstacle's
// table holds (pointing at the dimension); out is then not built (a refused size never reaches its
// tables).
bool build_kind_shape(const ObstacleSize& size, const VehicleProfile& vehicle, KindShape& out,
                      Refusal& refusal);

// The library's shape t for a vehicle whose contours are not the library's: its outline, fill and label
// as they are, its limit contour by build_limit_contour. False with the refusal when that contour cannot
// be built.
bool build_library_kind(const ShapeEntry& shape, int t, const VehicleProfile& vehicle, KindShape& out,
                        Refusal& refusal);

// Straight runs, concave corners and bridges of a contour in closed form (for contours that were not
// built piece by piece): runs are stretches of one direction over at least MIN_RUN_SAMPLES intervals,
// the longest MAX_PIECES of them; concave corners turn clockwise by more than CONCAVE_TURN between
// two chords; bridges are the edges of the samples' convex hull that pass over other samples.
inline constexpr int MIN_RUN_SAMPLES = 3;
inline constexpr double CONCAVE_TURN = 0.1;  // rad
void describe_contour(const ContourTable& c, SmallList<StraightRun, MAX_PIECES>& runs,
                      SmallList<int, MAX_PIECES>& pinned, SmallList<TangentCandidate, MAX_PIECES>& bridges);

}  // namespace agv
