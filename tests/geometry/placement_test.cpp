/*
 * Checks how turning circles and obstacles are written into the slots of the world. A test builds
 * its own Scene, places into a slot and reads the contour, outline and descriptions back from it,
 * so tests share no state, while a second placement within one test overwrites the first. Expected
 * points and headings are worked out separately, with sines, atan2 or complex rotation. Comparison
 * is exact where values must be copies, and has small tolerances where rounding or a correction by
 * TWO_PI enters.
 */
#include "geometry/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include "geometry/shapes.h"

namespace agv {
namespace {

// The turn at full precision, for headings that come from atan2. TWO_PI as stored is about 4e-9
// smaller, so the two cannot be swapped under tight tolerances.
constexpr double FULL_TURN = 2 * std::numbers::pi;

struct Scene {
  std::unique_ptr<ShapeLibrary> lib = std::make_unique<ShapeLibrary>();
  std::unique_ptr<WorldContours> world = std::make_unique<WorldContours>();
  std::unique_ptr<TangentTable> tangents = std::make_unique<TangentTable>();
  // Outlines first, limit contours second, both on the same library and world: after the first
  // build alone the frame slot still has an empty contour.
  Scene() {
    NullConsole console;
    build_shape_library(*lib, *world, console);
    build_limit_contours(*lib, *world, console);
  }
  const ContourTable& contour(int k) const { return world->slots[static_cast<std::size_t>(k)].contour; }
  const ShapeEntry& shape(int t) const { return lib->shapes[static_cast<std::size_t>(t)]; }
};

// The index is not range-checked here; for a placed contour it may run up to 2 * count, the
// closing entry.
Vec2 at(const ContourTable& c, int i) { return c.points[static_cast<std::size_t>(i)]; }
double angle(const ContourTable& c, int i) { return c.angles[static_cast<std::size_t>(i)]; }
double dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A placed contour of n points holds two laps and a closing entry, indices 0 to 2n, so a walk of
// one lap from a point of the first lap needs no index wrap. The laps must match exactly, angles
// included. A failed ASSERT leaves only this helper; the calling test runs on.
void expect_doubled(const ContourTable& c) {
  const int n = c.count;
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(at(c, i + n).x, at(c, i).x) << i;
    ASSERT_EQ(at(c, i + n).y, at(c, i).y) << i;
    ASSERT_EQ(angle(c, i + n), angle(c, i)) << i;
  }
  EXPECT_EQ(at(c, 2 * n).x, at(c, 0).x);
  EXPECT_EQ(at(c, 2 * n).y, at(c, 0).y);
  EXPECT_EQ(angle(c, 2 * n), angle(c, 0));
}

TEST(TurningCircles, PoseAtOriginFacingEast) {
  Scene s;
  place_turning_circles(*s.world, START_LEFT_SLOT, Pose{0.0, 0.0, 0.0});
  const ContourTable& left = s.contour(START_LEFT_SLOT);
  const ContourTable& right = s.contour(START_RIGHT_SLOT);
  ASSERT_EQ(left.count, 314);
  ASSERT_EQ(right.count, 314);
  // The left centre lies one radius to the left of the pose, at (x - sin theta, y + cos theta),
  // which is (0, 1) for heading 0.
  EXPECT_EQ(s.world->slots[START_LEFT_SLOT].circle_centre.x, 0.0);
  EXPECT_EQ(s.world->slots[START_LEFT_SLOT].circle_centre.y, 1.0);
  // One step is TWO_PI / 314, about 0.02 rad. From the bottom of the left circle that leads to
  // (sin 0.02, 1 - cos 0.02) = (0.0200, 0.0002). The right circle starts at its top, so the same
  // counter-clockwise step goes west and down.
  EXPECT_NEAR(at(left, 1).x, 0.0200, 5e-5);
  EXPECT_NEAR(at(left, 1).y, 0.0002, 5e-5);
  EXPECT_NEAR(at(right, 1).x, -0.0200, 5e-5);
  EXPECT_NEAR(at(right, 1).y, -0.0002, 5e-5);
  expect_doubled(left);
  expect_doubled(right);
  EXPECT_EQ(at(left, 628).x, at(left, 0).x);
  EXPECT_EQ(angle(right, 628), angle(right, 0));
}

// Each circle runs counter-clockwise about its centre at radius 1. The stored angle is the AGV's heading
// in the circle's own turning sense: towards the next point on the left circle, the previous on the right.
TEST(TurningCircles, GeometryAndHeadingSense) {
  Scene s;
  // The last pose is more than three turns round, so its stored angles may be whole turns away
  // from the measured headings; the comparisons below therefore work modulo a turn.
  for (const Pose pose : {Pose{0.0, 0.0, 0.0}, Pose{-6.0, -6.0, 90 * DEG_FACTOR}, Pose{2.5, -1.0, -2.0},
                          Pose{1.0, 4.0, 3.0 * TWO_PI + 0.3}}) {
    SCOPED_TRACE(testing::Message() << pose.x << " " << pose.y << " " << pose.theta);
    place_turning_circles(*s.world, FINAL_LEFT_SLOT, pose);
    const Vec2 lc{pose.x - std::sin(pose.theta), pose.y + std::cos(pose.theta)};
    const Vec2 rc{pose.x + std::sin(pose.theta), pose.y - std::cos(pose.theta)};
    const ContourTable& left = s.contour(FINAL_LEFT_SLOT);
    const ContourTable& right = s.contour(FINAL_RIGHT_SLOT);
    // The last pass reads entry 314, the start of the second lap, so the step across the seam is
    // checked too.
    for (int i = 0; i < 314; ++i) {
      EXPECT_NEAR(dist(at(left, i), lc), 1.0, 1e-12) << i;
      EXPECT_NEAR(dist(at(right, i), rc), 1.0, 1e-12) << i;
      const Vec2 ln = at(left, i + 1), lp = at(left, i);
      const Vec2 rn = at(right, i + 1), rp = at(right, i);
      const double left_heading = std::atan2(ln.y - lp.y, ln.x - lp.x);
      const double right_heading = std::atan2(rp.y - rn.y, rp.x - rn.x);
      const double step = TWO_PI / 314;
      // A chord points along the tangent at the middle of its arc. On the left circle that is half
      // a step past point i; on the right one, driven from i + 1 back to i, the heading falls, so
      // half a step is taken off the angle at i + 1. The tolerance of 1e-8 leaves room for the
      // 4e-9 that a TWO_PI correction misses.
      EXPECT_NEAR(std::remainder(angle(left, i) + step / 2 - left_heading, FULL_TURN), 0.0, 1e-8) << i;
      EXPECT_NEAR(std::remainder(angle(right, i + 1) - step / 2 - right_heading, FULL_TURN), 0.0, 1e-8) << i;
      // Counter-clockwise about the centre for both.
      const double lcross = (lp.x - lc.x) * (ln.y - lc.y) - (lp.y - lc.y) * (ln.x - lc.x);
      const double rcross = (rp.x - rc.x) * (rn.y - rc.y) - (rp.y - rc.y) * (rn.x - rc.x);
      // The cross product of two successive unit radii is the sine of the step, about 0.02; a
      // clockwise table would make it negative.
      EXPECT_GT(lcross, 0.0) << i;
      EXPECT_GT(rcross, 0.0) << i;
    }
  }
}

struct HeadingCase {
  const char* name;
  double theta;
  double left_angle0;   // angle 0 of the left circle
  double right_angle0;  // angle 0 of the right circle
  double left_offset;   // how far point 0 of each circle may lie from the pose
  double right_offset;
};

// Point 0 is the pose, its angle the heading brought into range by one correction. Negative headings get
// TWO_PI added, which is 4e-9 short of a full turn, so point 0 moves by that much.
TEST(TurningCircles, PointZeroAndItsAngle) {
  // The loose offsets of 5e-9 belong to the circles whose angle 0 was corrected, since the centre
  // still follows the heading as given. The last row repeats the addition and subtraction instead
  // of writing 0.5, because they may round and the angles are compared exactly.
  const HeadingCase cases[] = {
      {"east", 0.0, 0.0, 0.0, 1e-12, 1e-12},
      {"start heading", 90 * DEG_FACTOR, 1.5707963249999999, 1.5707963249999999, 1e-12, 1e-12},
      {"slightly negative", -0.1, TWO_PI - 0.1, TWO_PI - 0.1, 5e-9, 5e-9},
      // Only the right circle brings exactly TWO_PI back to 0.
      {"full turn as stored", TWO_PI, TWO_PI, 0.0, 1e-12, 5e-9},
      {"beyond one turn", TWO_PI + 0.5, 0.5 + TWO_PI - TWO_PI, 0.5 + TWO_PI - TWO_PI, 5e-9, 5e-9},
  };
  Scene s;
  for (const HeadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Pose pose{3.0, -2.0, c.theta};
    place_turning_circles(*s.world, START_LEFT_SLOT, pose);
    const ContourTable& left = s.contour(START_LEFT_SLOT);
    const ContourTable& right = s.contour(START_RIGHT_SLOT);
    EXPECT_EQ(angle(left, 0), c.left_angle0);
    EXPECT_EQ(angle(right, 0), c.right_angle0);
    EXPECT_LE(dist(at(left, 0), {pose.x, pose.y}), c.left_offset);
    EXPECT_LE(dist(at(right, 0), {pose.x, pose.y}), c.right_offset);
  }
  const Pose negative{0.0, 0.0, -0.1};
  place_turning_circles(*s.world, START_LEFT_SLOT, negative);
  const double offset = dist(at(s.contour(START_LEFT_SLOT), 0), {0.0, 0.0});
  // The lower bound shows that the shift is really there: at radius 1, an angle that is 4e-9 off
  // moves the point by the same 4e-9.
  EXPECT_GT(offset, 3e-9);
  EXPECT_LT(offset, 5e-9);
}

// One correction only: after many turns of the pose, angles stay above TWO_PI on part of the circle.
TEST(TurningCircles, OnlyOneCorrectionForLargeHeadings) {
  Scene s;
  // About 13.57 rad. One subtraction leaves about 7.28, still above TWO_PI at 6.28, whereas a full
  // reduction would give 1.
  const double theta = 2 * TWO_PI + 1.0;
  place_turning_circles(*s.world, START_LEFT_SLOT, Pose{0.0, 0.0, theta});
  const ContourTable& left = s.contour(START_LEFT_SLOT);
  EXPECT_DOUBLE_EQ(angle(left, 0), theta - TWO_PI);
  EXPECT_GT(angle(left, 0), TWO_PI);
  for (int i = 0; i < 314; ++i) EXPECT_GT(angle(left, i), TWO_PI - 1e-9) << i;
}

TEST(TurningCircles, OtherSlotsAreLeftAlone) {
  Scene s;
  place_turning_circles(*s.world, START_LEFT_SLOT, Pose{1.0, 2.0, 0.5});
  // Slots not yet placed have count 0, so a stray write would show up as a nonzero count.
  EXPECT_EQ(s.contour(FINAL_LEFT_SLOT).count, 0);
  EXPECT_EQ(s.contour(START_RIGHT_SLOT + 2).count, 0);
  EXPECT_EQ(s.contour(START_LEFT_SLOT - 1).count, 0);
}

TEST(ObstaclePlacement, AtTheOriginReproducesTheLimitContourDoubled) {
  Scene s;
  for (int t = 1; t <= SHAPE_COUNT; ++t) {
    SCOPED_TRACE(t);
    // With heading 0 and position (0, 0) the rotation multiplies by 1 and 0 and the move adds 0,
    // so even exact comparison holds. Slot 1 is reused, so each later shape also has to overwrite
    // the one before it.
    place_obstacle(*s.world, *s.tangents, *s.lib, 1, t, {0.0, 0.0}, 0.0);
    const ContourTable& placed = s.contour(1);
    const ContourTable& limit = s.shape(t).limit;
    ASSERT_EQ(placed.count, limit.count);
    for (int i = 0; i < limit.count; ++i) {
      ASSERT_EQ(at(placed, i).x, at(limit, i).x) << i;
      ASSERT_EQ(at(placed, i).y, at(limit, i).y) << i;
      ASSERT_EQ(angle(placed, i), angle(limit, i)) << i;
    }
    expect_doubled(placed);
  }
}

TEST(ObstaclePlacement, InvertedTIntoSlotTwo) {
  Scene s;
  place_obstacle(*s.world, *s.tangents, *s.lib, 2, SHAPE_INVERTED_T, {2.0, 3.4}, 0.0);
  const WorldSlot& slot = s.world->slots[2];
  ASSERT_EQ(slot.contour.count, 689);
  expect_doubled(slot.contour);
  // Runs are index ranges along the straight sides, with points 0.02 apart: the base of length 3.0
  // gives 150 steps. The gaps of 55 are quarter arcs of radius 0.7 round the outer corners, 1.0996
  // / 0.02. Neighbouring runs that share an index, such as 337, meet in a kink without an arc.
  const StraightRun runs[] = {{0, 150},   {205, 255}, {310, 337}, {337, 352},
                              {407, 432}, {487, 502}, {502, 529}, {584, 634}};
  ASSERT_EQ(slot.runs.count, 8);
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(slot.runs.items[static_cast<std::size_t>(j)].first, runs[j].first);
    EXPECT_EQ(slot.runs.items[static_cast<std::size_t>(j)].last, runs[j].last);
  }
  // The pinned points are the two kinks, in the inner corners between base and stem.
  ASSERT_EQ(slot.pinned_points.count, 2);
  EXPECT_EQ(slot.pinned_points.items[0], 337);
  EXPECT_EQ(slot.pinned_points.items[1], 502);
  // Tangents of a contour to itself are stored on the diagonal of the table. Each one bridges an
  // inner corner: 286 lies on the arc 255 to 310 and 383 on the arc 352 to 407, with kink 337
  // between them.
  const TangentPair& self = s.tangents->at(2, 2);
  ASSERT_EQ(self.count, 2);
  EXPECT_EQ(self.candidates[0].first_index, 286);
  EXPECT_EQ(self.candidates[0].second_index, 383);
  EXPECT_EQ(self.candidates[1].first_index, 456);
  EXPECT_EQ(self.candidates[1].second_index, 553);
  EXPECT_EQ(s.tangents->at(1, 1).count, 0);
  EXPECT_EQ(s.tangents->at(2, 3).count, 0);
  // Kink 337 of the shape sits at (0.95, 0.7), moved by the position.
  EXPECT_NEAR(at(slot.contour, 337).x, 2.95, 1e-12);
  EXPECT_NEAR(at(slot.contour, 337).y, 4.1, 1e-12);
  ASSERT_EQ(slot.outline.count, 8);
  // Vertex 4 of the shape is (0.25, 1), so the move by (2.0, 3.4) gives (2.25, 4.4).
  EXPECT_NEAR(slot.outline.points[4].x, 2.25, 1e-15);
  EXPECT_NEAR(slot.outline.points[4].y, 4.4, 1e-15);
  EXPECT_EQ(slot.outline.points[8].x, slot.outline.points[0].x);
  EXPECT_EQ(slot.outline.points[8].y, slot.outline.points[0].y);
  ASSERT_EQ(slot.fill_pieces.count, 2);
  EXPECT_EQ(slot.fill_pieces.items[1].first, 6);
  EXPECT_EQ(slot.fill_pieces.items[1].edges, 5);
  EXPECT_EQ(slot.label_anchor.x, 2.0);
  EXPECT_EQ(slot.label_anchor.y, 3.4);
}

