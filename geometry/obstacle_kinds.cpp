/*
 * Turns an obstacle, given as a rectangle, circle or polygon by size or as an entry of the shape
 * library, into one record with its outline, fill, limit contour and the features found along that
 * contour. A size is validated first, then made into a counter-clockwise outline from which
 * everything else is derived; a library entry brings its own outline and fill and has its contour
 * and features computed. Both paths clear the built flag before the contour is attempted and set
 * it as their last step, so a record left half filled by a refusal reads as not built.
 */
#include "geometry/obstacle_kinds.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/polygon/polygon.hpp>
#include <cmath>
#include <vector>

#include "geometry/limit_contour.h"

namespace agv {
namespace {

namespace bg = boost::geometry;
namespace gtl = boost::polygon;
using BPoint = bg::model::d2::point_xy<double>;

// Trapezoids are cut on an integer grid (Boost.Polygon): a micrometre, far below a pixel.
constexpr double FILL_SCALE = 1e6;
// A hull edge bridges a concavity when some sample it passes over lies this far inside it.
constexpr double BRIDGE_DEPTH = 1e-3;  // m

std::string number_text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// A full list drops the item and returns false. Callers here ignore the result, so they bound the
// number of items beforehand.
template <typename T, int N>
bool push(SmallList<T, N>& list, T item) {
  if (list.count >= N) return false;
  list.items[static_cast<std::size_t>(list.count)] = item;
  ++list.count;
  return true;
}

// A chord spanning 2*PI/n departs from its arc by radius * (1 - cos(PI/n)); solving for n and
// rounding up keeps that within CIRCLE_SAGITTA until the upper clamp applies. With a radius of 1
// and a sagitta of 0.01, PI / acos(0.99) is about 22.2, giving 23 vertices. The upper limit leaves
// one slot for the closing vertex that build_kind_shape writes at index n.
int circle_vertices(double radius) {
  const int n = static_cast<int>(std::ceil(PI / std::acos(1.0 - CIRCLE_SAGITTA / radius)));
  return std::clamp(n, MIN_CIRCLE_VERTICES, MAX_OUTLINE_POINTS - 1);
}

// The outline's vertices in the obstacle's frame, counter-clockwise for the rectangle and circle, as
// given for a polygon.
std::vector<Vec2> outline_of(const ObstacleSize& s) {
  std::vector<Vec2> v;
  switch (s.kind) {
    case KIND_RECTANGLE: {
      const double a = s.length / 2;
      const double b = s.width / 2;
      v = {{-a, -b}, {a, -b}, {a, b}, {-a, b}};
      break;
    }
    case KIND_CIRCLE: {
      const int n = circle_vertices(s.radius);
      for (int i = 0; i < n; ++i) {
        const double t = i * (TWO_PI / n) - HALF_PI;  // from the lowest point
        v.push_back({s.radius * std::cos(t), s.radius * std::sin(t)});
      }
      break;
    }
    case KIND_POLYGON:
      // The count must have passed check_polygon, or this range could run beyond the array.
      v.assign(s.points.begin(), s.points.begin() + s.count);
      break;
    default:
      break;
  }
  return v;
}

// Convex when the cross products of successive edges all share one sign, in either orientation.
// This holds only for simple polygons, since a pentagram also turns one way throughout;
// check_polygon has refused those before.
bool is_convex(const std::vector<Vec2>& v) {
  int sign = 0;
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = v[i], b = v[(i + 1) % n], c = v[(i + 2) % n];
    const double z = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    // A vertex in the middle of a straight side makes no turn and must not set the sign.
    if (z == 0.0) continue;
    const int s = z > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

// Vertical trapezoids of a simple polygon (Boost.Polygon): convex pieces that GL and the pictures fill
// alike, whatever the polygon's concavities.
bool trapezoids(const std::vector<Vec2>& v, FillPolygons& out) {
  using IPoint = gtl::point_data<long long>;
  using IPolygon = gtl::polygon_data<long long>;
  std::vector<IPoint> pts;
  // Rounding moves a coordinate by up to half a grid step: 1.2345678 m becomes 1234568 and comes
  // back as 1.234568 m.
  for (const Vec2& p : v) pts.emplace_back(std::llround(p.x * FILL_SCALE), std::llround(p.y * FILL_SCALE));
  IPolygon poly;
  poly.set(pts.begin(), pts.end());
  gtl::polygon_set_data<long long> set;
  set.insert(poly);
  std::vector<IPolygon> pieces;
  set.get_trapezoids(pieces);
  out.count = 0;
  for (const IPolygon& piece : pieces) {
    // Returning here leaves the earlier pieces in out, so the caller must treat the whole fill as
    // failed.
    if (out.count >= MAX_FILL_POLYGONS) return false;
    FillPolygon& f = out.items[static_cast<std::size_t>(out.count)];
    f.count = 0;
    for (auto it = piece.begin(); it != piece.end(); ++it) {
      const Vec2 q{static_cast<double>(it->x()) / FILL_SCALE, static_cast<double>(it->y()) / FILL_SCALE};
      if (f.count > 0) {
        const Vec2 first = f.points[0];
        const Vec2 last = f.points[static_cast<std::size_t>(f.count - 1)];
        // Skips a repeat of the last or first point kept, such as a closing vertex or a trapezoid
        // side shrunk to a point.
        if ((q.x == last.x && q.y == last.y) || (q.x == first.x && q.y == first.y)) continue;
      }
      if (f.count >= MAX_FILL_POLYGON_VERTICES) return false;
      f.points[static_cast<std::size_t>(f.count++)] = q;
    }
    // A piece with fewer than three distinct corners has no area; its slot is reused by the next
    // piece.
    if (f.count >= 3) ++out.count;
  }
  return true;
}

// The order matters: the count is checked before it bounds any indexing, and the costlier test for
// crossings runs last, on coordinates already known to be finite. The first failure found is the
// one reported.
bool check_polygon(const ObstacleSize& s, Refusal& refusal) {
  if (s.count < MIN_POLYGON_VERTICES || s.count > MAX_POLYGON_VERTICES) {
    return refuse(refusal, RefusalCode::out_of_range,
                  "a polygon has " + std::to_string(MIN_POLYGON_VERTICES) + " to " +
                      std::to_string(MAX_POLYGON_VERTICES) + " points, not " + std::to_string(s.count),
                  "points");
  }
  for (int i = 0; i < s.count; ++i) {
    const Vec2 p = s.points[static_cast<std::size_t>(i)];
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too.
    if (!(std::fabs(p.x) <= MAX_POLYGON_EXTENT && std::fabs(p.y) <= MAX_POLYGON_EXTENT)) {
      return refuse(
          refusal, RefusalCode::out_of_range,
          "outside -" + number_text(MAX_POLYGON_EXTENT) + " to " + number_text(MAX_POLYGON_EXTENT) + " m",
          "points/" + std::to_string(i));
    }
  }
  for (int i = 0; i < s.count; ++i) {
    const Vec2 a = s.points[static_cast<std::size_t>(i)];
    // The modulo includes the closing side, from the last point back to the first.
    const Vec2 b = s.points[static_cast<std::size_t>((i + 1) % s.count)];
    if (!(std::hypot(b.x - a.x, b.y - a.y) >= MIN_POLYGON_SIDE)) {
      return refuse(refusal, RefusalCode::out_of_range,
                    "the side to the next point is shorter than " + number_text(MIN_POLYGON_SIDE) + " m",
                    "points/" + std::to_string(i));
    }
  }
  if (!is_simple_polygon(std::span<const Vec2>(s.points.data(), static_cast<std::size_t>(s.count))))
    return refuse(refusal, RefusalCode::not_buildable, "not a simple polygon (its sides cross or touch)",
                  "points");
  return true;
}

// Both ends are allowed, and NaN is refused because it fails both comparisons.
bool within(double v, double lo, double hi, const char* name, Refusal& refusal) {
  if (v >= lo && v <= hi) return true;
  return refuse(refusal, RefusalCode::out_of_range,
                "outside " + number_text(lo) + " to " + number_text(hi) + " m", name);
}

// Turn from chord (a, b) to chord (b, c), counter-clockwise positive.
double turn_at(Vec2 a, Vec2 b, Vec2 c) {
  // The remainder brings the difference of headings into -PI to PI: from 170 to -170 degrees the
  // raw difference is -340, which becomes a left turn of 20.
  return std::remainder(std::atan2(c.y - b.y, c.x - b.x) - std::atan2(b.y - a.y, b.x - a.x), TWO_PI);
}

}  // namespace

// Only the dimensions of the given kind are looked at. A rectangle with both sides out of range is
// refused for its length, as the second test is then skipped.
bool check_obstacle_size(const ObstacleSize& size, Refusal& refusal) {
  switch (size.kind) {
    case KIND_RECTANGLE:
      return within(size.length, MIN_KIND_SIZE, MAX_KIND_SIDE, "length", refusal) &&
             within(size.width, MIN_KIND_SIZE, MAX_KIND_SIDE, "width", refusal);
    case KIND_CIRCLE:
      return within(size.radius, MIN_KIND_SIZE, MAX_CIRCLE_RADIUS, "radius", refusal);
    case KIND_POLYGON:
      return check_polygon(size, refusal);
    default:
      return refuse(refusal, RefusalCode::malformed, "not rectangle, circle or polygon", "kind");
  }
}

// The results are sample indices into the contour, so they hold only for this table and must be
// found again whenever it is rebuilt. The contour has to be counter-clockwise: both the concave
// turns and the depth under a bridge are read from signs.
void describe_contour(const ContourTable& c, SmallList<StraightRun, MAX_PIECES>& runs,
                      SmallList<int, MAX_PIECES>& pinned, SmallList<TangentCandidate, MAX_PIECES>& bridges) {
  runs.count = 0;
  pinned.count = 0;
  bridges.count = 0;
  const int n = c.count;
  if (n < 3) return;
  // Wraps indices on either side of the range, so with 100 samples point(-1) is sample 99.
  auto point = [&](int i) { return c.points[static_cast<std::size_t>(((i % n) + n) % n)]; };
  // Sample i of 0..n-1: sorting thousands of samples by point() spent most of its time wrapping indices.
  auto sample = [&](int i) { return c.points[static_cast<std::size_t>(i)]; };

  // Stretches of one direction: the resampling gives every sample on one edge the same angle.
  std::vector<StraightRun> found;
  int first = 0;
  // Runs one step past the last sample to close the final stretch; the i < n test keeps that step
  // from comparing an angle.
  for (int i = 1; i <= n; ++i) {
    const bool same =
        i < n && c.angles[static_cast<std::size_t>(i)] == c.angles[static_cast<std::size_t>(first)];
    if (same) continue;
    // Samples first..i-1 lie on one edge; the chord to sample i already cuts into the next.
    const int last = i - 1;
    // The difference counts intervals, not samples: samples 4 to 9 give 5.
    if (last - first >= MIN_RUN_SAMPLES) found.push_back({first, last});
    first = i;
  }
  if (static_cast<int>(found.size()) > MAX_PIECES) {
    // Keeps the longest runs, the earlier one on a tie, then restores their order along the
    // contour.
    std::stable_sort(found.begin(), found.end(),
                     [](StraightRun a, StraightRun b) { return a.last - a.first > b.last - b.first; });
    found.resize(MAX_PIECES);
    std::sort(found.begin(), found.end(), [](StraightRun a, StraightRun b) { return a.first < b.first; });
  }
  for (const StraightRun& r : found) push(runs, r);

  // On a counter-clockwise contour a negative turn bends inward. When there are too many, those
  // with the lowest indices are kept.
  for (int i = 0; i < n && pinned.count < MAX_PIECES; ++i) {
    if (turn_at(point(i - 1), point(i), point(i + 1)) < -CONCAVE_TURN) push(pinned, i);
  }

  // Bridges: hull vertices consecutive in index order with a sample well inside the edge between them.
  bg::model::multi_point<BPoint> samples;
  for (int i = 0; i < n; ++i) samples.push_back(BPoint(sample(i).x, sample(i).y));
  bg::model::ring<BPoint, false, true> ring;
  bg::convex_hull(samples, ring);
  // The hull returns coordinates, not indices. Sorting the indices by position lets each hull
  // vertex be found by binary search instead of a scan over all samples.
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  auto before = [&](int a, int b) {
    const Vec2 p = sample(a), q = sample(b);
    return p.x < q.x || (p.x == q.x && p.y < q.y);
  };
  std::sort(order.begin(), order.end(), before);
  std::vector<int> hull;
  for (const BPoint& h : ring) {
    const auto it = std::lower_bound(order.begin(), order.end(), Vec2{h.x(), h.y()}, [&](int a, Vec2 q) {
      const Vec2 p = sample(a);
      return p.x < q.x || (p.x == q.x && p.y < q.y);
    });
    // Exact equality works because the hull's vertices are input points, passed through without
    // arithmetic.
    if (it != order.end() && sample(*it).x == h.x() && sample(*it).y == h.y()) hull.push_back(*it);
  }
  // Sorting puts the hull vertices in contour order, and removing duplicates drops the closed
  // ring's repeated first point.
  std::sort(hull.begin(), hull.end());
  hull.erase(std::unique(hull.begin(), hull.end()), hull.end());
  for (std::size_t h = 0; h + 1 < hull.size() && bridges.count < MAX_PIECES; ++h) {
    const int i = hull[h];
    const int j = hull[h + 1];
    // Neighbouring samples have nothing between them to bridge.
    if (j - i < 2) continue;
    const Vec2 a = sample(i);
    const Vec2 b = sample(j);
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    double deepest = 0.0;
    for (int m = i + 1; m < j; ++m) {
      const Vec2 p = sample(m);
      // The signed distance of p to the left of the edge, which is the inner side. For a = (0, 0),
      // b = (4, 0) and p = (2, 0.5) it is 4 * 0.5 / 4 = 0.5 m, deep enough for a bridge.
      deepest = std::max(deepest, ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / len);
    }
    if (deepest > BRIDGE_DEPTH) push(bridges, TangentCandidate{i, j});
  }
}

bool build_kind_shape(const ObstacleSize& size, const VehicleProfile& vehicle, KindShape& out,
                      Refusal& refusal) {
  if (!check_obstacle_size(size, refusal)) return false;
  std::vector<Vec2> outline = outline_of(size);
  if (size.kind == KIND_POLYGON) {
    // Counter-clockwise like every outline, so the fill and the label read it one way.
    double twice_area = 0.0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const Vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
      // Shoelace sum, positive for counter-clockwise order: a square with corners at plus and
      // minus 1 adds 2 per side, 8 in all, twice its area of 4.
      twice_area += a.x * b.y - b.x * a.y;
    }
    // The stored size keeps the order given, so after a reversal an index into the outline no
    // longer matches one into size.points.
    if (twice_area < 0) std::reverse(outline.begin(), outline.end());
  }
  const char* dimension = size.kind == KIND_RECTANGLE ? "length"
                          : size.kind == KIND_CIRCLE  ? "radius"
                                                      : "points";
  KindShape& s = out;
  s.built = false;
  if (!build_limit_contour(outline, vehicle, MAX_OBSTACLE_CONTOUR, s.limit, refusal)) {
    // The contour builder fills the refusal without a pointer, so the input to blame is named
    // here.
    refusal.pointer = dimension;
    return false;
  }
  const bool convex = is_convex(outline);
  s.fills.count = 0;
  // A convex outline is filled whole, as one piece of n vertices from 0; any other leaves
  // fill_pieces empty and uses the trapezoids.
  if (!convex && !trapezoids(outline, s.fills)) {
    return refuse(refusal, RefusalCode::too_large,
                  "the polygon's fill needs more than " + std::to_string(MAX_FILL_POLYGONS) + " pieces",
                  "points");
  }
  const int n = static_cast<int>(outline.size());
  for (int i = 0; i < n; ++i)
    s.outline.points[static_cast<std::size_t>(i)] = outline[static_cast<std::size_t>(i)];
  // The closing vertex lies beyond the count, so the array needs n + 1 slots.
  s.outline.points[static_cast<std::size_t>(n)] = outline[0];
  s.outline.count = n;
  s.fill_pieces.count = 0;
  if (convex) push(s.fill_pieces, FillPiece{0, n});
  // The label at the outline's centroid (the origin for the rectangle and the circle).
  bg::model::polygon<BPoint, false, true> poly;
  for (const Vec2& p : outline) bg::append(poly.outer(), BPoint(p.x, p.y));
  // The ring type is declared closed, so the centroid expects the first point again at the end.
  bg::append(poly.outer(), BPoint(outline[0].x, outline[0].y));
  BPoint centre(0.0, 0.0);
  if (size.kind == KIND_POLYGON) bg::centroid(poly, centre);
  s.reference_point = {centre.x(), centre.y()};
  describe_contour(s.limit, s.runs, s.pinned_points, s.bridges);
  s.library_shape = 0;
  s.size = size;
  s.clearance = vehicle.clearance;
  s.min_turning_radius = vehicle.min_turning_radius;
  s.built = true;
  return true;
}

// No size is involved, so a refusal is passed on without naming a dimension.
bool build_library_kind(const ShapeEntry& shape, int t, const VehicleProfile& vehicle, KindShape& out,
                        Refusal& refusal) {
  out.built = false;
  const int n = shape.outline.count;
  if (!build_limit_contour(std::span<const Vec2>(shape.outline.points.data(), static_cast<std::size_t>(n)),
                           vehicle, MAX_OBSTACLE_CONTOUR, out.limit, refusal))
    return false;
  // The inclusive bound copies the closing vertex stored after the counted ones.
  for (int i = 0; i <= n; ++i)
    out.outline.points[static_cast<std::size_t>(i)] = shape.outline.points[static_cast<std::size_t>(i)];
  out.outline.count = n;
  out.fill_pieces = shape.fill_pieces;
  out.fills.count = 0;
  out.reference_point = shape.reference_point;
  describe_contour(out.limit, out.runs, out.pinned_points, out.bridges);
  out.library_shape = t;
  // Clears any size left from an earlier use of the record; the shape is identified by
  // library_shape instead.
  out.size = ObstacleSize{};
  out.clearance = vehicle.clearance;
  out.min_turning_radius = vehicle.min_turning_radius;
  out.built = true;
  return true;
}

}  // namespace agv
