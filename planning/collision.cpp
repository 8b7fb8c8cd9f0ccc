#include "planning/collision.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "base/sampling.h"
#include "planning/geometry_views.h"

namespace agv {
namespace bg = boost::geometry;
namespace {

// Collinear frame points are dropped when they are closer than this to the remaining sides.
constexpr double FRAME_REDUCTION = 1e-9;  // m

RingView outline_ring(const WorldContours& world, int k) {
  const OutlineTable& o = world.slots[static_cast<std::size_t>(k)].outline;
  const Vec2* p = o.points.data();
  return RingView{p, p + o.count + 1};
}

RingView frame_ring(const ClearanceScene& scene) {
  return RingView{scene.frame.data(), scene.frame.data() + scene.frame_count};
}

BoundingBox box_of(const Vec2* first, const Vec2* last) {
  BoundingBox b{first->x, first->y, first->x, first->y};
  for (const Vec2* p = first; p != last; ++p) {
    b.min_x = std::min(b.min_x, p->x);
    b.min_y = std::min(b.min_y, p->y);
    b.max_x = std::max(b.max_x, p->x);
    b.max_y = std::max(b.max_y, p->y);
  }
  return b;
}

// A lower bound of the distance from p to anything inside the box.
double box_distance(const BoundingBox& b, Vec2 p) {
  const double dx = std::max({b.min_x - p.x, 0.0, p.x - b.max_x});
  const double dy = std::max({b.min_y - p.y, 0.0, p.y - b.max_y});
  return std::sqrt(dx * dx + dy * dy);
}

// Compared bitwise, many times faster than point by point; a contour that differs only in the sign of a
// zero is merely reduced again.
bool same_source(const ClearanceScene& scene, const ContourTable& c) {
  if (scene.frame_source_count != c.count) return false;
  return std::memcmp(c.points.data(), scene.frame_source.data(),
                     sizeof(Vec2) * static_cast<std::size_t>(c.count + 1)) == 0;
}

// Douglas-Peucker over the closed contour; it allocates its work list, which is why the result is kept
// and redone only when the frame contour changes (it is built once at start-up).
void reduce_frame(const ContourTable& c, ClearanceScene& scene) {
  const int n = c.count;
  assert(n >= 3 && n < MAX_CONTOUR_POINTS);
  scene.frame_source_count = n;
  std::copy(c.points.begin(), c.points.begin() + n, scene.frame_source.begin());
  scene.frame_source[static_cast<std::size_t>(n)] = c.points[0];  // closed form: entry n repeats point 0

  bg::model::ring<Vec2, false, true> source(scene.frame_source.begin(), scene.frame_source.begin() + n + 1);
  bg::model::ring<Vec2, false, true> reduced;
  bg::simplify(source, reduced, FRAME_REDUCTION);
  assert(reduced.size() >= 4 && reduced.size() <= scene.frame.size());
  scene.frame_count = static_cast<int>(reduced.size());
  std::copy(reduced.begin(), reduced.end(), scene.frame.begin());
}

}  // namespace

void prepare_clearance(const WorldContours& world, int obstacle_count, ClearanceScene& scene,
                       double clearance) {
  assert(obstacle_count >= 0 && obstacle_count <= MAX_OBSTACLES);
  scene.world = &world;
  scene.min_clearance = clearance - CLEARANCE_TOLERANCE;
  scene.obstacle_count = obstacle_count;
  for (int k = 1; k <= obstacle_count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    scene.present[i] = holds_obstacle(world.slots[i]);
    if (!scene.present[i]) continue;
    const RingView r = outline_ring(world, k);
    scene.boxes[i] = box_of(r.first, r.last);
  }
  const ContourTable& frame = world.slots[FRAME_SLOT].contour;
  if (!same_source(scene, frame)) reduce_frame(frame, scene);
}

namespace {

// The distance to a ring is 0 inside it and otherwise the distance to its edges, which is the distance to
// the ring read as a closed line: Boost.Geometry measures both with the same range walk, to the bit.
double edge_distance(const RingView& r, Vec2 p) { return bg::distance(p, LineView{r.first, r.last}); }

}  // namespace

double obstacle_distance(const ClearanceScene& scene, int k, Vec2 p) {
  assert(scene.world != nullptr && k >= 1 && k <= scene.obstacle_count);
  const auto i = static_cast<std::size_t>(k);
  if (!scene.present[i]) return std::numeric_limits<double>::infinity();
  const RingView r = outline_ring(*scene.world, k);
  // Outside the box the winding test cannot find the point inside: its pass over the outline is skipped.
  if (outside_box(scene.boxes[i], p)) return edge_distance(r, p);
  return bg::distance(p, r);
}

double outline_distance(const WorldContours& world, int k, Vec2 p) {
  assert(k >= 0 && k < WORLD_SLOTS);
  if (world.slots[static_cast<std::size_t>(k)].outline.count < 3)
    return std::numeric_limits<double>::infinity();
  return bg::distance(p, outline_ring(world, k));
}

double frame_distance(const ClearanceScene& scene, Vec2 p, bool& inside) {
  const RingView ring = frame_ring(scene);
  inside = bg::covered_by(p, ring);
  return bg::distance(p, LineView{ring.first, ring.last});
}

bool ClearanceProbe::covers(const Anchor& a, Vec2 p) {
  if (a.slack <= 0.0) return false;
  const double dx = p.x - a.at.x;
  const double dy = p.y - a.at.y;
  return dx * dx + dy * dy < a.slack * a.slack;
}

bool ClearanceProbe::clear(Vec2 p, ExemptMask exempt) {
  for (int k = 1; k <= scene_.obstacle_count; ++k) {
    if (!scene_.present[static_cast<std::size_t>(k)]) continue;
    // An exempt obstacle cannot make p blocked, so it is not measured (its anchor stays as it was).
    if ((exempt & exempt_bit(k)) != 0u) continue;
    Anchor& anchor = obstacles_[static_cast<std::size_t>(k)];
    if (covers(anchor, p)) continue;
    // The box distance is a cheap lower bound; the polygon is measured only near the obstacle.
    const BoundingBox& box = scene_.boxes[static_cast<std::size_t>(k)];
    double d = box_distance(box, p);
    if (d < scene_.min_clearance) {
      // Near the edges p is blocked whether or not it lies inside (its distance is 0 or the edges'), so
      // the winding test runs only for a point in the box that is far enough from every edge.
      const RingView r = outline_ring(*scene_.world, k);
      d = edge_distance(r, p);
      if (d >= scene_.min_clearance && !outside_box(box, p) && bg::within(p, r)) d = 0.0;
    }
    if (d < scene_.min_clearance) return false;
    anchor = Anchor{p, d - scene_.min_clearance};
  }
  if (covers(frame_, p)) return true;
  bool inside = false;
  const double d = frame_distance(scene_, p, inside);
  if (!inside && d > CLEARANCE_TOLERANCE) return false;
  frame_ = inside ? Anchor{p, d} : Anchor{};
  return true;
}

bool segment_samples_clear(const ClearanceScene& scene, Vec2 a, Vec2 b, ExemptMask exempt_first,
                           ExemptMask exempt_last) {
  ClearanceProbe probe(scene);
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double d = std::sqrt(dx * dx + dy * dy);
  const int n = tangent_intervals(d);
  if (n == 0) return probe.clear(a, exempt_first | exempt_last);
  const Vec2 u{dx / d, dy / d};
  const double h = d / n;
  for (int j = 0; j <= n; ++j) {
    const Vec2 at{a.x + j * h * u.x, a.y + j * h * u.y};
    const ExemptMask exempt = j == 0 ? exempt_first : (j == n ? exempt_last : 0u);
    if (!probe.clear(at, exempt)) return false;
  }
  return true;
}

}  // namespace agv
