/*
 * Turns touching indices and points into sample counts, lengths and directions for arcs and
 * tangents. Contour indices first pass through reduced_index or a clamp, which settles whether
 * they wrap round or stop at the ends, and the arc functions build on that. No state is kept, so
 * the functions can be called in any order.
 */
#include "app/paths/piece_measures.h"

#include <cmath>

namespace agv {

namespace {

constexpr double DIRECTION_TOLERANCE = 0.1;  // rad

int clamp_index(int i, int last) { return i < 0 ? 0 : (i > last ? last : i); }

}  // namespace

int reduced_index(const ContourTable& c, int i) {
  const int n = c.count;
  if (n <= 0) return 0;
  if (c.form == MERGED_CIRCLES_FORM) return clamp_index(i, n);
  const int r = i % n;
  return r < 0 ? r + n : r;
}

int arc_interval_count(const ContourTable& c, int from, int to, int direction) {
  const int n = c.count;
  if (n <= 0) return 0;
  from = reduced_index(c, from);
  to = reduced_index(c, to);
  int count = direction > 0 ? to - from : from - to;
  // A negative difference means the arc passes the index where the contour closes: with 100
  // points, 90 to 10 forward gives -80 + 100 = 20, and backward 80. Equal indices give 0, not a
  // full turn.
  if (count < 0) count += n;
  return count;
}

double contour_arc_length(const ContourTable& c, int from, int n, int direction) {
  if (c.count <= 0) return 0.0;
  const int step = direction > 0 ? 1 : -1;
  int at = reduced_index(c, from);
  double length = 0.0;
  for (int j = 1; j <= n; ++j) {
    // Reducing at each step carries the walk over the closing point; on the merged circles a step
    // past an end stays put and adds 0.
    const int next = reduced_index(c, at + step);
    const Vec2 a = c.points[static_cast<std::size_t>(at)];
    const Vec2 b = c.points[static_cast<std::size_t>(next)];
    length += std::hypot(b.x - a.x, b.y - a.y);
    at = next;
  }
  return length;
}

bool travels_along(double phi, double b) {
  if (std::fabs(phi - b) < DIRECTION_TOLERANCE || std::fabs(phi + TWO_PI - b) < DIRECTION_TOLERANCE)
    return true;
  // Placed contours keep unnormalised angles (an obstacle turned clockwise many times has angles below
  // -pi, one turned the other way above 2 pi), so the two tests above miss a direction a turn away.
  return std::fabs(std::remainder(phi - b, TWO_PI)) < DIRECTION_TOLERANCE;
}

int arc_direction(const ContourTable& c, int i, Vec2 a, Vec2 b) {
  const double phi = std::atan2(b.y - a.y, b.x - a.x);
  return travels_along(phi, c.angles[reduced_index(c, i)]) ? 1 : -1;
}

MergedArc start_arc(const ContourTable& start_circles, int i) {
  const int h = start_circles.count / 2;
  i = clamp_index(i, 2 * h);
  if (i <= h) return {i, i, true, 0, i};
  // With count 200, index 150 lies past h = 100, so the arc runs backward over 200 - 150 = 50
  // intervals, entries 150 to 200.
  return {i, 2 * h - i, false, i, 2 * h};
}

MergedArc final_arc(const ContourTable& final_circles, int i) {
  const int h = final_circles.count / 2;
  i = clamp_index(i, 2 * h);
  // With h = 100, index 30 gives 70 intervals forward, and index 150 gives 50 backward.
  if (i <= h) return {i, h - i, true, i, h};
  return {i, i - h, false, h, i};
}

TangentMeasure measure_tangent(Vec2 a, Vec2 b) {
  TangentMeasure t;
  t.a = a;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  t.d = std::sqrt(dx * dx + dy * dy);
  // Coinciding points would divide by zero here.
  if (t.d > 0.0) {
    t.u = Vec2{dx / t.d, dy / t.d};
    t.heading = std::atan2(t.u.y, t.u.x);
  }
  t.n = tangent_intervals(t.d);
  return t;
}

}  // namespace agv
