/*
 * Builds the outlines and limit contours of the library's six shapes and of the frame round the
 * field. build_shape_library must run first, since the limit builders read the vertices it stores
 * and, for the ellipse, its tangent angles. The polygon builders trace their contour
 * counterclockwise with a ContourWalk, offsetting sides by D and rounding convex corners with arcs
 * of radius D, and note straight runs, concave corners and bridges by sample index on the way.
 * build_frame remakes the frame's slot alone for a given field size and vehicle.
 */
#include "geometry/shapes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <initializer_list>

#include "geometry/limit_contour.h"

namespace agv {
namespace {

// Both the distance of the moved sides from the outline and the radius of the corner arcs; the two
// must agree for sides and arcs to join.
constexpr double D = LIMIT_OFFSET;
constexpr double DOWN = PI + HALF_PI;  // the downward direction as the sum of the stored constants

// Sample counts truncate toward zero; the epsilon keeps exact multiples of the step from losing one.
int straight_count(double length) { return static_cast<int>((length + COUNT_EPSILON) / SAMPLE_STEP); }
// The angle step is SAMPLE_STEP / D, so points on an arc lie about as far apart along it as points
// on a straight side.
int arc_count(double sweep) { return static_cast<int>((sweep + COUNT_EPSILON) / (SAMPLE_STEP / D)); }
// The staircase's step arcs are cut by angle (about 0.02 rad per step), not by arc length.
int step_arc_count(double sweep) { return static_cast<int>((sweep + COUNT_EPSILON) / SAMPLE_STEP); }

enum class Heading { East, North, West, South };

// Angles are travel directions, growing counterclockwise from +x. A full walk round a shape goes
// from 0 up to TWO_PI without a jump.
double heading_angle(Heading h) {
  switch (h) {
    case Heading::East:
      return 0.0;
    case Heading::North:
      return HALF_PI;
    case Heading::West:
      return PI;
    case Heading::South:
      return DOWN;
  }
  return 0.0;
}

// Only the assert guards the capacity, so a builder that adds pieces must stay within N.
template <typename T, int N>
void push(SmallList<T, N>& list, T item) {
  assert(list.count < N);
  list.items[static_cast<std::size_t>(list.count)] = item;
  ++list.count;
}

// Writes a closed contour piece by piece. The cursor is the last index written; every piece starts at
// the cursor's position without writing it again, so consecutive pieces share their joint.
class ContourWalk {
 public:
  // Empties the run list, since record_run appends. With null runs the walk records none. The
  // table itself is not cleared.
  ContourWalk(ContourTable& table, SmallList<StraightRun, MAX_PIECES>* runs) : table_(table), runs_(runs) {
    if (runs_ != nullptr) runs_->count = 0;
  }

  int cursor() const { return e_; }

  // The first stretch, points 0..n from start along +x; it is the only piece that writes its first point.
  void first_stretch(double x0, double y, double length) {
    // The count is truncated and the length divided by it, so the stretch ends exactly at x0 +
    // length: 1.0 m gives 50 steps and points 0 to 50. The length must yield at least one step, as
    // n is a divisor.
    const int n = straight_count(length);
    for (int i = 0; i <= n; ++i) set(i, {x0 + i * length / n, y}, 0.0);
    record_run(0, n);
    e_ = n;
  }

  // An axis-parallel stretch; a length that yields no step leaves the empty run (e, e).
  void straight(Heading h, double length) {
    const int n = straight_count(length);
    if (n == 0) {
      record_run(e_, e_);
      return;
    }
    straight_steps(h, n, length / n);
  }

  // Takes the count and step from the caller. Each point is computed from the start point c, not
  // from its predecessor, so rounding errors do not add up along the side.
  void straight_steps(Heading h, int n, double step) {
    const Vec2 c = point(e_);
    const double angle = heading_angle(h);
    for (int k = 1; k <= n; ++k) {
      const double v = k * step;
      Vec2 p = c;
      switch (h) {
        case Heading::East:
          p.x = c.x + v;
          break;
        case Heading::North:
          p.y = c.y + v;
          break;
        case Heading::West:
          p.x = c.x - v;
          break;
        case Heading::South:
          p.y = c.y - v;
          break;
      }
      set(e_ + k, p, angle);
    }
    // A run includes both end points; its first index is the joint shared with the piece before.
    record_run(e_, e_ + n);
    e_ += n;
  }

