/*
 * Checks the limit contours built at a fixed offset around the six library shapes, plus the
 * frame's contour, against values worked out by hand. Each test constructs its own Library, which
 * first builds the shapes and then the limit contours on the same objects, and reads the finished
 * tables by sample index. A table of tabulated cases supplies the expected counts, straight runs,
 * pinned points and bridges, and its shape list also drives the geometric tests. Those tests
 * measure the contours independently, by distances, headings and cross products, so an index that
 * moves shows up in the tabulated cases and a point that moves shows up in the geometry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "geometry/shapes.h"

namespace agv {
namespace {

// Computed from the standard library's pi and kept apart from the project's TWO_PI, so that the
// tests can tell on which side of the stored constant an angle falls.
constexpr double FULL_TURN = 2 * std::numbers::pi;

// The order in the constructor matters: the limit builder receives the library and world that the
// shape builder has just filled. Both write to one console, so its text covers the two steps
// together.
struct Library {
  std::unique_ptr<ShapeLibrary> lib = std::make_unique<ShapeLibrary>();
  std::unique_ptr<WorldContours> world = std::make_unique<WorldContours>();
  CaptureConsole console;
  Library() {
    build_shape_library(*lib, *world, console);
    build_limit_contours(*lib, *world, console);
  }
  const ShapeEntry& shape(int t) const { return lib->shapes[static_cast<std::size_t>(t)]; }
};

Vec2 at(const ContourTable& c, int i) { return c.points[static_cast<std::size_t>(i)]; }
double angle(const ContourTable& c, int i) { return c.angles[static_cast<std::size_t>(i)]; }
double dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The projection is clamped to the segment, so a point beyond an end is measured to that end. A
// segment of zero length counts as a point, which the staircase's single-sample runs such as 461
// to 461 rely on.
double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 == 0.0 ? 0.0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Edge i runs from sample i to i + 1, so the last edge reads the entry at index count. The outline
// must therefore hold its closing point there.
double distance_to_outline(const ContourTable& outline, Vec2 p) {
  double d = 1e9;
  for (int i = 0; i < outline.count; ++i)
    d = std::min(d, distance_to_segment(p, at(outline, i), at(outline, i + 1)));
  return d;
}

// Sample indices, both inclusive. Two runs that meet at a kink share the index, as 525 to 530 and
// 530 to 535 do on the notched rectangle.
struct Run {
  int first, last;
};
struct Bridge {
  int first, second;
};
struct LimitCase {
  int shape;
  int count;
  std::vector<Run> runs;
  std::vector<int> pinned;
  std::vector<Bridge> bridges;
};

// The gaps between runs are the arcs round the corners, and the last arc leads back to the start.
// For the rectangle the runs take 50 + 100 + 50 + 100 steps and the four arcs 55 each, 520 in all.
// Changing one length shifts every later index, so runs, pinned points and bridges have to be
// updated together.
std::vector<LimitCase> limit_cases() {
  return {
      {SHAPE_ELLIPSE, 600, {}, {}, {}},
      {SHAPE_RECTANGLE, 520, {{0, 50}, {105, 205}, {260, 310}, {365, 465}}, {}, {}},
      {SHAPE_NOTCHED_RECTANGLE,
       705,
       {{0, 150}, {205, 305}, {360, 470}, {525, 530}, {530, 535}, {590, 650}},
       {530},
       {{497, 563}}},
      {SHAPE_INVERTED_T,
       689,
       {{0, 150}, {205, 255}, {310, 337}, {337, 352}, {407, 432}, {487, 502}, {502, 529}, {584, 634}},
       {337, 502},
       {{286, 383}, {456, 553}}},
      {SHAPE_U,
       760,
       {{0, 150}, {205, 305}, {360, 385}, {440, 470}, {525, 550}, {605, 705}},
       {440, 470},
       {{385, 525}}},
      {SHAPE_STAIRCASE,
       759,
       {{0, 150},
        {205, 305},
        {360, 397},
        {461, 461},
        {461, 465},
        {529, 529},
        {529, 533},
        {597, 597},
        {597, 601},
        {679, 704}},
       {461, 529, 597},
       {{426, 630}}},
  };
}

TEST(LimitContours, PrintsANewlineAfterTheLibraryHeading) {
  Library l;
  EXPECT_EQ(l.console.text(), "\n用意した障害物形状6種\n");
}

TEST(LimitContours, CountsRunsPinnedPointsAndBridges) {
  Library l;
  for (const auto& c : limit_cases()) {
    SCOPED_TRACE(c.shape);
    const ShapeEntry& s = l.shape(c.shape);
    EXPECT_EQ(s.limit.count, c.count);
    // A wrong count ends the test here, before the loop indexes entries that were not filled.
    ASSERT_EQ(s.runs.count, static_cast<int>(c.runs.size()));
    for (std::size_t j = 0; j < c.runs.size(); ++j) {
      EXPECT_EQ(s.runs.items[j].first, c.runs[j].first) << "run " << j;
      EXPECT_EQ(s.runs.items[j].last, c.runs[j].last) << "run " << j;
    }
    ASSERT_EQ(s.pinned_points.count, static_cast<int>(c.pinned.size()));
    for (std::size_t j = 0; j < c.pinned.size(); ++j) EXPECT_EQ(s.pinned_points.items[j], c.pinned[j]);
    ASSERT_EQ(s.bridges.count, static_cast<int>(c.bridges.size()));
    for (std::size_t j = 0; j < c.bridges.size(); ++j) {
      EXPECT_EQ(s.bridges.items[j].first_index, c.bridges[j].first) << "bridge " << j;
      EXPECT_EQ(s.bridges.items[j].second_index, c.bridges[j].second) << "bridge " << j;
    }
  }
}

TEST(LimitContours, ClosedFormEndsAtPointZeroAfterAboutOneTurn) {
  Library l;
  for (const auto& c : limit_cases()) {
    SCOPED_TRACE(c.shape);
    const ContourTable& t = l.shape(c.shape).limit;
    const int n = t.count;
    EXPECT_LT(dist(at(t, n), at(t, 0)), 1e-7);
    EXPECT_NEAR(angle(t, 0), 0.0, 1e-12);
    EXPECT_NEAR(angle(t, n), FULL_TURN, 1e-7);
    // Both kinds end within 1e-7 of a full turn, but on opposite sides of the stored TWO_PI. Code
    // comparing a final angle with that constant gets a different answer for the ellipse than for
    // the polygons.
    if (c.shape == SHAPE_ELLIPSE) {
      EXPECT_LT(angle(t, n), TWO_PI);
    } else {
      EXPECT_GT(angle(t, n), TWO_PI);
    }
  }
}

// Samples are about 0.02 m apart (0.014 m on the staircase's angle-cut step arcs), and every point lies
// at the offset from the outline; only the U's lid, which bridges the opening, stays farther away.
TEST(LimitContours, PolygonPointsLieAtTheOffsetAndAreEvenlySpaced) {
  Library l;
  for (const auto& c : limit_cases()) {
    if (c.shape == SHAPE_ELLIPSE) continue;
    SCOPED_TRACE(c.shape);
    const ShapeEntry& s = l.shape(c.shape);
    const int n = s.limit.count;
    for (int i = 0; i < n; ++i) {
      const double step = dist(at(s.limit, i), at(s.limit, i + 1));
      EXPECT_GT(step, 0.0135) << i;
      EXPECT_LT(step, 0.0205) << i;
      const double d = distance_to_outline(s.outline, at(s.limit, i));
      // The bounds are exclusive because the lid's ends, samples 440 and 470, still lie at the
      // offset: (0.3, 1.0) is 0.7 from the opening's corner at (1.0, 1.0).
      if (c.shape == SHAPE_U && i > 440 && i < 470) {
        EXPECT_GT(d, LIMIT_OFFSET) << i;
      } else {
        EXPECT_NEAR(d, LIMIT_OFFSET, 1e-9) << i;
      }
    }
  }
}

// The ellipse is sampled by polar angle, so its spacing varies; each point is its outline point moved
// outwards along the normal, keeping the outline's direction.
TEST(LimitContours, EllipseIsTheOutlineMovedAlongItsNormal) {
  Library l;
  const ShapeEntry& s = l.shape(SHAPE_ELLIPSE);
  // Includes sample 600, the closing entry, so the end of the table is held to the same rule as
  // the rest.
  for (int i = 0; i <= 600; ++i) {
    const Vec2 p = at(s.outline, i), q = at(s.limit, i);
    const double a = angle(s.outline, i);
    EXPECT_EQ(angle(s.limit, i), a) << i;
    EXPECT_NEAR(dist(p, q), LIMIT_OFFSET, 1e-12) << i;
    // Offset to the right of the direction of travel, that is outwards on a counter-clockwise curve.
    EXPECT_NEAR((q.x - p.x) * std::sin(a) - (q.y - p.y) * std::cos(a), LIMIT_OFFSET, 1e-12) << i;
  }
}

TEST(LimitContours, RunsAreStraightAndPinnedPointsTurnClockwise) {
  Library l;
  for (const auto& c : limit_cases()) {
    SCOPED_TRACE(c.shape);
    const ShapeEntry& s = l.shape(c.shape);
    for (int j = 0; j < s.runs.count; ++j) {
      const StraightRun r = s.runs.items[static_cast<std::size_t>(j)];
      const Vec2 a = at(s.limit, r.first), b = at(s.limit, r.last);
      for (int i = r.first; i <= r.last; ++i) {
        EXPECT_LT(distance_to_segment(at(s.limit, i), a, b), 1e-12) << "run " << j << " index " << i;
      }
      // A run of one sample has no direction to compare.
      if (r.last > r.first) {
        const double heading = std::atan2(b.y - a.y, b.x - a.x);
        // Read at the last sample, because the first may still carry the direction of the run
        // before it. On the notched rectangle, sample 530 starts the second run but stores PI +
        // HALF_PI, while that run heads along PI.
        const double stored = angle(s.limit, r.last);
        EXPECT_NEAR(std::remainder(stored - heading, FULL_TURN), 0.0, 1e-9) << "run " << j;
      }
    }
    for (int j = 0; j < s.pinned_points.count; ++j) {
      const int p = s.pinned_points.items[static_cast<std::size_t>(j)];
      // Elsewhere a counter-clockwise contour turns left or goes straight; at a concave corner the
      // direction drops, as from PI + HALF_PI at 530 to PI at 531 on the notched rectangle.
      EXPECT_LT(angle(s.limit, p + 1), angle(s.limit, p)) << p;
    }
  }
}

// A bridge is an edge of the convex hull: the whole contour lies on its left, and the contour's direction
// at both ends is within one arc step of the bridge's own direction.
TEST(LimitContours, BridgesTouchTheContourAndSpanItsConcavity) {
  Library l;
  for (const auto& c : limit_cases()) {
    SCOPED_TRACE(c.shape);
    const ShapeEntry& s = l.shape(c.shape);
    for (int j = 0; j < s.bridges.count; ++j) {
      const TangentCandidate b = s.bridges.items[static_cast<std::size_t>(j)];
      const Vec2 p = at(s.limit, b.first_index), q = at(s.limit, b.second_index);
      const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
      for (int i = 0; i < s.limit.count; ++i) {
        const Vec2 r = at(s.limit, i);
        // The cross product over the length is the signed distance from the bridge's line in
        // metres, positive on the left. The small negative slack is needed because the ends are
        // samples near the tangent points, so the arc can bulge slightly past the line.
        EXPECT_GT((dx * (r.y - p.y) - dy * (r.x - p.x)) / len, -5e-4) << "bridge " << j << " index " << i;
      }
      const double heading = std::atan2(dy, dx);
      for (int end : {b.first_index, b.second_index}) {
        EXPECT_LT(std::fabs(std::remainder(angle(s.limit, end) - heading, FULL_TURN)), HALF_PI / 55) << end;
      }
    }
  }
}

TEST(LimitContours, NamedPoints) {
  Library l;
  struct Point {
    int shape, index;
    double x, y;
  };
  // The staircase's cosine terms come from cutting an arc at a tread's offset line. Around the
  // corner at (0.75, 1.5), the arc of radius 0.7 meets y = 1.7 at a height of 0.2 above its
  // centre, hence 0.7 * cos(asin(0.2 / 0.7)) to the left of it.
  const Point points[] = {
      {SHAPE_ELLIPSE, 0, 0.0, -1.7},
      {SHAPE_ELLIPSE, 150, 1.2, 0.0},
      {SHAPE_RECTANGLE, 105, 1.2, -1.0},
      {SHAPE_NOTCHED_RECTANGLE, 530, -1.4, 0.7},
      {SHAPE_INVERTED_T, 337, 0.95, 0.7},
      {SHAPE_INVERTED_T, 502, -0.95, 0.7},
      {SHAPE_U, 385, 1.0, 1.7},
      {SHAPE_U, 440, 0.3, 1.0},
      {SHAPE_U, 470, -0.3, 1.0},
      {SHAPE_U, 525, -1.0, 1.7},
      {SHAPE_STAIRCASE, 461, 0.75 - 0.7 * std::cos(std::asin(0.2 / 0.7)), 1.7},
      {SHAPE_STAIRCASE, 465, 0.0, 1.7},
      {SHAPE_STAIRCASE, 529, -0.7 * std::cos(std::asin(0.2 / 0.7)), 1.2},
      {SHAPE_STAIRCASE, 601, -1.5, 0.7},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << "shape " << p.shape << " index " << p.index);
    const Vec2 v = at(l.shape(p.shape).limit, p.index);
    EXPECT_NEAR(v.x, p.x, 1e-9);
    EXPECT_NEAR(v.y, p.y, 1e-9);
  }
}

TEST(LimitContours, DirectionsAtKinksAndBridgeEnds) {
  Library l;
  const ContourTable& notched = l.shape(SHAPE_NOTCHED_RECTANGLE).limit;
  // The kink's own sample keeps the incoming direction and the next one has the outgoing
  // direction.
  EXPECT_EQ(angle(notched, 530), PI + HALF_PI);
  EXPECT_EQ(angle(notched, 531), PI);
  // A 55-step arc has no sample at its midpoint, so the bridge ends straddle PI + HALF_PI / 2.
  EXPECT_NEAR(angle(notched, 497), 3.91271, 5e-6);
  // Sample 497 is 27 steps into its arc and 563 is 28 steps into the next, so the angles are PI +
  // HALF_PI * 27 / 55 and PI + HALF_PI * 28 / 55.
  EXPECT_NEAR(angle(notched, 563), 3.94127, 5e-6);
  EXPECT_NE(angle(notched, 497), angle(notched, 563));

  const ContourTable& ellipse = l.shape(SHAPE_ELLIPSE).limit;
  // TWO_PI / 4 is not HALF_PI as stored, so the quarter point's direction misses it by 1e-9.
  EXPECT_NEAR(angle(ellipse, 150), HALF_PI, 1e-9);

  // The inverted T's bridge search: the chosen sample is the one nearest to the target direction.
  const ContourTable& t = l.shape(SHAPE_INVERTED_T).limit;
  const double t1 = std::atan2(1.0, 0.25 - 1.5);
  EXPECT_NEAR(t1, 2.46685, 1e-5);
  for (const auto& [index, target] :
       {std::pair{286, t1}, std::pair{383, t1}, std::pair{456, TWO_PI - t1}, std::pair{553, TWO_PI - t1}}) {
    const double d = std::fabs(angle(t, index) - target);
    // If two neighbouring samples are equally near the target, the later one is expected: a tie
    // with the previous sample passes, a tie with the next fails.
    EXPECT_LE(d, std::fabs(angle(t, index - 1) - target)) << index;
    EXPECT_LT(d, std::fabs(angle(t, index + 1) - target)) << index;
  }
  EXPECT_NEAR(TWO_PI - t1, 3.81633, 1e-5);
  const ContourTable& stairs = l.shape(SHAPE_STAIRCASE).limit;
  // atan2 returns about -2.55359 here, and adding a turn brings it into the range of the stored
  // angles, which run from 0 upwards.
  const double target = TWO_PI + std::atan2(-1.0, -1.5);
  EXPECT_NEAR(target, 3.72959, 1e-5);
  for (int index : {426, 630}) {
    const double d = std::fabs(angle(stairs, index) - target);
    EXPECT_LE(d, std::fabs(angle(stairs, index - 1) - target)) << index;
    EXPECT_LT(d, std::fabs(angle(stairs, index + 1) - target)) << index;
  }
}

TEST(LimitContours, UContourDoesNotEnterTheOpening) {
  Library l;
  const ContourTable& u = l.shape(SHAPE_U).limit;
  for (int i = 0; i <= u.count; ++i) {
    const Vec2 p = at(u, i);
    // The contour may run along the lid at y = 1.0 and touch x = 0.3 or -0.3 at its ends, so the
    // forbidden box is shrunk by 1e-9 to let rounding there pass.
    EXPECT_FALSE(p.x > -0.3 + 1e-9 && p.x < 0.3 - 1e-9 && p.y > -1.0 && p.y < 1.0 - 1e-9) << i;
  }
}

TEST(LimitContours, FrameContourInClosedForm) {
  Library l;
  const WorldSlot& f = l.world->slots[FRAME_SLOT];
  const ContourTable& c = f.contour;
  ASSERT_EQ(c.count, 2920);
  struct Side {
    int first, last;
    double angle;
  };
  // A corner sample belongs to the side that ends there: 730 still has angle 0 and 731 is the
  // first with HALF_PI. The closing entry 2920 likewise keeps the last side's direction instead of
  // returning to 0.
  for (const Side s :
       {Side{0, 730, 0.0}, Side{731, 1460, HALF_PI}, Side{1461, 2190, PI}, Side{2191, 2920, PI + HALF_PI}}) {
    for (int i = s.first; i <= s.last; ++i) ASSERT_EQ(angle(c, i), s.angle) << i;
  }
  struct Corner {
    int index;
    double x, y;
  };
  // Each side is 14.6 m long, from -7.3 to 7.3, which gives 730 steps of 0.02 m and 2920 for the
  // four.
  for (const Corner k : {Corner{0, -7.3, -7.3}, Corner{730, 7.3, -7.3}, Corner{1460, 7.3, 7.3},
                         Corner{2190, -7.3, 7.3}, Corner{2920, -7.3, -7.3}}) {
    EXPECT_NEAR(at(c, k.index).x, k.x, 1e-9) << k.index;
    EXPECT_NEAR(at(c, k.index).y, k.y, 1e-9) << k.index;
  }
  for (int i = 0; i < 2920; ++i) EXPECT_NEAR(dist(at(c, i), at(c, i + 1)), 0.02, 1e-9) << i;
  // Planning reads two entries past the end; they must still be the zeroes the slot started with.
  for (int i = 2921; i < MAX_CONTOUR_POINTS; ++i) {
    ASSERT_EQ(at(c, i).x, 0.0) << i;
    ASSERT_EQ(at(c, i).y, 0.0) << i;
    ASSERT_EQ(angle(c, i), 0.0) << i;
  }
  EXPECT_EQ(f.runs.count, 0);
  EXPECT_EQ(f.pinned_points.count, 0);
}

}  // namespace
}  // namespace agv