// Rotation by theta about the shape origin, then the move: distances and directions relative to the
// position are those of the shape turned by theta.
TEST(ObstaclePlacement, TurnedByOneRadian) {
  Scene s;
  const Vec2 position{-3.0, 1.5};
  // Multiplying by this unit number turns a point by 1 rad about the origin.
  const std::complex<double> turn = std::polar(1.0, 1.0);
  for (int t = 1; t <= SHAPE_COUNT; ++t) {
    SCOPED_TRACE(t);
    place_obstacle(*s.world, *s.tangents, *s.lib, 3, t, position, 1.0);
    const ContourTable& placed = s.contour(3);
    const ContourTable& limit = s.shape(t).limit;
    ASSERT_EQ(placed.count, limit.count);
    expect_doubled(placed);
    for (int i = 0; i < limit.count; ++i) {
      const std::complex<double> expected = std::complex<double>(at(limit, i).x, at(limit, i).y) * turn;
      EXPECT_NEAR(at(placed, i).x, expected.real() + position.x, 1e-12) << i;
      EXPECT_NEAR(at(placed, i).y, expected.imag() + position.y, 1e-12) << i;
      // Limit angles plus 1 rad can pass TWO_PI; taking TWO_PI off only above that bound leaves a
      // value above 0, and TWO_PI itself may remain.
      EXPECT_GT(angle(placed, i), 0.0) << i;
      EXPECT_LE(angle(placed, i), TWO_PI) << i;
      // Modulo TWO_PI and not FULL_TURN: the correction subtracts the stored constant, and the gap
      // of 4e-9 would break a tolerance of 1e-12.
      EXPECT_NEAR(std::remainder(angle(placed, i) - (angle(limit, i) + 1.0), TWO_PI), 0.0, 1e-12) << i;
    }
    const ContourTable& outline = s.shape(t).outline;
    const WorldSlot& slot = s.world->slots[3];
    for (int i = 0; i <= outline.count; ++i) {
      const std::complex<double> expected = std::complex<double>(at(outline, i).x, at(outline, i).y) * turn;
      EXPECT_NEAR(slot.outline.points[static_cast<std::size_t>(i)].x, expected.real() + position.x, 1e-12);
      EXPECT_NEAR(slot.outline.points[static_cast<std::size_t>(i)].y, expected.imag() + position.y, 1e-12);
    }
  }
}

