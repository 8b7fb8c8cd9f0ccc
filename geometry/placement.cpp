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
  const int n = static_cast<int>((TWO_PI + COUNT_EPSILON) / (SAMPLE_STEP / R));
  assert(2 * n < MAX_CONTOUR_POINTS);
  const double delta = TWO_PI / n;
  const double s = std::sin(pose.theta);
  const double c = std::cos(pose.theta);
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

  const int outline_n = shape.outline.count;
  for (int i = 0; i <= outline_n; ++i) {
    const auto j = static_cast<std::size_t>(i);
    slot.outline.points[j] = transform(shape.outline.points[j]);
  }
  slot.outline.count = outline_n;
  slot.fill_pieces = shape.fill_pieces;
  // The label stays upright and in place while the obstacle turns.
  slot.label_anchor = {position.x + shape.reference_point.x, position.y + shape.reference_point.y};

  TangentPair& self = tangents.at(k, k);
  self.count = shape.bridges.count;
  for (int j = 0; j < shape.bridges.count; ++j) {
    self.candidates[static_cast<std::size_t>(j)] = shape.bridges.items[static_cast<std::size_t>(j)];
  }

  const int n = shape.limit.count;
  assert(2 * n < MAX_CONTOUR_POINTS);
  for (int i = 0; i < n; ++i) {
    const auto j = static_cast<std::size_t>(i);
    double a = theta + shape.limit.angles[j];
    if (a > TWO_PI) a = a - TWO_PI;
    set_doubled(slot.contour, n, i, transform(shape.limit.points[j]), a);
  }
  close_doubled(slot.contour, n);
  slot.runs = shape.runs;
  slot.pinned_points = shape.pinned_points;
}

void clear_obstacle(WorldContours& world, TangentTable& tangents, int k) {
  assert(k >= 1 && k <= MAX_OBSTACLES);
  WorldSlot& slot = world.slots[static_cast<std::size_t>(k)];
  slot.outline.count = 0;
  slot.fill_pieces.count = 0;
  slot.contour.count = 0;
  slot.runs.count = 0;
  slot.pinned_points.count = 0;
  tangents.at(k, k).count = 0;
}

}  // namespace agv
