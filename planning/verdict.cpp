#include "planning/verdict.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "planning/geometry_views.h"

namespace agv {
namespace bg = boost::geometry;
namespace {

constexpr double FAR = std::numeric_limits<double>::infinity();
constexpr int WALL = MAX_OBSTACLES + 1;  // index of the wall among the distance anchors

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The change from heading a to b within half a turn either way.
double heading_change(double a, double b) {
  const double d = b - a;
  return std::fabs(d) < HALF_PI ? d : std::remainder(d, TWO_PI);
}

RingView outline_ring(const VerdictScene& scene, int k) {
  const OutlineTable& o = scene.world->slots[at(k)].outline;
  return RingView{o.points.data(), o.points.data() + o.count + 1};
}

BoundingBox box_of(std::span<const Vec2> points) {
  BoundingBox b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Vec2& p : points) {
    b.min_x = std::min(b.min_x, p.x);
    b.min_y = std::min(b.min_y, p.y);
    b.max_x = std::max(b.max_x, p.x);
    b.max_y = std::max(b.max_y, p.y);
  }
  return b;
}

double box_gap(const BoundingBox& a, const BoundingBox& b) {
  const double dx = std::max({a.min_x - b.max_x, 0.0, b.min_x - a.max_x});
  const double dy = std::max({a.min_y - b.max_y, 0.0, b.min_y - a.max_y});
  return std::sqrt(dx * dx + dy * dy);
}

std::array<Vec2, 5> box_ring(const BoundingBox& b) {
  return {Vec2{b.min_x, b.min_y}, Vec2{b.max_x, b.min_y}, Vec2{b.max_x, b.max_y}, Vec2{b.min_x, b.max_y},
          Vec2{b.min_x, b.min_y}};
}

// Distance from a point or a placed footprint to the wall: 0 unless it lies inside the field, which is
// convex, so a footprint lies inside when its vertices do.
bool inside_field(const RingView& field, Vec2 p) { return bg::within(p, field); }
bool inside_field(const RingView& field, const RingView& ring) {
  return std::all_of(ring.first, ring.last, [&](Vec2 p) { return bg::within(p, field); });
}

double wall_distance(const VerdictScene& scene, Vec2 p) {
  const RingView field{scene.field.data(), scene.field.data() + scene.field.size()};
  if (!inside_field(field, p)) return 0.0;
  return bg::distance(p, LineView{field.first, field.last});
}
// A footprint inside the convex field is nearest to its edge at one of its vertices (the distance to the
// edge is concave inside a convex field), so the vertices are measured: Boost.Geometry's ring-to-line
// distance would first collect the crossings of the two in a container allocated on every call.
double wall_distance(const VerdictScene& scene, const RingView& ring) {
  const RingView field{scene.field.data(), scene.field.data() + scene.field.size()};
  if (!inside_field(field, ring)) return 0.0;
  double d = FAR;
  for (const Vec2* v = ring.first; v != ring.last; ++v)
    d = std::min(d, bg::distance(*v, LineView{field.first, field.last}));
  return d;
}

// Lower bounds that let most distances go unmeasured: the last measured distance to each outline less
// how far any point of the moving geometry has gone since (no point moves farther than that bound).
struct Anchors {
  std::array<double, MAX_OBSTACLES + 2> distance{};
  std::array<double, MAX_OBSTACLES + 2> travel{};
  void reset() {
    distance.fill(-FAR);
    travel.fill(0.0);
  }
  void move(double by) {
    for (double& t : travel) t += by;
  }
  double bound(int k) const { return distance[at(k)] - travel[at(k)]; }
  void set(int k, double d) {
    distance[at(k)] = d;
    travel[at(k)] = 0.0;
  }
};

// Boost.Geometry's winding code of p against the outline (1 inside, 0 on it, -1 outside), from its own
// strategy applied to the edges as its ring walk presents them (a counter-clockwise ring reversed), but
// only to the runs whose x range reaches p.x: an edge wholly left or right of p.x (beyond the margin of
// the strategy's equality test) neither counts nor touches, and the count is a sum, so the order in
// which the runs are walked changes nothing.
int winding_code(Vec2 p, const RingView& o, const OutlineChunks& chunks) {
  using Winding = bg::strategy::within::cartesian_winding<>;
  Winding::state_type state;
  const int edges = static_cast<int>(o.last - o.first) - 1;
  for (int c = 0; c < chunks.count; ++c) {
    const BoundingBox& b = chunks.boxes[at(c)];
    if (p.x < b.min_x - OUTSIDE_BOX_MARGIN || p.x > b.max_x + OUTSIDE_BOX_MARGIN) continue;
    for (int e = c * OUTLINE_CHUNK; e < std::min((c + 1) * OUTLINE_CHUNK, edges); ++e) {
      if (!Winding::apply(p, o.first[e + 1], o.first[e], state)) return Winding::result(state);
    }
  }
  return Winding::result(state);
}

// Distance between a placed footprint (box fbox) and an outline, 0 where they overlap. Boost.Geometry's
// own polygon-to-polygon distance first computes every crossing of the two (about 150 us against the
// ellipse's 600-point outline). Two simple polygons overlap when a vertex of one lies in the other or
// their edges cross; otherwise their distance is that of a vertex of one to an edge of the other. So one
// footprint vertex is located against the outline, and only the outline edges that come nearer to the
// footprint's box than the best distance so far (and than `below`) are measured against the footprint:
// a run of edges whose box is that far is passed over at once.
double footprint_distance(const RingView& f, const BoundingBox& fbox, const RingView& o,
                          const BoundingBox& obox, const OutlineChunks& chunks, double below) {
  // A vertex outside the outline's box is outside the outline (as covered_by finds it).
  if (!outside_box(obox, *f.first) && winding_code(*f.first, o, chunks) >= 0) return 0.0;
  double best = FAR;
  const int edges = static_cast<int>(o.last - o.first) - 1;
  for (int c = 0; c < chunks.count; ++c) {
    const BoundingBox& cb = chunks.boxes[at(c)];
    // Each edge's own test below fails whenever its run's does: its box lies in the run's, and r only
    // shrinks.
    const double rc = std::min(best, below);
    if (cb.max_x < fbox.min_x - rc || cb.min_x > fbox.max_x + rc || cb.max_y < fbox.min_y - rc ||
        cb.min_y > fbox.max_y + rc) {
      continue;
    }
    for (int e = c * OUTLINE_CHUNK; e < std::min((c + 1) * OUTLINE_CHUNK, edges); ++e) {
      const Vec2 a = o.first[e];
      const Vec2 b = o.first[e + 1];
      const double r = std::min(best, below);
      if (std::max(a.x, b.x) < fbox.min_x - r || std::min(a.x, b.x) > fbox.max_x + r ||
          std::max(a.y, b.y) < fbox.min_y - r || std::min(a.y, b.y) > fbox.max_y + r) {
        continue;
      }
      // Outside the footprint a's distance to it is that to its edges. Inside, the outline either crosses
      // the footprint's edges at an edge near the box, which the loop reaches, or lies wholly inside,
      // which the test after the loop finds: either way the distance is 0.
      best = std::min(best, bg::distance(a, LineView{f.first, f.last}));
      if (best <= 0.0) return 0.0;
      const bg::model::referring_segment<const Vec2> edge(a, b);
      for (const Vec2* v = f.first; v + 1 != f.last; ++v) {
        if (bg::intersects(edge, bg::model::referring_segment<const Vec2>(v[0], v[1]))) return 0.0;
        best = std::min(best, bg::distance(*v, edge));
      }
    }
  }
  if (best < FAR && bg::within(*o.first, f)) return 0.0;
  return best;
}

// Outside the box the distance to the ring is that to its edges (Boost.Geometry's same range walk).
double outline_distance(Vec2 p, const BoundingBox&, const RingView& o, const BoundingBox& obox,
                        const OutlineChunks&, double) {
  return outside_box(obox, p) ? bg::distance(p, LineView{o.first, o.last}) : bg::distance(p, o);
}
double outline_distance(const RingView& f, const BoundingBox& fbox, const RingView& o,
                        const BoundingBox& obox, const OutlineChunks& chunks, double below) {
  return footprint_distance(f, fbox, o, obox, chunks, below);
}

struct Nearest {
  double distance = FAR;
  int slot = 0;
};

// The smallest distance from g (bounding box box) to the outlines, measured exactly only where it could
// be below `below`; a result at or above `below` may be a lower bound.
template <class Geometry>
Nearest nearest_outline(const VerdictScene& scene, const Geometry& g, const BoundingBox& box,
                        Anchors& anchors, double below, int& exact) {
  Nearest best{below, 0};
  bool found = false;
  for (int k = 1; k <= scene.obstacle_count; ++k) {
    if (!scene.present[at(k)]) continue;
    const double lower = std::max(anchors.bound(k), box_gap(box, scene.boxes[at(k)]));
    if (lower >= best.distance) continue;
    const double d = outline_distance(g, box, outline_ring(scene, k), scene.boxes[at(k)], scene.chunks[at(k)],
                                      best.distance);
    exact += 1;
    // A footprint distance at or above the cut-off is not measured exactly, but the true one is as large.
    anchors.set(k, std::min(d, best.distance));
    if (d < best.distance) best = Nearest{d, k}, found = true;
  }
  if (anchors.bound(WALL) < best.distance) {
    const double d = wall_distance(scene, g);
    exact += 1;
    anchors.set(WALL, d);
    if (d < best.distance) best = Nearest{d, FRAME_SLOT}, found = true;
  }
  if (!found) best.slot = 0;
  return best;
}

// Records the first failure of a kind and keeps its worst value.
struct ReasonTrack {
  bool failed = false;
  VerdictReason reason;
  void fail(VerdictKind kind, int sample, double s, double limit) {
    if (failed) return;
    failed = true;
    reason.kind = kind;
    reason.sample = sample;
    reason.s = s;
    reason.limit = limit;
  }
};

// Distance 0 is an overlap (or a touch) whatever the margin.
bool body_fails(double distance, double margin) { return distance <= 0.0 || distance < margin; }

double footprint_reach(const VerdictLimits& limits) {
  double r = 0.0;
  for (int i = 0; i < limits.footprint_count; ++i)
    r = std::max(r, std::hypot(limits.footprint[at(i)].x, limits.footprint[at(i)].y));
  return r;
}

}  // namespace