TEST(ObstaclePlacement, NegativeHeadingLeavesNegativeAngles) {
  Scene s;
  place_obstacle(*s.world, *s.tangents, *s.lib, 4, SHAPE_RECTANGLE, {0.0, 0.0}, -0.5);
  // Unlike the turning circles, where -0.1 becomes TWO_PI - 0.1, an obstacle's negative angles are
  // not raised.
  EXPECT_EQ(angle(s.contour(4), 0), -0.5);
  // The rectangle has 520 points, 300 along its sides and 55 on each corner arc, so this is the
  // first entry of the second lap.
  EXPECT_EQ(angle(s.contour(4), 520), -0.5);
}

TEST(ObstaclePlacement, LabelStaysWhileTheObstacleTurns) {
  Scene s;
  place_obstacle(*s.world, *s.tangents, *s.lib, 5, SHAPE_U, {1.0, -2.0}, 0.0);
  // Copies, because the second placement overwrites the same slot.
  const Vec2 before = s.world->slots[5].label_anchor;
  const Vec2 corner_before = s.world->slots[5].outline.points[2];
  place_obstacle(*s.world, *s.tangents, *s.lib, 5, SHAPE_U, {1.0, -2.0}, 1.0);
  EXPECT_EQ(s.world->slots[5].label_anchor.x, before.x);
  EXPECT_EQ(s.world->slots[5].label_anchor.y, before.y);
  // Corner 2 lies at (1.5, 1) from the position, about 1.80 away, so a turn by 1 rad moves it by 2
  // * 1.80 * sin 0.5, about 1.73.
  EXPECT_GT(dist(s.world->slots[5].outline.points[2], corner_before), 0.5);
}

