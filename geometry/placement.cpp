/*
 * Fills world slots with contours in world coordinates: the two turning circles of a pose, or an
 * obstacle shape turned and moved into place. Both obstacle entry points, for library shapes and
 * for shapes of real size, set the label, wrap their source in a PlacedShape and hand it to
 * place_shape, which does the shared work. The contours end up in doubled form, so a stretch that
 * crosses the joint can be read as one rising index range. An obstacle's self tangents go into
 * tangent entry (k, k), which clearing the slot empties too.
 */
#include "geometry/placement.h"

#include <cassert>
#include <cmath>

namespace agv {
namespace {

// Doubled form: entries n..2n-1 repeat 0..n-1 and entry 2n repeats entry 0.
void set_doubled(ContourTable& c, int n, int i, Vec2 p, double angle) {
  const auto a = static_cast<std::size_t>(i);
  const auto b = static_cast<std::size_t>(i + n);
  c.points[a] = p;
  c.angles[a] = angle;
  c.points[b] = p;
  c.angles[b] = angle;
}

// Must follow the set_doubled calls, because it copies entry 0 into the closing entry 2n.
void close_doubled(ContourTable& c, int n) {
  c.count = n;
  c.form = DOUBLED_FORM;
  c.points[static_cast<std::size_t>(2 * n)] = c.points[0];
  c.angles[static_cast<std::size_t>(2 * n)] = c.angles[0];
}

}  // namespace

void place_turning_circles(WorldContours& world, int k, const Pose& pose, double radius) {
  assert(k == START_LEFT_SLOT || k == FINAL_LEFT_SLOT);
  const double R = radius;
  // At radius 1 m, 6.2832 / 0.02 is cut to 314 steps; delta then spreads them over the full turn
  // at about 0.02001 rad each, so no short step remains at the joint.
  const int n = static_cast<int>((TWO_PI + COUNT_EPSILON) / (SAMPLE_STEP / R));
  assert(2 * n < MAX_CONTOUR_POINTS);
  const double delta = TWO_PI / n;
  const double s = std::sin(pose.theta);
  const double c = std::cos(pose.theta);
  // The centres lie R to the left and right of the heading. With theta 0 they are (x, y + R) and
  // (x, y - R), and sample 0 of both circles falls on the pose's own position.
  const Vec2 left_centre{pose.x - R * s, pose.y + R * c};
  const Vec2 right_centre{pose.x + R * s, pose.y - R * c};

  WorldSlot& left = world.slots[static_cast<std::size_t>(k)];
  WorldSlot& right = world.slots[static_cast<std::size_t>(k + 1)];
  left.circle_centre = left_centre;
  left.circle_pose = pose;
  for (int i = 0; i < n; ++i) {
    // One correction each way only, so a pose turned many times keeps some angles above TWO_PI.
    // The two circles differ in whether an angle of exactly TWO_PI is brought back to 0.
    double a = i * delta + pose.theta;
    if (a > TWO_PI) a = a - TWO_PI;
    if (a < 0) a = a + TWO_PI;
    set_doubled(left.contour, n, i,
                {left_centre.x + R * std::cos(a - HALF_PI), left_centre.y + R * std::sin(a - HALF_PI)}, a);

    double b = i * delta + pose.theta;
    if (b >= TWO_PI) b = b - TWO_PI;
    if (b < 0) b = b + TWO_PI;
    // Indices rise counterclockwise here as on the left circle, but the stored angle is the
    // heading of clockwise travel: driving forward on the right circle runs through falling
    // indices.
    set_doubled(right.contour, n, i,
                {right_centre.x + R * std::cos(b + HALF_PI), right_centre.y + R * std::sin(b + HALF_PI)}, b);
  }
  close_doubled(left.contour, n);
  close_doubled(right.contour, n);
  for (WorldSlot* slot : {&left, &right}) {
    slot->runs.count = 0;
    slot->pinned_points.count = 0;
  }
}

namespace {

// What a placed obstacle takes from its shape, the library's or its own.
struct PlacedShape {
  const Vec2* outline;  // closed form, outline_n + 1 entries
  int outline_n;
  const SmallList<FillPiece, MAX_PIECES>& fill_pieces;
  // Null for a library shape; the slot then gets no fill polygons.
  const FillPolygons* fills;
  const ContourTable& limit;
  const SmallList<StraightRun, MAX_PIECES>& runs;
  const SmallList<int, MAX_PIECES>& pinned_points;
  const SmallList<TangentCandidate, MAX_PIECES>& bridges;
};

// Points go through the transform, while angles only have theta added. Runs, pinned points, fill
// pieces and bridges are index data, so they are copied unchanged: sample i keeps its number when
// the shape is placed.
template <typename Transform>
void place_shape(WorldSlot& slot, TangentPair& self, const PlacedShape& shape, double theta,
                 Transform transform) {
  // Runs to outline_n inclusive so that the closing entry is moved as well.
  for (int i = 0; i <= shape.outline_n; ++i) {
    const auto j = static_cast<std::size_t>(i);
    slot.outline.points[j] = transform(shape.outline[j]);
  }
  slot.outline.count = shape.outline_n;
  slot.fill_pieces = shape.fill_pieces;
  slot.fills.count = 0;
  if (shape.fills != nullptr) {
    slot.fills.count = shape.fills->count;
    for (int f = 0; f < shape.fills->count; ++f) {
      const FillPolygon& from = shape.fills->items[static_cast<std::size_t>(f)];
      FillPolygon& to = slot.fills.items[static_cast<std::size_t>(f)];
      to.count = from.count;
      for (int i = 0; i < from.count; ++i)
        to.points[static_cast<std::size_t>(i)] = transform(from.points[static_cast<std::size_t>(i)]);
    }
  }

  self.count = shape.bridges.count;
  for (int j = 0; j < shape.bridges.count; ++j) {
    self.candidates[static_cast<std::size_t>(j)] = shape.bridges.items[static_cast<std::size_t>(j)];
  }

  const int n = shape.limit.count;
  assert(2 * n < MAX_CONTOUR_POINTS);
  // The closing entry n of the source is left out. In the slot, entry n repeats entry 0 with the
  // angle of entry 0, even where the source closes with a full turn.
  for (int i = 0; i < n; ++i) {
    const auto j = static_cast<std::size_t>(i);
    double a = theta + shape.limit.angles[j];
    // One subtraction is enough while theta and the stored angle are each at most TWO_PI: 3/2 pi
    // plus pi gives 5/2 pi, stored as pi/2.
    if (a > TWO_PI) a = a - TWO_PI;
    set_doubled(slot.contour, n, i, transform(shape.limit.points[j]), a);
  }
  close_doubled(slot.contour, n);
  slot.runs = shape.runs;
  slot.pinned_points = shape.pinned_points;
}

}  // namespace

void place_obstacle(WorldContours& world, TangentTable& tangents, const ShapeLibrary& lib, int k, int t,
                    Vec2 position, double theta) {
  assert(k >= 1 && k <= MAX_OBSTACLES);
  assert(t >= 1 && t <= SHAPE_COUNT);
  const ShapeEntry& shape = lib.shapes[static_cast<std::size_t>(t)];
  WorldSlot& slot = world.slots[static_cast<std::size_t>(k)];
  const double ca = std::cos(theta);
  const double sa = std::sin(theta);
  auto transform = [&](Vec2 p) {
    return Vec2{ca * p.x - sa * p.y + position.x, sa * p.x + ca * p.y + position.y};
  };
  // The label stays upright and in place while the obstacle turns.
  slot.label_anchor = {position.x + shape.reference_point.x, position.y + shape.reference_point.y};
  place_shape(slot, tangents.at(k, k),
              PlacedShape{shape.outline.points.data(), shape.outline.count, shape.fill_pieces, nullptr,
                          shape.limit, shape.runs, shape.pinned_points, shape.bridges},
              theta, transform);
}

void place_kind_obstacle(WorldContours& world, TangentTable& tangents, const KindShape& shape, int k,
                         Vec2 position, double theta) {
  assert(k >= 1 && k <= MAX_OBSTACLES);
  assert(shape.built);
  WorldSlot& slot = world.slots[static_cast<std::size_t>(k)];
  const double ca = std::cos(theta);
  const double sa = std::sin(theta);
  auto transform = [&](Vec2 p) {
    return Vec2{ca * p.x - sa * p.y + position.x, sa * p.x + ca * p.y + position.y};
  };
  // Unlike a library shape's label, this one goes through the rotation too.
  slot.label_anchor = transform(shape.reference_point);
  place_shape(slot, tangents.at(k, k),
              PlacedShape{shape.outline.points.data(), shape.outline.count, shape.fill_pieces, &shape.fills,
                          shape.limit, shape.runs, shape.pinned_points, shape.bridges},
              theta, transform);
}

void clear_obstacle(WorldContours& world, TangentTable& tangents, int k) {
  assert(k >= 1 && k <= MAX_OBSTACLES);
  WorldSlot& slot = world.slots[static_cast<std::size_t>(k)];
  // Only the counts are reset and the old points stay in the arrays, so readers must go by the
  // counts. Tangent entries between this slot and others are not touched here.
  slot.outline.count = 0;
  slot.fill_pieces.count = 0;
  slot.fills.count = 0;
  slot.contour.count = 0;
  slot.runs.count = 0;
  slot.pinned_points.count = 0;
  tangents.at(k, k).count = 0;
}

}  // namespace agv