bool heading_reverses(double from, double to) {
  // Most changes are small and need no reduction: below half a turn the remainder is the change itself.
  const double d = to - from;
  if (std::fabs(d) <= REVERSAL_TURN) return false;
  return std::fabs(std::remainder(d, TWO_PI)) > REVERSAL_TURN;
}

const char* verdict_kind_name(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::CURVATURE:
      return "curvature";
    case VerdictKind::KINK:
      return "kink";
    case VerdictKind::CLEARANCE:
      return "clearance";
    case VerdictKind::BODY:
      return "body";
    case VerdictKind::CUSP:
      return "cusp";
  }
  return "";
}

void set_footprint(VerdictLimits& limits, std::span<const Vec2> vertices) {
  assert(vertices.size() >= 3 && vertices.size() <= MAX_FOOTPRINT_VERTICES);
  const int n = static_cast<int>(vertices.size());
  double area = 0.0;
  for (int i = 0; i < n; ++i) {
    const Vec2 a = vertices[at(i)];
    const Vec2 b = vertices[at((i + 1) % n)];
    area += a.x * b.y - b.x * a.y;
  }
  for (int i = 0; i < n; ++i) limits.footprint[at(i)] = vertices[at(area >= 0.0 ? i : n - 1 - i)];
  limits.footprint[at(n)] = limits.footprint[0];
  limits.footprint_count = n;
}

