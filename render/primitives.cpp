/*
 * Sends basic shapes to the canvas as vertex lists. A shape switches lighting off through Unlit,
 * sets its colour, moves to a LocalFrame where it has its own position or angle, and emits its
 * vertices between begin and end. The two guards undo themselves in reverse order at the end of
 * the scope: first the matrix is popped, then lighting returns. Filled and outlined capsules and
 * rectangles share one emitter and differ only in the primitive.
 */
#include "render/primitives.h"

#include <algorithm>
#include <cmath>

#include "base/constants.h"

namespace agv {
namespace {

// a 120th of a half turn
constexpr double SEGMENT_ANGLE = DRAW_PI / CIRCLE_SEGMENTS;

// Brackets every primitive: drawing happens unlit, and lighting is on again between primitives.
class Unlit {
 public:
  // The destructor switches lighting on whatever it was before, so guards must not be nested: the
  // inner one would light the rest of the outer shape.
  explicit Unlit(Canvas& c) : c_(c) { c_.set_lighting(false); }
  ~Unlit() { c_.set_lighting(true); }
  Unlit(const Unlit&) = delete;
  Unlit& operator=(const Unlit&) = delete;

 private:
  Canvas& c_;
};

// Local frame at a point, rotated by theta (radians) as the fixed-function rotate takes degrees.
class LocalFrame {
 public:
  // Translate comes before rotate, so vertices are first turned about the local origin and then
  // moved to the point. Swapped, the point itself would swing around the parent's origin.
  LocalFrame(Canvas& c, Vec2 at, double theta) : c_(c) {
    c_.push_matrix();
    c_.translate(to_view_units(at.x), to_view_units(at.y));
    c_.rotate(theta / RAD_PER_DEG);
  }
  // For disks and circles, which look the same at any angle and need no rotation.
  LocalFrame(Canvas& c, Vec2 at) : c_(c) {
    c_.push_matrix();
    c_.translate(to_view_units(at.x), to_view_units(at.y));
  }
  ~LocalFrame() { c_.pop_matrix(); }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;