// Re-placing a slot with another shape must not keep the previous shape's self tangents or runs.
TEST(ObstaclePlacement, ReplacingASlotReplacesItsDescriptions) {
  Scene s;
  place_obstacle(*s.world, *s.tangents, *s.lib, 6, SHAPE_INVERTED_T, {0.0, 0.0}, 0.0);
  // The order matters: the inverted T leaves 8 runs, 2 pinned points and 2 self tangents, while
  // the ellipse has none, so leftovers would show in the counts.
  place_obstacle(*s.world, *s.tangents, *s.lib, 6, SHAPE_ELLIPSE, {0.0, 0.0}, 0.0);
  EXPECT_EQ(s.tangents->at(6, 6).count, 0);
  EXPECT_EQ(s.world->slots[6].runs.count, 0);
  EXPECT_EQ(s.world->slots[6].pinned_points.count, 0);
  EXPECT_EQ(s.world->slots[6].contour.count, 600);
  EXPECT_EQ(s.world->slots[6].outline.count, 600);
  ASSERT_EQ(s.world->slots[6].fill_pieces.count, 1);
  EXPECT_EQ(s.world->slots[6].fill_pieces.items[0].edges, 600);
}

#ifndef NDEBUG
// Obstacles go into slots from 1 up to just below FRAME_SLOT, with shape numbers 1 to 6, and a
// pair of circles is named by its left slot. Built only without NDEBUG, since assert is empty
// otherwise. Each EXPECT_DEATH statement runs in a child process, so the scene here stays
// unchanged.
TEST(PlacementDeathTest, SlotAndShapeNumbersAreAsserted) {
  Scene s;
  EXPECT_DEATH(place_obstacle(*s.world, *s.tangents, *s.lib, 0, 1, {0, 0}, 0), "");
  EXPECT_DEATH(place_obstacle(*s.world, *s.tangents, *s.lib, FRAME_SLOT, 1, {0, 0}, 0), "");
  EXPECT_DEATH(place_obstacle(*s.world, *s.tangents, *s.lib, 1, 0, {0, 0}, 0), "");
  EXPECT_DEATH(place_obstacle(*s.world, *s.tangents, *s.lib, 1, 7, {0, 0}, 0), "");
  EXPECT_DEATH(place_turning_circles(*s.world, START_RIGHT_SLOT, Pose{}), "");
  EXPECT_DEATH(place_turning_circles(*s.world, FRAME_SLOT, Pose{}), "");
}
#endif

}  // namespace
}  // namespace agv