void prepare_verdict_scene(const WorldContours& world, int obstacle_count, VerdictScene& scene) {
  assert(obstacle_count >= 0 && obstacle_count <= MAX_OBSTACLES);
  scene.world = &world;
  scene.obstacle_count = obstacle_count;
  scene.present.fill(false);
  for (int k = 1; k <= obstacle_count; ++k) {
    const OutlineTable& o = world.slots[at(k)].outline;
    scene.present[at(k)] = o.count >= 3;
    if (!scene.present[at(k)]) continue;
    scene.boxes[at(k)] = box_of(std::span<const Vec2>(o.points.data(), at(o.count + 1)));
    OutlineChunks& chunks = scene.chunks[at(k)];
    chunks.count = 0;
    for (int e = 0; e < o.count; e += OUTLINE_CHUNK) {
      const int last = std::min(e + OUTLINE_CHUNK, o.count);  // the run's edges end at this point
      chunks.boxes[at(chunks.count++)] = box_of(std::span<const Vec2>(o.points.data() + e, at(last - e + 1)));
    }
  }
  // The frame's outline runs round its outer square and its inner one: the outer is its bounding box, the
  // inner that of the points off the outer square.
  const OutlineTable& frame = world.slots[FRAME_SLOT].outline;
  const std::span<const Vec2> points(frame.points.data(), at(frame.count));
  const BoundingBox outer = box_of(points);
  BoundingBox inner{FAR, FAR, -FAR, -FAR};
  for (const Vec2& p : points) {
    if (p.x == outer.min_x || p.x == outer.max_x || p.y == outer.min_y || p.y == outer.max_y) continue;
    inner.min_x = std::min(inner.min_x, p.x);
    inner.min_y = std::min(inner.min_y, p.y);
    inner.max_x = std::max(inner.max_x, p.x);
    inner.max_y = std::max(inner.max_y, p.y);
  }
  assert(inner.min_x < inner.max_x && inner.min_y < inner.max_y);
  scene.field = box_ring(inner);
  scene.wall_outer = box_ring(outer);
}