 private:
  Canvas& c_;
};

void emit(Canvas& c, Vec2 p) { c.vertex(to_view_units(p.x), to_view_units(p.y)); }

// The outline as fixed-function code emits it: point 0, then the pairs (i - 1, i), as a line loop.
template <typename PointAt>
void emit_outline(Canvas& c, int n, PointAt point_at) {
  c.begin(Primitive::LineLoop);
  // Point 0 is read unconditionally, so n must be at least 1. For n = 4 the order is 0, 0, 1, 1,
  // 2, 2, 3; the repeats add edges of no length and the loop closes from 3 to 0.
  emit(c, point_at(0));
  for (int i = 1; i < n; ++i) {
    emit(c, point_at(i - 1));
    emit(c, point_at(i));
  }
  c.end();
}

Vec2 circle_vertex(double r, int i) {
  // SEGMENT_ANGLE divides a half turn, so the factor 2 spreads the vertices over the full circle:
  // i = 30 of 120 is at 90 degrees, the point (0, r).
  const double a = 2.0 * i * SEGMENT_ANGLE;
  return Vec2{r * std::cos(a), r * std::sin(a)};
}

// L is the distance between the centres of the round ends, so the whole shape is L + W long. With
// L = 2 and W = 1 it runs counterclockwise from (-1, 0.5) around the left end through (-1.5, 0),
// along the bottom to (1, -0.5), and around the right end through (1.5, 0).
void emit_capsule(Canvas& c, double L, double W) {
  const double e = L / 2;
  const double q = W / 2;
  emit(c, {-e, q});
  // Starts at 1 and stops before CIRCLE_SEGMENTS because the ends of each arc are emitted
  // separately as exact corners.
  for (int i = 1; i < CIRCLE_SEGMENTS; ++i) {
    const double a = DRAW_PI / 2 + i * SEGMENT_ANGLE;
    emit(c, {-e + q * std::cos(a), q * std::sin(a)});
  }
  emit(c, {-e, -q});
  emit(c, {e, -q});
  for (int i = 1; i < CIRCLE_SEGMENTS; ++i) {
    const double a = -DRAW_PI / 2 + i * SEGMENT_ANGLE;
    emit(c, {e + q * std::cos(a), q * std::sin(a)});
  }
  emit(c, {e, q});
}

// The origin is a corner and not the centre, so a rotated rectangle turns about that corner.
void emit_rectangle(Canvas& c, double w, double h) {
  emit(c, {0, 0});
  emit(c, {w, 0});
  emit(c, {w, h});
  emit(c, {0, h});
}

// draw_outline over points produced on the fly, so that mapped tables need no copy.
template <typename PointAt>
void outline_of_width(Canvas& c, int n, double width, Color colour, PointAt point_at) {
  Unlit unlit(c);
  c.set_color(colour);
  c.set_line_width(to_view_units(width) * PIXELS_PER_VIEW_UNIT);
  // An empty outline emits nothing, which also keeps point_at(0) from reading a missing point.
  if (n > 0) emit_outline(c, n, point_at);
  c.set_line_width(DEFAULT_LINE_WIDTH);
}

// Scales first and shifts afterwards, so origin is in view units: (1, 3) with scale 2 and origin
// (0.5, 0) becomes (2.5, 6).
Vec2 mapped(Vec2 p, Vec2 origin, double scale) {
  return Vec2{scale * p.x + origin.x, scale * p.y + origin.y};
}

}  // namespace

// Returns v up to rounding. Applying it twice, as fill_disk does with the radius here and again in
// emit, therefore does not scale twice.
double to_view_units(double v) { return v * PIXELS_PER_VIEW_UNIT / PIXELS_PER_VIEW_UNIT; }

// Fixed-function polygons are filled correctly only when convex, so callers have to split other
// shapes first.
void fill_polygon(Canvas& c, std::span<const Vec2> points, Color colour) {
  Unlit unlit(c);
  c.set_color(colour);
  c.begin(Primitive::Polygon);
  for (const Vec2& p : points) emit(c, p);
  c.end();
}

void draw_outline(Canvas& c, std::span<const Vec2> points, double width, Color colour) {
  outline_of_width(c, static_cast<int>(points.size()), width, colour, [&](int i) { return points[i]; });
}

void draw_segment(Canvas& c, Vec2 a, Vec2 b, double width, Color colour) {
  Unlit unlit(c);
  c.set_color(colour);
  c.set_line_width(to_view_units(width) * PIXELS_PER_VIEW_UNIT);
  c.begin(Primitive::Lines);
  emit(c, a);
  emit(c, b);
  c.end();
  c.set_line_width(DEFAULT_LINE_WIDTH);
}

void fill_disk(Canvas& c, Vec2 centre, double r, Color colour) {
  Unlit unlit(c);
  c.set_color(colour);
  LocalFrame frame(c, centre);
  const double rv = to_view_units(r);
  c.begin(Primitive::Polygon);
  for (int i = 0; i < CIRCLE_SEGMENTS; ++i) emit(c, circle_vertex(rv, i));
  c.end();
}

// Sets no line width and so uses the one current on the canvas, as draw_capsule and draw_rectangle
// do.
void draw_circle(Canvas& c, Vec2 centre, double r, Color colour) {
  Unlit unlit(c);
  c.set_color(colour);
  LocalFrame frame(c, centre);
  const double rv = to_view_units(r);
  emit_outline(c, CIRCLE_SEGMENTS, [rv](int i) { return circle_vertex(rv, i); });
}

namespace {

void capsule(Canvas& c, Primitive primitive, Vec2 centre, double L, double W, double theta, Color colour) {
  Unlit unlit(c);
  c.set_color(colour);
  LocalFrame frame(c, centre, theta);
  c.begin(primitive);
  emit_capsule(c, to_view_units(L), to_view_units(W));
  c.end();
}

void rectangle(Canvas& c, Primitive primitive, Vec2 corner, double w, double h, double theta, Color colour) {
  Unlit unlit(c);
  c.set_color(colour);
  LocalFrame frame(c, corner, theta);
  c.begin(primitive);
  emit_rectangle(c, to_view_units(w), to_view_units(h));
  c.end();
}

}  // namespace

void fill_capsule(Canvas& c, Vec2 centre, double L, double W, double theta, Color colour) {
  capsule(c, Primitive::Polygon, centre, L, W, theta, colour);
}

void draw_capsule(Canvas& c, Vec2 centre, double L, double W, double theta, Color colour) {
  capsule(c, Primitive::LineLoop, centre, L, W, theta, colour);
}

void fill_rectangle(Canvas& c, Vec2 corner, double w, double h, double theta, Color colour) {
  rectangle(c, Primitive::Polygon, corner, w, h, theta, colour);
}

void draw_rectangle(Canvas& c, Vec2 corner, double w, double h, double theta, Color colour) {
  rectangle(c, Primitive::LineLoop, corner, w, h, theta, colour);
}

// The reference point lies b ahead of the rear edge, on the centre line. The nose extends
// tan(alpha) * W / 2 beyond the front edge: a = 1, b = 0.25, W = 0.5 and 45 degrees put it at x =
// 1. An alpha near 90 degrees makes it grow without bound.
void fill_pointed_body(Canvas& c, Vec2 reference, double a, double W, double b, double alpha, double theta,
                       Color colour) {
  Unlit unlit(c);
  c.set_color(colour);
  LocalFrame frame(c, reference, theta);
  a = to_view_units(a);
  W = to_view_units(W);
  b = to_view_units(b);
  c.begin(Primitive::Polygon);
  emit(c, {-b, -W / 2});
  emit(c, {a - b, -W / 2});
  emit(c, {std::tan(alpha) * W / 2 + (a - b), 0});
  emit(c, {a - b, W / 2});
  emit(c, {-b, W / 2});
  c.end();
}

// The tip is the local origin and the body extends towards negative x, so theta is the direction
// the arrow points.
void fill_arrow(Canvas& c, double size, Vec2 tip, double L, double theta, Color colour) {
  Unlit unlit(c);
  c.set_color(colour);
  LocalFrame frame(c, tip, theta);
  size = to_view_units(size);
  L = to_view_units(L);
  const double sw = size * ARROW_SHAFT_FACTOR;
  const double hl = size * ARROW_HEAD_FACTOR;
  // An arrow shorter than its head loses the shaft but keeps the full head, and so comes out
  // longer than L.
  const double sl = std::max(L - hl, 0.0);
  // A shaft of length 0 would be a polygon without area: leave it out.
  if (sl > 0.0) {
    c.begin(Primitive::Polygon);
    emit(c, {-hl, -sw / 2});
    emit(c, {-hl - sl, -sw / 2});
    emit(c, {-hl - sl, sw / 2});
    emit(c, {-hl, sw / 2});
    c.end();
  }
  // The head is drawn as two triangles because its barbs reach back to 1.5 * hl, behind the notch
  // at hl. As one polygon it would not be convex.
  c.begin(Primitive::Polygon);
  emit(c, {0, 0});
  emit(c, {-hl, 0});
  emit(c, {-1.5 * hl, 0.4 * hl});
  c.end();
  c.begin(Primitive::Polygon);
  emit(c, {0, 0});
  emit(c, {-hl, 0});
  emit(c, {-1.5 * hl, -0.4 * hl});
  c.end();
}

void draw_grid(Canvas& c, Vec2 origin, double theta, int n, double dx, double dy) {
  Unlit unlit(c);
  c.set_color(COLOR_BLACK);
  LocalFrame frame(c, origin, theta);
  dx = to_view_units(dx);
  dy = to_view_units(dy);
  for (int i = -n; i <= n; ++i) {
    // The width cannot change between begin and end, so each line gets its own pair. The two
    // centre lines are drawn twice as wide.
    c.set_line_width(i == 0 ? 2.0 : 1.0);
    c.begin(Primitive::Lines);
    c.vertex(i * dx, -n * dy);
    c.vertex(i * dx, n * dy);
    c.end();
  }
  for (int i = -n; i <= n; ++i) {
    c.set_line_width(i == 0 ? 2.0 : 1.0);
    c.begin(Primitive::Lines);
    c.vertex(-n * dx, i * dy);
    c.vertex(n * dx, i * dy);
    c.end();
  }
}

void fill_outline_pieces(Canvas& c, std::span<const Vec2> closed_outline, int n,
                         const SmallList<FillPiece, MAX_PIECES>& pieces, Vec2 origin, double scale,
                         Color colour) {
  // The last point of a closed outline repeats the first, so there is one edge fewer than points;
  // n is also limited to what the span holds.
  const int stored = std::min<int>(n, static_cast<int>(closed_outline.size()) - 1);
  if (stored <= 0) return;
  // v[n + i] = v[i]: a piece that runs past n continues from the start without wrapping by hand.
  auto point_at = [&](int i) {
    // Index stored itself stays, being the repeated first point. With stored = 5, index 6 maps to
    // 1 and 10 maps to 5.
    if (i > stored) i = (i - 1) % stored + 1;
    return mapped(closed_outline[i], origin, scale);
  };
  const int count = std::clamp(pieces.count, 0, MAX_PIECES);
  for (int p = 0; p < count; ++p) {
    const FillPiece& piece = pieces.items[p];
    // Skips malformed pieces, since a negative start would index before the outline.
    if (piece.first < 0 || piece.edges < 0) continue;
    Unlit unlit(c);
    c.set_color(colour);
    c.begin(Primitive::Polygon);
    // Inclusive, because a piece with k edges has k + 1 vertices.
    for (int i = 0; i <= piece.edges; ++i) emit(c, point_at(piece.first + i));
    c.end();
  }
}

// Draws two kinds of fill: pieces that refer to the slot's outline by index, then polygons that
// carry their own points. Both use the same origin and scale, so they fit together.
void fill_obstacle(Canvas& c, const WorldSlot& slot, Vec2 origin, double scale, Color colour) {
  fill_outline_pieces(c, slot.outline.points, slot.outline.count, slot.fill_pieces, origin, scale, colour);
  const int count = std::clamp(slot.fills.count, 0, MAX_FILL_POLYGONS);
  for (int f = 0; f < count; ++f) {
    const FillPolygon& piece = slot.fills.items[static_cast<std::size_t>(f)];
    Unlit unlit(c);
    c.set_color(colour);
    c.begin(Primitive::Polygon);
    for (int i = 0; i < std::clamp(piece.count, 0, MAX_FILL_POLYGON_VERTICES); ++i)
      emit(c, mapped(piece.points[static_cast<std::size_t>(i)], origin, scale));
    c.end();
  }
}

void draw_contour(Canvas& c, const WorldSlot& slot, Vec2 origin, double scale, Color colour) {
  // The count is clamped before it is used as an index bound. The line loop joins the last point
  // to the first by itself.
  const int n = std::clamp(slot.contour.count, 0, MAX_CONTOUR_POINTS - 1);
  outline_of_width(c, n, CONTOUR_LINE_WIDTH, colour,
                   [&](int i) { return mapped(slot.contour.points[i], origin, scale); });
}

}  // namespace agv
