#include "planning/collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "geometry/placement.h"
#include "geometry/shapes.h"
#include "planning/tangents.h"

namespace agv {
namespace {

struct Placed {
  int shape;
  Vec2 position;
  double theta;
};

// Libraries, a few placed obstacles and the prepared clearance scene.
struct World {
  std::unique_ptr<ShapeLibrary> lib = std::make_unique<ShapeLibrary>();
  std::unique_ptr<WorldContours> world = std::make_unique<WorldContours>();
  std::unique_ptr<TangentTable> tangents = std::make_unique<TangentTable>();
  std::unique_ptr<ClearanceScene> scene = std::make_unique<ClearanceScene>();
  NullConsole console;

  explicit World(const std::vector<Placed>& obstacles) {
    build_shape_library(*lib, *world, console);
    build_limit_contours(*lib, *world, console);
    int k = 0;
    for (const Placed& o : obstacles)
      place_obstacle(*world, *tangents, *lib, ++k, o.shape, o.position, o.theta);
    prepare_clearance(*world, k, *scene);
  }
  const ContourTable& contour(int k) const { return world->slots[static_cast<std::size_t>(k)].contour; }
  bool clear(Vec2 p, ExemptMask exempt = 0u) const {
    ClearanceProbe probe(*scene);
    return probe.clear(p, exempt);
  }
};

TEST(Clearance, DistancesToARectangleAndTheLimitAroundIt) {
  // Shape 2 at the origin: the outline spans x -0.5..0.5, y -1..1.
  World w({{SHAPE_RECTANGLE, {0.0, 0.0}, 0.0}});
  struct Case {
    Vec2 p;
    double distance;
    bool clear;
  };
  const Case cases[] = {
      {{0.0, 0.0}, 0.0, false},                               // inside the obstacle
      {{0.5 + 0.7, 0.0}, 0.7, true},                          // on the limit contour's side
      {{0.5 + 0.696, 0.3}, 0.696, true},                      // just within the tolerance
      {{0.5 + 0.694, 0.3}, 0.694, false},                     // just beyond it
      {{0.5 + 0.6, 1.0 + 0.3}, std::hypot(0.6, 0.3), false},  // near the corner, where the limit is round
      {{0.5 + 0.5, 1.0 + 0.5}, std::hypot(0.5, 0.5), true},
      {{3.0, 3.0}, std::hypot(2.5, 2.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
    EXPECT_NEAR(obstacle_distance(*w.scene, 1, c.p), c.distance, 1e-12);
    EXPECT_EQ(w.clear(c.p), c.clear);
  }
}

// The limit is the vehicle's clearance less the tolerance; the default's is the stored one to the bit.
TEST(Clearance, SamplesKeepTheVehiclesClearance) {
  World w({{SHAPE_RECTANGLE, {0.0, 0.0}, 0.0}});
  EXPECT_EQ(w.scene->min_clearance, MIN_CLEARANCE);
  prepare_clearance(*w.world, 1, *w.scene, DEFAULT_CLEARANCE);
  EXPECT_EQ(w.scene->min_clearance, MIN_CLEARANCE);
  struct Case {
    double clearance;
    double distance;  // from the rectangle's side
    bool clear;
  };
  const Case cases[] = {
      {1.0, 0.996, true},  {1.0, 0.994, false}, {1.0, 0.8, false},   {0.3, 0.296, true},
      {0.3, 0.294, false}, {0.3, 0.6, true},    {0.7, 0.694, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "clearance " << c.clearance << " at " << c.distance);
    prepare_clearance(*w.world, 1, *w.scene, c.clearance);
    EXPECT_EQ(w.clear({0.5 + c.distance, 0.3}), c.clear);
    // The probe's anchors follow the limit too: a sample reached from a clear one is judged afresh.
    ClearanceProbe probe(*w.scene);
    EXPECT_TRUE(probe.clear({4.0, 0.3}, 0u));
    EXPECT_EQ(probe.clear({0.5 + c.distance, 0.3}, 0u), c.clear);
  }
}

TEST(Clearance, ExemptionCountsOnlyForTheNamedObstacle) {
  World w({{SHAPE_RECTANGLE, {0.0, 0.0}, 0.0}, {SHAPE_ELLIPSE, {2.5, 0.0}, 0.0}});
  // Between the two: 0.5 from the rectangle, 1.0 from the ellipse.
  const Vec2 p{1.0, 0.0};
  EXPECT_FALSE(w.clear(p));
  EXPECT_TRUE(w.clear(p, exempt_bit(1)));
  EXPECT_FALSE(w.clear(p, exempt_bit(2)));
  // 0.5 from both: only both exemptions together clear it.
  const Vec2 q{0.9 + 0.1, 0.0};
  World w2({{SHAPE_RECTANGLE, {0.0, 0.0}, 0.0}, {SHAPE_RECTANGLE, {2.0, 0.0}, 0.0}});
  EXPECT_FALSE(w2.clear(q, exempt_bit(1)));
  EXPECT_FALSE(w2.clear(q, exempt_bit(2)));
  EXPECT_TRUE(w2.clear(q, exempt_bit(1) | exempt_bit(2)));
  EXPECT_EQ(exempt_bit(FRAME_SLOT), 0u);
  EXPECT_EQ(exempt_bit(START_CIRCLES_SLOT), 0u);
}

// Every point of a placed limit contour keeps the clearance from its own outline without any exemption:
// the tolerance covers the sampling, so the exemption is needed only against a neighbour's outline.
TEST(Clearance, LimitContourPointsKeepTheClearanceFromTheirOwnOutline) {
  for (int t = 1; t <= SHAPE_COUNT; ++t) {
    for (double theta : {0.0, 0.7, -2.1}) {
      World w({{t, {1.0, -2.0}, theta}});
      const ContourTable& c = w.contour(1);
      double nearest = 1e9;
      for (int i = 0; i < c.count; ++i)
        nearest = std::min(nearest, obstacle_distance(*w.scene, 1, c.points[i]));
      SCOPED_TRACE(testing::Message() << "shape " << t << " theta " << theta);
      EXPECT_GE(nearest, MIN_CLEARANCE);
      EXPECT_LE(nearest, OBSTACLE_CLEARANCE + 1e-9);
    }
  }
}

TEST(Clearance, FrameContourIsReducedToItsCornersAndBoundsTheField) {
  World w({});
  // Four corners and the closing entry.
  EXPECT_EQ(w.scene->frame_count, 5);
  const ContourTable& frame = w.contour(FRAME_SLOT);
  for (int i = 0; i <= frame.count; ++i) ASSERT_TRUE(w.clear(frame.points[i])) << i;
  struct Case {
    Vec2 p;
    bool clear;
  };
  // The frame's limit contour is the square of half size 8 - 0.7 = 7.3.
  const Case cases[] = {{{0.0, 0.0}, true},     {{7.3, 0.0}, true},    {{7.304, 2.0}, true},
                        {{7.306, 2.0}, false},  {{0.0, -7.31}, false}, {{9.0, 9.0}, false},
                        {{-7.299, 7.299}, true}};
  for (const Case& c : cases) EXPECT_EQ(w.clear(c.p), c.clear) << c.p.x << ", " << c.p.y;

  // A changed slot-8 contour is picked up; the unchanged one is kept.
  WorldContours& world = *w.world;
  ContourTable& contour = world.slots[FRAME_SLOT].contour;
  for (int i = 0; i <= contour.count; ++i) {
    contour.points[i].x *= 0.5;
    contour.points[i].y *= 0.5;
  }
  prepare_clearance(world, 0, *w.scene);
  EXPECT_FALSE(w.clear({7.0, 0.0}));
  EXPECT_TRUE(w.clear({3.6, 0.0}));
}

// Anchors only skip work: a probe that walks a long random polyline answers as a fresh probe per sample.
TEST(Clearance, AnchoredProbeAgreesWithFreshChecks) {
  World w({{SHAPE_ELLIPSE, {-4.0, -2.2}, 0.0},
           {SHAPE_INVERTED_T, {2.0, 3.4}, 0.0},
           {SHAPE_RECTANGLE, {0.0, -1.0}, 0.0},
           {SHAPE_U, {-3.0, 4.0}, 0.5}});
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> turn(-0.3, 0.3);
  std::uniform_real_distribution<double> step(0.005, 0.05);
  ClearanceProbe probe(*w.scene);
  Vec2 p{-7.0, -7.0};
  double heading = 0.6;
  int blocked = 0;
  for (int i = 0; i < 20000; ++i) {
    heading += turn(rng);
    const double s = step(rng);
    p = {std::clamp(p.x + s * std::cos(heading), -7.6, 7.6),
         std::clamp(p.y + s * std::sin(heading), -7.6, 7.6)};
    const ExemptMask exempt = i % 97 == 0 ? exempt_bit(1 + i % 4) : 0u;
    const bool fresh = w.clear(p, exempt);
    ASSERT_EQ(probe.clear(p, exempt), fresh) << i;
    blocked += fresh ? 0 : 1;
  }
  // The walk must visit both kinds of place for the comparison to mean something.
  EXPECT_GT(blocked, 500);
  EXPECT_LT(blocked, 19500);
}

// Common tangents touch the limit contours; their samples keep the clearance from both obstacles
// without the end exemptions (at the touching points the distance is the full 0.7).
TEST(Clearance, TangentSegmentsOfTwoObstaclesAreClear) {
  struct Case {
    Placed a, b;
  };
  const Case cases[] = {
      {{SHAPE_ELLIPSE, {-4.0, -2.2}, 0.0}, {SHAPE_RECTANGLE, {0.0, -1.0}, 0.0}},
      {{SHAPE_INVERTED_T, {2.0, 3.4}, 0.0}, {SHAPE_RECTANGLE, {0.0, -1.0}, 0.0}},
      {{SHAPE_U, {-2.0, 2.0}, 0.4}, {SHAPE_STAIRCASE, {3.0, -3.0}, -1.0}},
      {{SHAPE_NOTCHED_RECTANGLE, {-3.0, 3.0}, 2.0}, {SHAPE_ELLIPSE, {2.5, 1.0}, 0.3}},
  };
  for (const Case& c : cases) {
    World w({c.a, c.b});
    common_tangents(*w.world, *w.tangents, 1, 2);
    const TangentPair& pair = w.tangents->at(1, 2);
    ASSERT_GT(pair.count, 0);
    for (int j = 0; j < pair.count; ++j) {
      const Vec2 a = w.contour(1).points[pair.candidates[j].first_index];
      const Vec2 b = w.contour(2).points[pair.candidates[j].second_index];
      EXPECT_TRUE(segment_samples_clear(*w.scene, a, b, 0u, 0u))
          << "shape " << c.a.shape << " candidate " << j;
    }
  }
}

TEST(Clearance, SegmentSamplesHonourEndExemptionsOnly) {
  World w({{SHAPE_RECTANGLE, {0.0, 0.0}, 0.0}});
  // From inside the obstacle outwards: only the first sample is inside; exempting it clears the segment.
  const Vec2 a{0.5 + 0.69, 0.0};
  const Vec2 b{3.0, 0.0};
  EXPECT_FALSE(segment_samples_clear(*w.scene, a, b, 0u, 0u));
  EXPECT_TRUE(segment_samples_clear(*w.scene, a, b, exempt_bit(1), 0u));
  EXPECT_FALSE(segment_samples_clear(*w.scene, a, b, 0u, exempt_bit(1)));
  // Through the obstacle: inner samples are never exempt.
  EXPECT_FALSE(segment_samples_clear(*w.scene, {-2.0, 0.0}, b, exempt_bit(1), exempt_bit(1)));
  // Shorter than one sample step: the single sample a.
  EXPECT_FALSE(segment_samples_clear(*w.scene, {0.6, 0.0}, {0.61, 0.0}, 0u, 0u));
  EXPECT_TRUE(segment_samples_clear(*w.scene, {0.6, 0.0}, {0.61, 0.0}, 0u, exempt_bit(1)));
}

}  // namespace
}  // namespace agv