void place_footprint(const VerdictLimits& limits, Pose pose, std::span<Vec2> out) {
  assert(out.size() >= at(limits.footprint_count + 1));
  const double c = std::cos(pose.theta);
  const double s = std::sin(pose.theta);
  for (int i = 0; i <= limits.footprint_count; ++i) {
    const Vec2 v = limits.footprint[at(i)];
    out[at(i)] = Vec2{pose.x + (c * v.x - s * v.y), pose.y + (s * v.x + c * v.y)};
  }
}

const VerdictReason* find_reason(const PathVerdict& v, VerdictKind kind) {
  for (int i = 0; i < v.reason_count; ++i) {
    if (v.reasons[at(i)].kind == kind) return &v.reasons[at(i)];
  }
  return nullptr;
}

namespace {

// What judging samples first..last - 1 finds: the first failure of each kind there and the running
// figures, so that runs judged apart and joined in order give what one run over all of them gives.
struct PartVerdict {
  std::array<ReasonTrack, VERDICT_KINDS> track{};
  bool failed = false;
  int failed_at = 0;  // the sample where it first failed
  double worst_curvature = 0.0;
  double max_kink = 0.0;
  Nearest point{FAR, 0};
  Nearest nearest{FAR, 0};
  int cusps = 0;
  int placements = 0;
  int exact_distances = 0;
};

// Judges samples first..last - 1 (each with the step from the sample before it) into part; in
// FIRST_FAILURE mode it stops after the first sample that fails, or as soon as stop() says so.
template <typename Stop>
void judge_samples(const VerdictScene& scene, const VerdictLimits& limits, const VerdictPath& path,
                   const VerdictSampleOut& out, VerdictMode mode, int first, int last, PartVerdict& part,
                   const Stop& stop) {
  const bool whole = mode == VerdictMode::WHOLE_PATH;
  const double curvature_limit = 1.0 / limits.min_turning_radius;
  const double curvature_bound = curvature_limit * (1.0 + CURVATURE_TOLERANCE);
  const double clearance_limit = limits.clearance - CLEARANCE_TOLERANCE;
  const double reach = footprint_reach(limits);
  const bool body = limits.footprint_count >= 3;
  // Without the figures, a distance is measured only where it could fail: below the limit (a body
  // distance of 0 fails whatever the margin).
  const double point_cut = clearance_limit;
  const double body_cut = std::max(limits.body_margin, std::numeric_limits<double>::min());

  auto& track = part.track;
  bool& failed = part.failed;
  auto fail = [&](VerdictKind kind, int j, double s, double limit) {
    track[at(static_cast<int>(kind))].fail(kind, j, s, limit);
    if (!failed) part.failed_at = j;
    failed = true;
  };
  Nearest& point = part.point;
  Nearest& nearest = part.nearest;
  Anchors point_anchors;
  Anchors body_anchors;
  point_anchors.reset();
  body_anchors.reset();
  std::array<Vec2, MAX_FOOTPRINT_VERTICES + 1> placed{};
  const std::span<Vec2> ring_out(placed.data(), at(limits.footprint_count + 1));
  const RingView ring{placed.data(), placed.data() + limits.footprint_count + 1};
  auto place = [&](Pose q, int j, double s, bool at_sample) {
    place_footprint(limits, q, ring_out);
    part.placements += 1;
    const bool exact = at_sample && !out.body_clearance.empty();
    // Only a distance below the smallest so far matters (or below the limit, before it first fails).
    const double below = exact ? FAR : (whole ? nearest.distance : body_cut);
    const Nearest d =
        nearest_outline(scene, ring, box_of(ring_out), body_anchors, below, part.exact_distances);
    if (exact) out.body_clearance[at(j)] = d.distance;
    if (d.distance < nearest.distance) nearest = d;
    if (body_fails(d.distance, limits.body_margin)) fail(VerdictKind::BODY, j, s, limits.body_margin);
  };

  double& worst_curvature = part.worst_curvature;
  for (int j = first; j < last && !(failed && !whole) && !stop(); ++j) {
    const Pose b = path.samples[at(j)];
    // Curvature, kinks and cusps.
    const double k = std::fabs(path.curvature[at(j)]);
    worst_curvature = std::max(worst_curvature, k);
    if (k > curvature_bound) fail(VerdictKind::CURVATURE, j, path.s[at(j)], curvature_limit);
    const Pose a = j > 0 ? path.samples[at(j - 1)] : b;
    const double turn = heading_change(a.theta, b.theta);
    if (j > 0 && heading_reverses(a.theta, b.theta)) {
      part.cusps += 1;
      if (!limits.cusps_allowed) fail(VerdictKind::CUSP, j, path.s[at(j)], 0.0);
    } else if (std::fabs(turn) > KINK_ANGLE) {
      part.max_kink = std::max(part.max_kink, std::fabs(turn));
      const double chord = std::hypot(b.x - a.x, b.y - a.y);
      const double kink = chord > 0.0 ? std::fabs(turn) / chord : std::numeric_limits<double>::max();
      worst_curvature = std::max(worst_curvature, kink);
      if (kink > curvature_bound) fail(VerdictKind::KINK, j, path.s[at(j)], KINK_ANGLE);
    }

    // The reference point at the sample.
    if (j > 0) point_anchors.move(std::hypot(b.x - a.x, b.y - a.y));
    const Vec2 p{b.x, b.y};
    const bool exact = !out.clearance.empty();
    const double below = exact ? FAR : (whole ? point.distance : point_cut);
    const Nearest d = nearest_outline(scene, p, BoundingBox{p.x, p.y, p.x, p.y}, point_anchors, below,
                                      part.exact_distances);
    if (exact) out.clearance[at(j)] = d.distance;
    if (d.distance < point.distance) point = d;
    if (d.distance < clearance_limit) fail(VerdictKind::CLEARANCE, j, path.s[at(j)], clearance_limit);

    // The footprint swept from the sample before to this one, and placed at it.
    if (!body) continue;
    if (j == 0) {
      place(b, 0, path.s[0], true);
      continue;
    }
    const double moved = std::hypot(b.x - a.x, b.y - a.y) + reach * std::fabs(turn);
    const int steps = std::max(1, static_cast<int>(std::ceil(moved / SWEEP_STEP)));
    const double step_move = moved / steps;
    for (int i = 1; i < steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      body_anchors.move(step_move);
      place(Pose{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.theta + t * turn}, j,
            path.s[at(j - 1)] + t * (path.s[at(j)] - path.s[at(j - 1)]), false);
    }
    body_anchors.move(step_move);
    place(b, j, path.s[at(j)], true);
  }
}

// Appends the part that follows `into`'s samples: its figures taken as one run would have taken them (a
// distance replaces the smallest only when strictly below it, so the earlier of two equal ones stays).
void join_part(PartVerdict& into, const PartVerdict& next) {
  for (int kind = 0; kind < VERDICT_KINDS; ++kind) {
    const ReasonTrack& t = next.track[at(kind)];
    if (t.failed && !into.track[at(kind)].failed) into.track[at(kind)] = t;
  }
  if (next.failed && !into.failed) into.failed_at = next.failed_at;
  into.failed = into.failed || next.failed;
  into.worst_curvature = std::max(into.worst_curvature, next.worst_curvature);
  into.max_kink = std::max(into.max_kink, next.max_kink);
  if (next.point.distance < into.point.distance) into.point = next.point;
  if (next.nearest.distance < into.nearest.distance) into.nearest = next.nearest;
  into.cusps += next.cusps;
  into.placements += next.placements;
  into.exact_distances += next.exact_distances;
}

PathVerdict finish_verdict(const VerdictLimits& limits, const PartVerdict& part) {
  PathVerdict v;
  v.judged = true;
  const bool body = limits.footprint_count >= 3;
  std::array<ReasonTrack, VERDICT_KINDS> track = part.track;
  const Nearest point = part.point;
  const Nearest nearest = part.nearest;
  v.cusps = part.cusps;
  v.max_kink = part.max_kink;
  v.placements = part.placements;
  v.exact_distances = part.exact_distances;
  v.max_curvature = part.worst_curvature;
  v.min_clearance = point.distance;
  v.clearance_slot = point.slot;
  v.min_body_clearance = body ? nearest.distance : point.distance;
  v.body_slot = body ? nearest.slot : point.slot;
  auto value = [&](VerdictKind kind, double x, int slot) {
    VerdictReason& r = track[at(static_cast<int>(kind))].reason;
    r.value = x;
    r.slot = slot;
  };
  value(VerdictKind::CURVATURE, part.worst_curvature, 0);
  value(VerdictKind::KINK, v.max_kink, 0);
  value(VerdictKind::CLEARANCE, point.distance, point.slot);
  value(VerdictKind::BODY, nearest.distance, nearest.slot);
  value(VerdictKind::CUSP, v.cusps, 0);
  for (const ReasonTrack& t : track) {
    if (t.failed) v.reasons[at(v.reason_count++)] = t.reason;
  }
  v.feasible = v.reason_count == 0;
  return v;
}

bool check_path(const VerdictScene& scene, const VerdictPath& path, const VerdictSampleOut& out) {
  const int n = static_cast<int>(path.samples.size());
  assert(path.s.size() == path.samples.size() && path.curvature.size() == path.samples.size());
  assert(out.clearance.empty() || static_cast<int>(out.clearance.size()) >= n);
  assert(out.body_clearance.empty() || static_cast<int>(out.body_clearance.size()) >= n);
  (void)out;
  return n > 0 && scene.world != nullptr;
}

}  // namespace