  // Arc of radius D about q, counterclockwise, a0 being the travel direction at its start. The
  // point lies at a - HALF_PI seen from q, so a0 = 0 starts straight below q. The cursor must
  // already stand there, because that point is not written again.
  void arc(Vec2 q, double a0, double sweep, int n) { arc_impl(q, a0, sweep, n, nullptr); }

  // The same arc, returning the index whose direction is nearest to target (the earlier one on a tie);
  // 0 when the directions approach the target up to the last sample.
  int arc_towards(Vec2 q, double a0, double sweep, int n, double target) {
    return arc_impl(q, a0, sweep, n, &target);
  }

  // The walk must have come back to its start: the last point written then becomes the closing
  // entry, and count leaves it out.
  void close() {
    table_.count = e_;
    table_.form = CLOSED_FORM;
  }

 private:
  int arc_impl(Vec2 q, double a0, double sweep, int n, const double* target) {
    // Larger than the angle differences that occur here, so the first sample always becomes the
    // first candidate.
    double smallest = 100.0;
    bool found = false;
    int bridge = 0;
    for (int k = 1; k <= n; ++k) {
      const double a = a0 + k * sweep / n;
      set(e_ + k, {q.x + D * std::cos(a - HALF_PI), q.y + D * std::sin(a - HALF_PI)}, a);
      // The directions rise steadily, so the distance to the target falls and then grows; the
      // first sample that is no closer ends the search and its predecessor is the answer. Angles
      // are compared as plain numbers, so the target must be given in the same turn as a0.
      if (target != nullptr && !found) {
        const double d = std::fabs(a - *target);
        if (d < smallest) {
          smallest = d;
        } else {
          bridge = (e_ + k) - 1;
          found = true;
        }
      }
    }
    e_ += n;
    return bridge;
  }

  Vec2 point(int i) const { return table_.points[static_cast<std::size_t>(i)]; }

  void set(int i, Vec2 p, double angle) {
    assert(i >= 0 && i < MAX_CONTOUR_POINTS);
    table_.points[static_cast<std::size_t>(i)] = p;
    table_.angles[static_cast<std::size_t>(i)] = angle;
  }

  void record_run(int first, int last) {
    if (runs_ != nullptr) push(*runs_, StraightRun{first, last});
  }

