#include "geometry/limit_contour.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <cmath>
#include <limits>
#include <polyclipping/clipper.hpp>
#include <vector>

namespace agv {
namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint, false, true>;  // counter-clockwise, closed
using BMulti = bg::model::multi_polygon<BPolygon>;

// A sampled point must clear the outline by this much more than the clearance, so that a contour
// accepted here passes any check of its points at the clearance.
constexpr double CLEARANCE_SLACK = 1e-7;  // m
// Steps of the search for the smallest growth that keeps the clearance at rounded corners.
constexpr int GROWTH_STEPS = 8;
constexpr int GROWTH_ATTEMPTS = 4;

// Offsets are Clipper's (integer coordinates, SCALE units per metre, round joins within ARC_TOLERANCE of
// the true arc): Boost's buffer simplifies its input by a thousandth of the distance, which leaves the
// chords of concave arcs as kinks no vehicle follows, and its inward buffers fall apart on fine polygons.
// A region that is eroded next is grown coarsely: an erosion costs about the square of the convex
// vertices it is given, and its result's convex corners are rounded afresh by the growth that follows.
constexpr double SCALE = 1e8;                  // integer units per metre
constexpr double ARC_TOLERANCE = 1e-6;         // m
constexpr double COARSE_ARC_TOLERANCE = 1e-4;  // m, before an erosion

using CPaths = ClipperLib::Paths;

CPaths offset(const CPaths& in, double distance, double tolerance = ARC_TOLERANCE) {
  ClipperLib::ClipperOffset o(2.0, tolerance * SCALE);
  o.AddPaths(in, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  CPaths out;
  o.Execute(out, distance * SCALE);
  return out;
}

CPaths to_paths(const BMulti& m) {
  CPaths out;
  for (const BPolygon& p : m) {
    ClipperLib::Path path;
    for (std::size_t i = 0; i + 1 < p.outer().size(); ++i)
      path.emplace_back(std::llround(p.outer()[i].x() * SCALE), std::llround(p.outer()[i].y() * SCALE));
    out.push_back(path);
  }
  return out;
}

// Clipper's integer coordinates back to metres (exact: they stay far below 2^53).
BPoint from_clipper(const ClipperLib::IntPoint& q) {
  return BPoint(static_cast<double>(q.X) / SCALE, static_cast<double>(q.Y) / SCALE);
}

// Outer rings only, counter-clockwise; holes (enclosed, unreachable) are left out.
BMulti to_multi(const CPaths& paths) {
  BMulti out;
  for (const ClipperLib::Path& path : paths) {
    if (!ClipperLib::Orientation(path)) continue;
    BPolygon p;
    for (const ClipperLib::IntPoint& q : path) bg::append(p.outer(), from_clipper(q));
    bg::append(p.outer(), from_clipper(path[0]));
    out.push_back(p);
  }
  return out;
}

BMulti as_multi(std::span<const Vec2> outline) {
  BPolygon p;
  for (const Vec2& v : outline) bg::append(p.outer(), BPoint(v.x, v.y));
  bg::append(p.outer(), BPoint(outline[0].x, outline[0].y));
  bg::correct(p);  // either order in, counter-clockwise out
  return BMulti{p};
}

// The region whose boundary is the contour, for a rounding radius above the clearance: the outline grown
// by clearance + growth, closed by the rounding radius (concave corners and notches narrower than it fill
// in) and then opened by it (convex corners turn on it). Where the opening falls apart into pieces that
// grow together again, their seams are concave kinks; the hull of the grown outline, opened, has none.
// The opening cuts into the grown region at sharp corners; the growth is what keeps the clearance there.
BMulti rounded_region(const BMulti& outline, double clearance, double rounding, double growth, bool hull) {
  const CPaths shape = to_paths(outline);
  CPaths eroded;
  if (hull) {
    BPolygon h;
    bg::convex_hull(to_multi(offset(shape, clearance + growth, COARSE_ARC_TOLERANCE)), h);
    eroded = offset(to_paths(BMulti{h}), -rounding);
  } else {
    eroded = offset(offset(shape, clearance + growth + rounding, COARSE_ARC_TOLERANCE), -2 * rounding);
  }
  if (eroded.empty()) return {};
  return to_multi(offset(eroded, rounding));
}

BMulti grown(const BMulti& outline, double distance) { return to_multi(offset(to_paths(outline), distance)); }

// Boost measures a point against every edge of a polygon (after a winding test over all of them), and a
// contour's few thousand samples against a fine outline made most of the time of defining an obstacle's
// size. The same figure as Boost's, to the bit for any point farther than a nanometre from the outline
// (a contour sample lies at the clearance): runs of edges, and blocks of runs, whose box lies farther than
// the nearest edge so far skipped (in order, so the first of equally near edges is kept, as Boost keeps
// it), the nearest measured by Boost's strategy. The previous point's nearest edge bounds the search from
// the start: consecutive samples have nearby nearest edges, and a bound never skips an edge as near as the
// nearest. Whether the point is inside is read from the nearest edge instead of a winding over all of
// them: the segment to the nearest boundary point crosses no edge, so the point lies on the inner side of
// that edge, or within the inner wedge of that vertex. Boost's winding test decides only where this could
// be mistaken: a point within a micrometre of the outline, or one whose side of the nearest edges is not
// clear beyond rounding.
class OutlineDistance {
 public:
  explicit OutlineDistance(const BMulti& outline);
  // Not thread-safe: keeps the point's nearest edge for the next.
  double operator()(Vec2 p);

 private:
  static constexpr std::size_t EDGE_RUN = 16;
  static constexpr std::size_t RUN_BLOCK = 16;
  struct Box {
    std::size_t first, last;  // edges first..last-1 between ring points first..last; or runs first..last-1
    Vec2 lo, hi;
  };
  // Whether v is inside, from its nearest edge i (squared distance best) and Boost's winding
  // test where that cannot decide.
  bool inside(Vec2 v, std::size_t i, double best) const;

  const BMulti& outline_;
  bool exact_ = true;  // more than one polygon, or holes: measured by Boost whole
  Vec2 lo_{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  Vec2 hi_{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
  std::vector<Box> runs_;
  std::vector<Box> blocks_;
  std::size_t hint_ = 0;  // the last point's nearest edge
};

OutlineDistance::OutlineDistance(const BMulti& outline) : outline_(outline) {
  exact_ = outline.size() != 1 || !outline.front().inners().empty();
  if (exact_) return;
  const auto& ring = outline.front().outer();
  const auto widen = [](Box& b, Vec2 lo, Vec2 hi) {
    b.lo = {std::min(b.lo.x, lo.x), std::min(b.lo.y, lo.y)};
    b.hi = {std::max(b.hi.x, hi.x), std::max(b.hi.y, hi.y)};
  };
  for (const BPoint& q : ring) {
    lo_.x = std::min(lo_.x, q.x());
    lo_.y = std::min(lo_.y, q.y());
    hi_.x = std::max(hi_.x, q.x());
    hi_.y = std::max(hi_.y, q.y());
  }
  for (std::size_t first = 0; first + 1 < ring.size(); first += EDGE_RUN) {
    const Vec2 start{ring[first].x(), ring[first].y()};
    Box run{first, std::min(first + EDGE_RUN, ring.size() - 1), start, start};
    for (std::size_t i = first; i <= run.last; ++i) {
      const Vec2 q{ring[i].x(), ring[i].y()};
      widen(run, q, q);
    }
    runs_.push_back(run);
  }
  for (std::size_t first = 0; first < runs_.size(); first += RUN_BLOCK) {
    Box block{first, std::min(first + RUN_BLOCK, runs_.size()), runs_[first].lo, runs_[first].hi};
    for (std::size_t r = first; r < block.last; ++r) widen(block, runs_[r].lo, runs_[r].hi);
    blocks_.push_back(block);
  }
}

bool OutlineDistance::inside(Vec2 v, std::size_t i, double best) const {
  const BPoint p(v.x, v.y);
  // Nearer than this (m²) the winding test decides: sides of the nearest edges are not taken on trust.
  constexpr double NEAR_OUTLINE = 1e-12;
  // A side product smaller than this part of its two lengths' product is left to the winding test.
  constexpr double UNCLEAR_SIDE = 1e-9;
  if (best < NEAR_OUTLINE) return bg::covered_by(p, outline_);
  const auto& ring = outline_.front().outer();
  const std::size_t m = ring.size() - 1;  // edges; the ring is closed
  const auto point = [&](std::size_t k) { return Vec2{ring[k].x(), ring[k].y()}; };
  // Sign of the side of q seen along direction e (1 left, -1 right, 0 unclear).
  const auto side = [&](Vec2 e, Vec2 q) {
    const double s = e.x * q.y - e.y * q.x;
    const double scale = std::sqrt((e.x * e.x + e.y * e.y) * (q.x * q.x + q.y * q.y));
    if (std::fabs(s) <= UNCLEAR_SIDE * scale) return 0;
    return s > 0.0 ? 1 : -1;
  };
  const Vec2 a = point(i);
  const Vec2 b = point(i + 1);
  const Vec2 e{b.x - a.x, b.y - a.y};
  const Vec2 w{v.x - a.x, v.y - a.y};
  // The nearest point as Boost's projection finds it: a, b or between them.
  const double c1 = w.x * e.x + w.y * e.y;
  const double c2 = e.x * e.x + e.y * e.y;
  if (c1 > 0.0 && c2 > c1) {
    const int s = side(e, w);
    if (s == 0) return bg::covered_by(p, outline_);
    return s > 0;  // counter-clockwise: inside on the left
  }
  // At a vertex: inside both edges' left sides at a convex one, either at a concave one.
  const std::size_t at = c1 <= 0.0 ? i : i + 1;
  const Vec2 corner = point(at);
  const Vec2 before = point(at == 0 ? m - 1 : at - 1);
  const Vec2 after = point(at == m ? 1 : at + 1);
  const Vec2 in{corner.x - before.x, corner.y - before.y};
  const Vec2 out{after.x - corner.x, after.y - corner.y};
  const Vec2 q{v.x - corner.x, v.y - corner.y};
  const int turn = side(in, out);
  const int s1 = side(in, q);
  const int s2 = side(out, q);
  if (turn == 0 || s1 == 0 || s2 == 0) return bg::covered_by(p, outline_);
  return turn > 0 ? (s1 > 0 && s2 > 0) : (s1 > 0 || s2 > 0);
}

double OutlineDistance::operator()(Vec2 v) {
  const BPoint p(v.x, v.y);
  if (exact_) return static_cast<double>(bg::distance(p, outline_));
  using Regular = bg::strategy::distance::projected_point<>;
  using Comparable = bg::strategy::distance::services::comparable_type<Regular>::type;
  const Comparable comparable;
  const auto& ring = outline_.front().outer();
  // Never below the nearest edge's: it only skips boxes, the nearest edge is still the first found.
  const double bound = comparable.apply(p, ring[hint_], ring[hint_ + 1]);
  double best = std::numeric_limits<double>::max();
  std::size_t nearest = 0;
  // A box's squared distance, less a relative margin for its own rounding: never above its edges'.
  const auto beyond = [&](const Box& b) {
    const double dx = std::max({b.lo.x - v.x, 0.0, v.x - b.hi.x});
    const double dy = std::max({b.lo.y - v.y, 0.0, v.y - b.hi.y});
    return (dx * dx + dy * dy) * (1 - 1e-9) > std::min(best, bound);
  };
  for (const Box& block : blocks_) {
    if (beyond(block)) continue;
    for (std::size_t r = block.first; r < block.last; ++r) {
      const Box& run = runs_[r];
      if (beyond(run)) continue;
      for (std::size_t i = run.first; i < run.last; ++i) {
        const double d = comparable.apply(p, ring[i], ring[i + 1]);
        if (d < best) {
          best = d;
          nearest = i;
        }
      }
    }
  }
  hint_ = nearest;
  // Outside the outline's box no point is inside.
  const bool in_box = v.x >= lo_.x && v.x <= hi_.x && v.y >= lo_.y && v.y <= hi_.y;
  if (in_box && inside(v, nearest, best)) return 0.0;
  return static_cast<double>(Regular().apply(p, ring[nearest], ring[nearest + 1]));
}

struct Resampled {
  std::vector<Vec2> points;  // count + 1, the last repeating the first
  std::vector<double> angles;
};

// Evenly spaced samples along the outer ring from its lowest point (the leftmost of the lowest), with
// the direction of travel of the ring there, unwrapped so that it grows by a full turn around.
bool resample(const BPolygon& region, int max_count, Resampled& out, Refusal& refusal) {
  const auto& ring = region.outer();
  const std::size_t m = ring.size() - 1;  // distinct vertices
  if (m < 3) return refuse(refusal, RefusalCode::not_buildable, "the contour degenerates");
  std::size_t start = 0;
  for (std::size_t i = 1; i < m; ++i) {
    const BPoint& a = ring[i];
    const BPoint& b = ring[start];
    if (a.y() < b.y() || (a.y() == b.y() && a.x() < b.x())) start = i;
  }
  std::vector<Vec2> v(m + 1);
  for (std::size_t i = 0; i <= m; ++i) {
    const BPoint& p = ring[(start + i) % m];
    v[i] = {p.x(), p.y()};
  }
  std::vector<double> along(m + 1, 0.0);
  for (std::size_t i = 1; i <= m; ++i)
    along[i] = along[i - 1] + std::hypot(v[i].x - v[i - 1].x, v[i].y - v[i - 1].y);
  const double length = along[m];
  const int n = static_cast<int>((length + COUNT_EPSILON) / SAMPLE_STEP);
  if (n < 3) return refuse(refusal, RefusalCode::not_buildable, "the contour degenerates");
  if (n > max_count) {
    return refuse(refusal, RefusalCode::too_large,
                  "the limit contour needs " + std::to_string(n) + " points, more than the " +
                      std::to_string(max_count) + " a contour holds");
  }
  out.points.assign(static_cast<std::size_t>(n) + 1, Vec2{});
  out.angles.assign(static_cast<std::size_t>(n) + 1, 0.0);
  // Samples first, then their directions: where a sample and both its neighbours lie on one edge of the
  // ring (a straight side), the edge's own; elsewhere (along arcs, which the ring draws as short edges)
  // the chord between the neighbours, which for even samples on an arc is the arc's tangent: the ring's
  // edge headings would step by its facets and make the curvature along the contour jitter.
  std::vector<std::size_t> on_edge(static_cast<std::size_t>(n));
  std::size_t seg = 0;
  for (int k = 0; k < n; ++k) {
    const double s = k * (length / n);
    while (seg + 1 < m && along[seg + 1] <= s) ++seg;
    const Vec2 a = v[seg];
    const Vec2 b = v[seg + 1];
    const double span = along[seg + 1] - along[seg];
    const double t = span > 0.0 ? (s - along[seg]) / span : 0.0;
    const auto at = static_cast<std::size_t>(k);
    out.points[at] = Vec2{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    on_edge[at] = seg;
  }
  out.points[static_cast<std::size_t>(n)] = out.points[0];
  double previous = 0.0;
  for (int k = 0; k < n; ++k) {
    const auto at = static_cast<std::size_t>(k);
    const auto before = static_cast<std::size_t>((k + n - 1) % n);
    const auto after = static_cast<std::size_t>((k + 1) % n);
    double heading = 0.0;
    if (on_edge[before] == on_edge[at] && on_edge[after] == on_edge[at]) {
      const Vec2 a = v[on_edge[at]];
      const Vec2 b = v[on_edge[at] + 1];
      heading = std::atan2(b.y - a.y, b.x - a.x);
    } else {
      const Vec2 a = out.points[before];
      const Vec2 b = out.points[after];
      heading = std::atan2(b.y - a.y, b.x - a.x);
    }
    const double angle = k == 0 ? heading : previous + std::remainder(heading - previous, TWO_PI);
    out.angles[at] = angle;
    previous = angle;
  }
  out.angles[static_cast<std::size_t>(n)] = out.angles[0] + TWO_PI;
  return true;
}

// The smallest distance of a sample from the outline (0 inside it).
double nearest_approach(const Resampled& r, const BMulti& outline) {
  OutlineDistance distance(outline);
  double nearest = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i + 1 < r.points.size(); ++i) nearest = std::min(nearest, distance(r.points[i]));
  return nearest;
}

bool keeps_clearance(const Resampled& r, const BMulti& outline, double clearance) {
  return nearest_approach(r, outline) >= clearance + CLEARANCE_SLACK;
}

// The largest turn between consecutive chords over their mean length (1/m).
double sharpest_turn(const Resampled& r) {
  const std::size_t n = r.points.size() - 1;
  double sharpest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = r.points[(i + n - 1) % n];
    const Vec2 b = r.points[i];
    const Vec2 d = r.points[i + 1];
    const double turn = std::fabs(
        std::remainder(std::atan2(d.y - b.y, d.x - b.x) - std::atan2(b.y - a.y, b.x - a.x), TWO_PI));
    sharpest = std::max(sharpest,
                        turn / ((std::hypot(b.x - a.x, b.y - a.y) + std::hypot(d.x - b.x, d.y - b.y)) / 2));
  }
  return sharpest;
}

bool sampled_region(const BMulti& region, int max_count, Resampled& out, Refusal& refusal) {
  if (region.size() != 1) return refuse(refusal, RefusalCode::not_buildable, "the contour falls apart");
  return resample(region.front(), max_count, out, refusal);
}

void store(const Resampled& r, ContourTable& out) {
  const int n = static_cast<int>(r.points.size()) - 1;
  for (int i = 0; i <= n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    out.points[at] = r.points[at];
    out.angles[at] = r.angles[at];
  }
  out.count = n;
  out.form = CLOSED_FORM;
}

double rounding_radius(const VehicleProfile& v) {
  return rounds_wider_than_clearance(v) ? v.min_turning_radius * LIMIT_ROUNDING_MARGIN : v.clearance;
}

}  // namespace

bool build_limit_contour(std::span<const Vec2> outline, const VehicleProfile& vehicle, int max_count,
                         ContourTable& out, Refusal& refusal) {
  if (outline.size() < 3) return refuse(refusal, RefusalCode::malformed, "an outline needs three points");
  const BMulti shape = as_multi(outline);
  const double c = vehicle.clearance;
  const double r = rounding_radius(vehicle);
  Resampled best;
  if (r <= c) {
    // Offsets are drawn within ARC_TOLERANCE of the true arcs: grown by what is missing until it keeps
    // the clearance.
    double growth = 0.0;
    for (int attempt = 0; attempt < GROWTH_ATTEMPTS; ++attempt) {
      if (!sampled_region(grown(shape, c + growth), max_count, best, refusal)) return false;
      const double missing = c + CLEARANCE_SLACK - nearest_approach(best, shape);
      if (missing <= 0.0) {
        store(best, out);
        return true;
      }
      growth += 2 * missing;
    }
    return refuse(refusal, RefusalCode::not_buildable, "the contour does not keep the clearance");
  }
  // The smallest growth (to a few tenths of a millimetre per metre of rounding) that keeps the clearance;
  // growing by the whole difference always does, the region then holding the outline grown by r.
  const double tightest = 1 / vehicle.min_turning_radius;
  const auto fits = [&](double growth, bool hull, Resampled& sampled, Refusal& reason) {
    if (!sampled_region(rounded_region(shape, c, r, growth, hull), max_count, sampled, reason)) return false;
    if (!keeps_clearance(sampled, shape, c))
      return refuse(reason, RefusalCode::not_buildable, "the contour does not keep the clearance");
    if (sharpest_turn(sampled) > tightest)
      return refuse(reason, RefusalCode::not_buildable,
                    "the contour turns tighter than the min turning radius");
    return true;
  };
  const double widest = (r - c) * 1.01;
  bool hull = false;
  if (!fits(widest, hull, best, refusal)) {
    hull = true;
    if (!fits(widest, hull, best, refusal)) return false;
  }
  double lo = 0.0;
  double hi = widest;
  Resampled trial;
  for (int step = 0; step < GROWTH_STEPS; ++step) {
    const double mid = (lo + hi) / 2;
    Refusal trial_refusal;
    if (fits(mid, hull, trial, trial_refusal)) {
      hi = mid;
      best = trial;
    } else {
      lo = mid;
    }
  }
  store(best, out);
  return true;
}

void outline_distances(std::span<const Vec2> outline, std::span<const Vec2> points, std::span<double> out) {
  const BMulti shape = as_multi(outline);
  OutlineDistance distance(shape);
  for (std::size_t i = 0; i < points.size() && i < out.size(); ++i) out[i] = distance(points[i]);
}

bool is_simple_polygon(std::span<const Vec2> vertices) {
  if (vertices.size() < 3) return false;
  BPolygon p = as_multi(vertices).front();
  if (!(std::fabs(bg::area(p)) > 0.0)) return false;
  return bg::is_valid(p);
}

bool build_frame_contour(double width, double height, const VehicleProfile& vehicle, int max_count,
                         ContourTable& out, Refusal& refusal) {
  const double c = vehicle.clearance;
  const double r = rounding_radius(vehicle);
  // Half the free space's sides; the rounding must leave a straight stretch on the shorter one.
  const double hx = width / 2 - c;
  const double hy = height / 2 - c;
  if (std::min(hx, hy) <= r)
    return refuse(refusal, RefusalCode::not_buildable,
                  "the field is too small for the clearance and the turning radius");
  BPolygon square;
  for (const BPoint& p :
       {BPoint(-hx, -hy), BPoint(hx, -hy), BPoint(hx, hy), BPoint(-hx, hy), BPoint(-hx, -hy)})
    bg::append(square.outer(), p);
  BMulti region{square};
  if (r > c) region = grown(grown(region, -r), r);
  Resampled sampled;
  if (!sampled_region(region, max_count, sampled, refusal)) return false;
  store(sampled, out);
  return true;
}

}  // namespace agv
