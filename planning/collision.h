// Clearance of sampled paths from the placed obstacles and the wall frame, measured with Boost.Geometry.
#pragma once

#include <array>

#include "geometry/shapes.h"
#include "geometry/tables.h"

namespace agv {

// A sample must keep the limit contour's offset from every obstacle outline, less a tolerance for the
// sampled contours (points 0.02 m apart, tangents found on the index grid).
inline constexpr double OBSTACLE_CLEARANCE = LIMIT_OFFSET;  // m
inline constexpr double CLEARANCE_TOLERANCE = 0.005;        // m
inline constexpr double MIN_CLEARANCE = OBSTACLE_CLEARANCE - CLEARANCE_TOLERANCE;

// Bit k set: the sample lies on obstacle k's own limit contour by construction (a sample of an arc along
// it, or the end of a tangent segment that touches it there), so obstacle k does not count for it.
using ExemptMask = unsigned;
constexpr ExemptMask exempt_bit(int slot) {
  return slot >= 1 && slot <= MAX_OBSTACLES ? 1u << static_cast<unsigned>(slot) : 0u;
}

struct BoundingBox {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
};

// Farther than this outside an outline's box a point lies outside the outline, beyond any rounding of
// the winding test's side products (about 1e-14 m on this field): the test can be skipped there.
inline constexpr double OUTSIDE_BOX_MARGIN = 1e-9;  // m
inline bool outside_box(const BoundingBox& b, Vec2 p) {
  return p.x < b.min_x - OUTSIDE_BOX_MARGIN || p.x > b.max_x + OUTSIDE_BOX_MARGIN ||
         p.y < b.min_y - OUTSIDE_BOX_MARGIN || p.y > b.max_y + OUTSIDE_BOX_MARGIN;
}

// The obstacles and the frame prepared for clearance queries. Obstacle outlines are read in place from
// the world slots, so the scene is valid only as long as the slots it was prepared from stay unchanged.
struct ClearanceScene {
  const WorldContours* world = nullptr;
  int obstacle_count = 0;
  std::array<BoundingBox, MAX_OBSTACLES + 1> boxes{};  // outline boxes, index 1..obstacle_count
  std::array<bool, MAX_OBSTACLES + 1> present{};       // false: a removed obstacle's vacant number
  // What a sample must keep from every obstacle outline: the vehicle's clearance less the tolerance.
  double min_clearance = MIN_CLEARANCE;  // m
  // The frame's limit contour with its collinear points dropped (its 2920 points lie on four sides), closed:
  // entry frame_count - 1 repeats entry 0.
  int frame_count = 0;
  std::array<Vec2, MAX_CONTOUR_POINTS + 1> frame{};
  // The slot-8 contour the reduced frame was made from; it is rebuilt only when that contour changed.
  int frame_source_count = -1;
  std::array<Vec2, MAX_CONTOUR_POINTS + 1> frame_source{};
};

// Obstacles 1..obstacle_count (their outlines; vacant slots count as absent) and the frame contour of
// slot 8, for a vehicle of that clearance (m).
void prepare_clearance(const WorldContours& world, int obstacle_count, ClearanceScene& scene,
                       double clearance = OBSTACLE_CLEARANCE);

// Distance from p to obstacle k's outline polygon: 0 inside it, infinite for a vacant slot.
double obstacle_distance(const ClearanceScene& scene, int k, Vec2 p);
// Distance from p to the outline polygon of world slot k as it stands (0 inside it); for picking.
double outline_distance(const WorldContours& world, int k, Vec2 p);
// Distance from p to the frame's limit contour, and whether p lies inside it (or on it).
double frame_distance(const ClearanceScene& scene, Vec2 p, bool& inside);

// Checks samples one after another. Every exact distance it measures becomes an anchor: a later sample
// nearer to the anchor than the anchor's slack (its distance beyond the limit) is clear as well, by the
// triangle inequality, so a sample far from everything costs a few comparisons.
class ClearanceProbe {
 public:
  explicit ClearanceProbe(const ClearanceScene& scene) : scene_(scene) {}

  // True when p keeps the scene's min_clearance from every obstacle not in exempt and is inside the frame
  // (outside it by at most CLEARANCE_TOLERANCE, for points on the frame contour itself).
  bool clear(Vec2 p, ExemptMask exempt);

 private:
  struct Anchor {
    Vec2 at;
    double slack = -1.0;  // negative: no anchor
  };
  static bool covers(const Anchor& a, Vec2 p);

  const ClearanceScene& scene_;
  std::array<Anchor, MAX_OBSTACLES + 1> obstacles_{};
  Anchor frame_;
};

// The samples of the straight segment from a to b exactly as the path builder cuts it: d = |b - a|,
// n = tangent_intervals(d), samples a + j (d / n) u for j = 0..n (the single sample a when n = 0).
// exempt_first and exempt_last apply to the two end samples only, every other sample has no exemption.
bool segment_samples_clear(const ClearanceScene& scene, Vec2 a, Vec2 b, ExemptMask exempt_first,
                           ExemptMask exempt_last);

}  // namespace agv