PathVerdict judge_path(const VerdictScene& scene, const VerdictLimits& limits, const VerdictPath& path,
                       const VerdictSampleOut& out, VerdictMode mode) {
  if (!check_path(scene, path, out)) return PathVerdict{};
  PartVerdict part;
  judge_samples(scene, limits, path, out, mode, 0, static_cast<int>(path.samples.size()), part,
                [] { return false; });
  return finish_verdict(limits, part);
}

PathVerdict judge_path_in_parts(const VerdictScene& scene, const VerdictLimits& limits,
                                const VerdictPath& path, JobPool* pool, int helpers) {
  if (!check_path(scene, path, {})) return PathVerdict{};
  const int n = static_cast<int>(path.samples.size());
  const int parts =
      pool == nullptr || helpers <= 0 ? 1 : std::clamp(n / VERDICT_PART_SAMPLES, 1, MAX_VERDICT_PARTS);
  std::array<PartVerdict, MAX_VERDICT_PARTS> judged;
  // A part after one that has failed is never read: it stops (or never starts) once one before it fails.
  std::atomic<int> first_failed{parts};
  const auto job = [&](int i) {
    PartVerdict& part = judged[at(i)];
    part = PartVerdict{};
    const auto stop = [&] { return first_failed.load(std::memory_order_relaxed) < i; };
    judge_samples(scene, limits, path, {}, VerdictMode::FIRST_FAILURE,
                  static_cast<int>(std::int64_t{n} * i / parts),
                  static_cast<int>(std::int64_t{n} * (i + 1) / parts), part, stop);
    if (!part.failed) return;
    for (int seen = first_failed.load(); i < seen && !first_failed.compare_exchange_weak(seen, i);) {
    }
  };
  if (parts == 1) {
    job(0);
  } else {
    pool->run(parts, helpers, [&job](int i, int) { job(i); });
  }
  PartVerdict joined = judged[0];
  for (int i = 1; i < parts && !joined.failed; ++i) join_part(joined, judged[at(i)]);
  return finish_verdict(limits, joined);
}

}  // namespace agv