  ContourTable& table_;
  SmallList<StraightRun, MAX_PIECES>* runs_;
  int e_ = 0;
};

Vec2 vertex(const ShapeEntry& s, int i) { return s.outline.points[static_cast<std::size_t>(i)]; }

// Vertices go in counterclockwise, followed by a copy of the first that the count leaves out. The
// outline's angles are not set here.
void set_polygon(ShapeEntry& s, std::initializer_list<Vec2> vertices,
                 std::initializer_list<FillPiece> pieces) {
  std::size_t i = 0;
  for (const Vec2& v : vertices) s.outline.points[i++] = v;
  s.outline.points[i] = s.outline.points[0];
  s.outline.count = static_cast<int>(vertices.size());
  s.fill_pieces.count = 0;
  for (const FillPiece& p : pieces) push(s.fill_pieces, p);
  s.reference_point = {0.0, 0.0};
}

// Samples the ellipse with half axes 0.5 and 1 by polar angle, from its lowest point. The tangent
// direction is theta plus the angle between radius and tangent, atan2(r, dr). At i = 0, r is 1 and
// dr is 0, giving -pi/2 + pi/2 = 0: the outline starts eastward like the walked contours.
void build_ellipse_outline(ShapeEntry& s) {
  constexpr double a = 0.5;
  constexpr double b = 1.0;
  constexpr int n = 600;
  for (int i = 0; i <= n; ++i) {
    const double theta = i * (TWO_PI / n) - HALF_PI;
    const double u = std::cos(theta);
    const double v = std::sin(theta);
    const double f = (u / a) * (u / a) + (v / b) * (v / b);
    const double root = std::sqrt(f);
    const double r = 1 / root;
    const double dr = ((1 / (a * a) - 1 / (b * b)) * u * v) / (root * root * root);
    s.outline.points[static_cast<std::size_t>(i)] = {r * u, r * v};
    s.outline.angles[static_cast<std::size_t>(i)] = theta + std::atan2(r, dr);
  }
  s.outline.count = n;
  s.fill_pieces.count = 0;
  push(s.fill_pieces, FillPiece{0, n});
  s.reference_point = {0.0, 0.0};
}

void build_frame_outline(WorldSlot& slot, const FieldSize& field) {
  const double X = field.width / 2;
  const double Y = field.height / 2;
  const double OX = X + FRAME_WALL;
  const double OY = Y + FRAME_WALL;
  // Inner and outer corners are interleaved so that four consecutive entries always bound one
  // wall.
  const Vec2 pts[] = {{-OX, -OY}, {-X, -Y}, {X, -Y},   {OX, -OY},  {OX, OY},
                      {X, Y},     {-X, Y},  {-OX, OY}, {-OX, -OY}, {-X, -Y}};
  std::size_t i = 0;
  for (const Vec2& p : pts) slot.outline.points[i++] = p;
  // The last two entries already repeat the first two; entry 10 closes the table like every outline.
  slot.outline.points[i] = slot.outline.points[0];
  slot.outline.count = 10;
  slot.fill_pieces.count = 0;
  // Entries 0 to 3 bound the bottom wall, 2 to 5 the right, 4 to 7 the top and 6 to 9 the left.
  // Neighbouring walls share the two corners of their mitre, and the left one needs the repeated
  // entries 8 and 9.
  for (int first : {0, 2, 4, 6}) push(slot.fill_pieces, FillPiece{first, 3});
}

// ---- limit contours ----

void clear_descriptions(ShapeEntry& s) {
  // Pinned points and bridges are appended by the builders, so without this a second build would
  // add them twice.
  s.runs.count = 0;
  s.pinned_points.count = 0;
  s.bridges.count = 0;
}

// Moves each outline point by D along its outward normal, a - HALF_PI. Sample i of the contour
// thus belongs to sample i of the outline with the same direction, and the spacing follows the
// outline, not SAMPLE_STEP.
void build_ellipse_limit(ShapeEntry& s) {
  clear_descriptions(s);
  const int n = s.outline.count;
  for (int i = 0; i <= n; ++i) {
    const auto j = static_cast<std::size_t>(i);
    const Vec2 p = s.outline.points[j];
    const double a = s.outline.angles[j];
    s.limit.points[j] = {p.x + D * std::cos(a - HALF_PI), p.y + D * std::sin(a - HALF_PI)};
    s.limit.angles[j] = a;
  }
  s.limit.count = n;
  s.limit.form = CLOSED_FORM;
}

// W and H repeat the dimensions given to this shape's outline in build_shape_library. Change both
// together, or the last arc will not end where the first stretch began. The other polygon builders
// depend on their own constants in the same way.
void build_rectangle_limit(ShapeEntry& s) {
  constexpr double W = 1.0;
  constexpr double H = 2.0;
  clear_descriptions(s);
  const int quarter = arc_count(HALF_PI);
  ContourWalk w(s.limit, &s.runs);
  const Vec2 v0 = vertex(s, 0);
  w.first_stretch(v0.x, v0.y - D, W);
  w.arc(vertex(s, 1), 0.0, HALF_PI, quarter);
  w.straight(Heading::North, H);
  w.arc(vertex(s, 2), HALF_PI, HALF_PI, quarter);
  w.straight(Heading::West, W);
  w.arc(vertex(s, 3), PI, HALF_PI, quarter);
  w.straight(Heading::South, H);
  w.arc(v0, DOWN, HALF_PI, quarter);
  w.close();
}

void build_notched_limit(ShapeEntry& s) {
  constexpr double W = 3.0;
  constexpr double m = 0.8;
  clear_descriptions(s);
  const int quarter = arc_count(HALF_PI);
  const Vec2 v[6] = {vertex(s, 0), vertex(s, 1), vertex(s, 2), vertex(s, 3), vertex(s, 4), vertex(s, 5)};
  ContourWalk w(s.limit, &s.runs);
  w.first_stretch(v[0].x, v[0].y - D, W);
  // 3.0 m gives 150 steps and the notch's 0.8 m gives 40, so the top edge takes 110 steps of 0.02
  // m, from x = 1.5 to -0.7.
  const int width_steps = straight_count(W);
  w.arc(v[1], 0.0, HALF_PI, quarter);
  w.straight(Heading::North, v[2].y - v[1].y);
  w.arc(v[2], HALF_PI, HALF_PI, quarter);
  // The top edge keeps the bottom's step length, so it ends exactly above the notch corner.
  w.straight_steps(Heading::West, width_steps - straight_count(m), W / width_steps);
  // The notch is as deep as it is wide, so the line over it runs at 45 degrees and touches both
  // corner arcs at their middle sample. No search for a direction is needed.
  const int first = w.cursor() + quarter / 2;
  w.arc(v[3], PI, HALF_PI, quarter);
  // Stops D above the notch's floor, where the moved floor begins. At this concave corner the
  // contour turns at a single point without an arc, and that point is pinned.
  w.straight(Heading::South, (v[3].y - v[4].y) - D);
  push(s.pinned_points, w.cursor());
  w.straight(Heading::West, v[4].x - v[5].x - D);
  w.arc(v[5], PI, HALF_PI, quarter);
  push(s.bridges, TangentCandidate{first, w.cursor() - quarter / 2});
  w.straight(Heading::South, v[5].y - v[0].y);
  w.arc(v[0], DOWN, HALF_PI, quarter);
  w.close();
}

void build_inverted_t_limit(ShapeEntry& s) {
  constexpr double W = 3.0;
  constexpr double stem = 0.5;
  clear_descriptions(s);
  const int quarter = arc_count(HALF_PI);
  Vec2 v[8];
  for (int i = 0; i < 8; ++i) v[i] = vertex(s, i);
  // Two arcs of equal radius have a common outer tangent parallel to the line between their
  // centres, so the bridge's direction is that of corner 2 to corner 4: atan2(1, -1.25), about
  // 2.47 rad. The left side mirrors it as TWO_PI - t1, about 3.82 rad, which lies within the range
  // of arcs that start at PI.
  const double t1 = std::atan2(v[4].y - v[2].y, v[4].x - v[2].x);
  const double t2 = TWO_PI - t1;
  ContourWalk w(s.limit, &s.runs);
  w.first_stretch(v[0].x, v[0].y - D, W);
  w.arc(v[1], 0.0, HALF_PI, quarter);
  w.straight(Heading::North, v[2].y - v[1].y);
  const int b1_first = w.arc_towards(v[2], HALF_PI, HALF_PI, quarter, t1);
  w.straight(Heading::West, (v[2].x - v[3].x) - D);
  push(s.pinned_points, w.cursor());
  w.straight(Heading::North, (v[4].y - v[3].y) - D);
  const int b1_second = w.arc_towards(v[4], HALF_PI, HALF_PI, quarter, t1);
  w.straight(Heading::West, stem);
  const int b2_first = w.arc_towards(v[5], PI, HALF_PI, quarter, t2);
  w.straight(Heading::South, (v[5].y - v[6].y) - D);
  push(s.pinned_points, w.cursor());
  w.straight(Heading::West, (v[6].x - v[7].x) - D);
  const int b2_second = w.arc_towards(v[7], PI, HALF_PI, quarter, t2);
  w.straight(Heading::South, v[7].y - v[0].y);
  w.arc(v[0], DOWN, HALF_PI, quarter);
  w.close();
  push(s.bridges, TangentCandidate{b1_first, b1_second});
  push(s.bridges, TangentCandidate{b2_first, b2_second});
}

void build_u_limit(ShapeEntry& s) {
  constexpr double W = 3.0;
  clear_descriptions(s);
  const int quarter = arc_count(HALF_PI);
  Vec2 v[8];
  for (int i = 0; i < 8; ++i) v[i] = vertex(s, i);
  ContourWalk w(s.limit, &s.runs);
  w.first_stretch(v[0].x, v[0].y - D, W);
  w.arc(v[1], 0.0, HALF_PI, quarter);
  w.straight(Heading::North, v[2].y - v[1].y);
  w.arc(v[2], HALF_PI, HALF_PI, quarter);
  w.straight(Heading::West, v[2].x - v[3].x);
  // Taken before the arc about corner 3, at the point straight above it. The other end, after the
  // arc about corner 6, is at the same height, so the bridge is a level line across the opening.
  const int first = w.cursor();
  w.arc(v[3], PI, HALF_PI, quarter);
  // The arc ends beside the prong, D in from its side at the height of its top. The lid starts and
  // ends at such points, which is why its length loses 2 * D and both its ends are pinned.
  push(s.pinned_points, w.cursor());
  // The lid closes the opening at the height of the prong tops; the inside of the U is never followed.
  w.straight(Heading::West, (v[3].x - v[6].x) - 2 * D);
  push(s.pinned_points, w.cursor());
  w.arc(v[6], HALF_PI, HALF_PI, quarter);
  push(s.bridges, TangentCandidate{first, w.cursor()});
  w.straight(Heading::West, v[6].x - v[7].x);
  w.arc(v[7], PI, HALF_PI, quarter);
  w.straight(Heading::South, v[7].y - v[0].y);
  w.arc(v[0], DOWN, HALF_PI, quarter);
  w.close();
}

void build_staircase_limit(ShapeEntry& s) {
  constexpr double W = 3.0;
  clear_descriptions(s);
  const int quarter = arc_count(HALF_PI);
  Vec2 v[10];
  for (int i = 0; i < 10; ++i) v[i] = vertex(s, i);
  // A step is lower than D: the arc about a step corner meets the moved tread of the next step before
  // it completes its quarter, and that moved riser has no length left.
  const double q = v[3].y - v[4].y;
  // The next tread, moved up by D, lies D - q above the corner's centre. The arc reaches that
  // height after turning HALF_PI - alpha, having gone D * cos(alpha) sideways; g is what is left
  // of the tread.
  const double alpha = std::asin((D - q) / D);
  const double sweep = HALF_PI - alpha;
  const double g = (v[4].x - v[5].x) - D * std::cos(alpha);
  // atan2 gives about -2.55 rad for this downward left direction; adding a turn makes it 3.73,
  // comparable with arcs that start at PI. All steps are alike, so the line from corner 3 to
  // corner 7 also runs on to corner 9.
  const double target = TWO_PI + std::atan2(v[7].y - v[3].y, v[7].x - v[3].x);
  const int step_steps = step_arc_count(sweep);

  ContourWalk w(s.limit, &s.runs);
  w.first_stretch(v[0].x, v[0].y - D, W);
  w.arc(v[1], 0.0, HALF_PI, quarter);
  w.straight(Heading::North, v[2].y - v[1].y);
  w.arc(v[2], HALF_PI, HALF_PI, quarter);
  w.straight(Heading::West, v[2].x - v[3].x);
  const int first = w.arc_towards(v[3], PI, sweep, step_steps, target);
  for (int corner : {5, 7}) {
    push(s.pinned_points, w.cursor());
    // Adds no point but records an empty run for the vanished riser, so the runs still follow the
    // sides one by one. The walk records ten runs in all, three of them empty, and MAX_PIECES must
    // hold them.
    w.straight(Heading::South, 0.0);
    w.straight(Heading::West, g);
    w.arc(v[corner], PI, sweep, step_steps);
  }
  push(s.pinned_points, w.cursor());
  w.straight(Heading::South, 0.0);
  w.straight(Heading::West, g);
  // The last corner has no further tread beside it, so its arc makes the full quarter, still cut
  // by angle like the other step arcs.
  const int second = w.arc_towards(v[9], PI, HALF_PI, step_arc_count(HALF_PI), target);
  w.straight(Heading::South, v[9].y - v[0].y);
  w.arc(v[0], DOWN, HALF_PI, quarter);
  w.close();
  push(s.bridges, TangentCandidate{first, second});
}

// The free space inside the frame has concave corners only, so its contour is four sides without arcs.
// Closed form; nothing beyond entry n is written.
void build_frame_limit(WorldSlot& slot, const FieldSize& field) {
  // Sides are moved inwards by D, so both field dimensions must exceed 2 * D by at least one
  // sample step. The walk is counterclockwise here too, but the wall lies to its right.
  const double x0 = -field.width / 2 + D;
  const double y0 = -field.height / 2 + D;
  const double across = field.width - 2 * D;
  const double up = field.height - 2 * D;
  ContourWalk w(slot.contour, nullptr);
  w.first_stretch(x0, y0, across);
  w.straight(Heading::North, up);
  w.straight(Heading::West, across);
  w.straight(Heading::South, up);
  w.close();
  slot.runs.count = 0;
  slot.pinned_points.count = 0;
}

}  // namespace

// Stores outlines and fill pieces only; the limit contours follow in build_limit_contours. The
// frame is given the default field size.
void build_shape_library(ShapeLibrary& lib, WorldContours& world, Console& console) {
  console.print("\n用意した障害物形状6種");
  auto& sh = lib.shapes;
  build_ellipse_outline(sh[SHAPE_ELLIPSE]);
  {
    constexpr double W = 1.0, H = 2.0;
    set_polygon(sh[SHAPE_RECTANGLE], {{-W / 2, -H / 2}, {W / 2, -H / 2}, {W / 2, H / 2}, {-W / 2, H / 2}},
                {{0, 4}});
  }
  {
    constexpr double W = 3.0, H = 2.0, m = 0.8;
    // The notch is a 0.8 m square at the upper left, with its concave corner at (-0.7, 0). The
    // fill piece starts at that corner, from which the whole shape can be seen.
    set_polygon(sh[SHAPE_NOTCHED_RECTANGLE],
                {{-W / 2, m - H}, {W / 2, m - H}, {W / 2, m}, {m - W / 2, m}, {m - W / 2, 0}, {-W / 2, 0}},
                {{4, 6}});
  }
  {
    constexpr double W = 3.0, H = 2.0, s = 0.5;
    // Vertices 3 to 6 bound the stem, and 6, 7, 0, 1, 2, 3 the base, the two sharing the edge
    // between 3 and 6.
    set_polygon(sh[SHAPE_INVERTED_T],
                {{-W / 2, -H / 2},
                 {W / 2, -H / 2},
                 {W / 2, 0},
                 {s / 2, 0},
                 {s / 2, H / 2},
                 {-s / 2, H / 2},
                 {-s / 2, 0},
                 {-W / 2, 0}},
                {{3, 3}, {6, 5}});
  }
  {
    constexpr double W = 3.0, H = 2.0, t = 0.5;
    // The U is split along the diagonal from inner corner 5 to outer corner 1: vertices 1 to 5
    // bound the right part, and 5, 6, 7, 0, 1 the left.
    set_polygon(sh[SHAPE_U],
                {{-W / 2, -H / 2},
                 {W / 2, -H / 2},
                 {W / 2, H / 2},
                 {W / 2 - t, H / 2},
                 {W / 2 - t, t - H / 2},
                 {t - W / 2, t - H / 2},
                 {t - W / 2, H / 2},
                 {-W / 2, H / 2}},
                {{1, 4}, {5, 4}});
  }
  {
    constexpr double W = 3.0, H = 2.0, p = W / 4, q = H / 4;
    // Three steps, each 0.75 m across and 0.5 m down. The fill piece starts at the lower right
    // corner, from which all the other vertices are in view.
    set_polygon(sh[SHAPE_STAIRCASE],
                {{-2 * p, -q},
                 {2 * p, -q},
                 {2 * p, 3 * q},
                 {p, 3 * q},
                 {p, 2 * q},
                 {0, 2 * q},
                 {0, q},
                 {-p, q},
                 {-p, 0},
                 {-2 * p, 0}},
                {{1, 9}});
  }
  build_frame_outline(world.slots[FRAME_SLOT], FieldSize{});
}

// Drops both the result and the refusal, so a caller who needs to know of a failure must use the
// other overload.
void build_frame(WorldContours& world, const FieldSize& field) {
  Refusal refusal;
  build_frame(world, field, VehicleProfile{}, refusal);
}

bool build_frame(WorldContours& world, const FieldSize& field, const VehicleProfile& vehicle,
                 Refusal& refusal) {
  WorldSlot& slot = world.slots[FRAME_SLOT];
  if (vehicle.clearance == DEFAULT_CLEARANCE && vehicle.min_turning_radius == DEFAULT_MIN_TURNING_RADIUS) {
    build_frame_limit(slot, field);
  } else {
    // The limit of MAX_CONTOUR_POINTS - 1 keeps a place for the closing entry. A refusal returns
    // before the outline is replaced.
    if (!build_frame_contour(field.width, field.height, vehicle, MAX_CONTOUR_POINTS - 1, slot.contour,
                             refusal))
      return false;
    slot.runs.count = 0;
    slot.pinned_points.count = 0;
  }
  build_frame_outline(slot, field);
  // Past its closing entry the table is zero, as start-up leaves it: the tangent scans read rows beyond a
  // closed contour's count, and a larger field's frame must leave nothing there.
  ContourTable& c = slot.contour;
  std::fill(c.points.begin() + c.count + 1, c.points.end(), Vec2{});
  std::fill(c.angles.begin() + c.count + 1, c.angles.end(), 0.0);
  return true;
}

// Sets the frame's contour for the default field without clearing the rest of the table, so
// build_frame for another field has to come after it.
void build_limit_contours(ShapeLibrary& lib, WorldContours& world, Console& console) {
  auto& sh = lib.shapes;
  build_ellipse_limit(sh[SHAPE_ELLIPSE]);
  build_rectangle_limit(sh[SHAPE_RECTANGLE]);
  build_notched_limit(sh[SHAPE_NOTCHED_RECTANGLE]);
  build_inverted_t_limit(sh[SHAPE_INVERTED_T]);
  build_u_limit(sh[SHAPE_U]);
  build_staircase_limit(sh[SHAPE_STAIRCASE]);
  build_frame_limit(world.slots[FRAME_SLOT], FieldSize{});
  console.print("\n");
}

}  // namespace agv
