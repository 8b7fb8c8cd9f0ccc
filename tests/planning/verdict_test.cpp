#include "planning/verdict.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/console.h"
#include "geometry/placement.h"
#include "geometry/shapes.h"

namespace agv {
namespace {

using Polygon = std::vector<Vec2>;

// The wall as built at start-up and the given outlines as obstacles 1, 2, ... (counter-clockwise).
struct Scene {
  std::unique_ptr<ShapeLibrary> lib = std::make_unique<ShapeLibrary>();
  std::unique_ptr<WorldContours> world = std::make_unique<WorldContours>();
  VerdictScene scene;

  explicit Scene(const std::vector<Polygon>& obstacles) {
    NullConsole console;
    build_shape_library(*lib, *world, console);
    int k = 0;
    for (const Polygon& o : obstacles) {
      OutlineTable& t = world->slots[static_cast<std::size_t>(++k)].outline;
      for (std::size_t i = 0; i < o.size(); ++i) t.points[i] = o[i];
      t.points[o.size()] = o[0];
      t.count = static_cast<int>(o.size());
    }
    prepare_verdict_scene(*world, k, scene);
  }
};

Polygon box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Samples with s along their chords and the curvature of the piece each lies on.
struct Path {
  std::vector<Pose> samples;
  std::vector<double> s;
  std::vector<double> curvature;
  void add(Pose p, double k) {
    s.push_back(samples.empty() ? 0.0
                                : s.back() + std::hypot(p.x - samples.back().x, p.y - samples.back().y));
    samples.push_back(p);
    curvature.push_back(k);
  }
  // A straight run from the last sample (or from `from`) in n steps of `step` along heading h.
  Path& straight(Pose from, int n, double step) {
    for (int i = samples.empty() ? 0 : 1; i <= n; ++i)
      add(Pose{from.x + i * step * std::cos(from.theta), from.y + i * step * std::sin(from.theta),
               from.theta},
          0.0);
    return *this;
  }
  // A left arc of radius r about c, from angle a0 through sweep in steps of 0.02 m.
  Path& arc(Vec2 c, double r, double a0, double sweep) {
    const int n = static_cast<int>(sweep / (0.02 / r));
    for (int i = 0; i <= n; ++i) {
      const double a = a0 + i * (sweep / n);
      add(Pose{c.x + r * std::cos(a), c.y + r * std::sin(a), a + HALF_PI}, 1.0 / r);
    }
    return *this;
  }
  VerdictPath view() const { return {samples, s, curvature}; }
};

VerdictLimits limits(double min_radius, const Polygon& footprint) {
  VerdictLimits l;
  l.min_turning_radius = min_radius;
  l.clearance = 0.7;
  if (!footprint.empty()) set_footprint(l, footprint);
  return l;
}

// A 1.2 x 1.0 m body with a wheel sticking out to 0.95 m on its left, drawn clockwise on purpose.
const Polygon WHEELED = {{-0.2, -0.5}, {-0.2, 0.5}, {-0.1, 0.5}, {-0.1, 0.95},
                         {0.1, 0.95},  {0.1, 0.5},  {1.0, 0.5},  {1.0, -0.5}};
const Polygon SQUARE = {{-0.1, -0.1}, {0.1, -0.1}, {0.1, 0.1}, {-0.1, 0.1}};

struct Expect {
  VerdictKind kind;
  double s;
  double value;
  double tolerance;  // of s and value
};

struct Case {
  std::string name;
  std::vector<Polygon> obstacles;
  Path path;
  VerdictLimits limits;
  std::vector<Expect> reasons;  // exactly these, in kind order
  double min_clearance;
  double min_body_clearance;  // negative: not checked
};

std::vector<Case> cases() {
  std::vector<Case> c;
  // Along y = 0 from x = -3: the obstacle's lower edge is 0.9 m from the reference point, but the wheel
  // reaches 0.95 m and first touches the obstacle's left edge at x = -0.6, s = 2.4.
  c.push_back({"body grazes a corner, point clear",
               {box(-0.5, 0.9, 0.5, 2.0)},
               Path{}.straight({-3.0, 0.0, 0.0}, 300, 0.02),
               limits(0.7, WHEELED),
               {{VerdictKind::BODY, 2.4, 0.0, SWEEP_STEP}},
               0.9,
               0.0});
  // Straight up to the origin, then a quarter turn at one sample: 90 degrees over a 0.02 m chord.
  {
    Path p;
    p.straight({-1.0, 0.0, 0.0}, 50, 0.02);
    p.add({0.0, 0.0, HALF_PI}, 0.0);
    p.straight({0.0, 0.0, HALF_PI}, 50, 0.02);
    c.push_back({"concave corner kink",
                 {},
                 p,
                 limits(0.7, SQUARE),
                 {{VerdictKind::KINK, 1.0, HALF_PI, 1e-9}},
                 7.0,
                 -1.0});
  }
  c.push_back({"0.7 m arc against min radius 1.0",
               {},
               Path{}.arc({0.0, 0.0}, 0.7, 0.0, HALF_PI),
               limits(1.0, SQUARE),
               {{VerdictKind::CURVATURE, 0.0, 1.0 / 0.7, 1e-9}},
               7.3,
               -1.0});
  c.push_back({"0.7 m arc against min radius 0.7",
               {},
               Path{}.arc({0.0, 0.0}, 0.7, 0.0, HALF_PI),
               limits(0.7, SQUARE),
               {},
               7.3,
               -1.0});
  // 2 m below a box and 5 m from the wall: the 1.0 m wide body keeps 1.5 m.
  c.push_back({"clean path",
               {box(-0.5, 2.0, 0.5, 3.0)},
               Path{}.straight({-3.0, 0.0, 0.0}, 300, 0.02),
               limits(0.7, WHEELED),
               {},
               2.0,
               2.0 - 0.95});
  {
    Path p;
    p.straight({-1.0, 0.0, 0.0}, 50, 0.02);
    p.add({-0.02, 0.0, PI}, 0.0);
    p.straight({-0.02, 0.0, PI}, 20, 0.02);
    c.push_back({"cusp", {}, p, limits(0.7, SQUARE), {{VerdictKind::CUSP, 1.02, 1.0, 1e-9}}, 7.0, -1.0});
  }
  // Samples 0.6 m apart: the footprints placed at them keep 0.19 m from the needle's tip at (0.3, 0), the
  // sweep between them runs over it; the square's front edge reaches it at x = 0.2. The reference point
  // is measured at the samples, 0.3 m from the tip.
  c.push_back({"thin corner between two samples",
               {{{0.3, 0.0}, {0.31, 1.0}, {0.29, 1.0}}},
               Path{}.straight({0.0, 0.0, 0.0}, 2, 0.6),
               limits(0.7, SQUARE),
               {{VerdictKind::CLEARANCE, 0.0, 0.3, 1e-3}, {VerdictKind::BODY, 0.2, 0.0, SWEEP_STEP}},
               0.3,
               0.0});
  return c;
}

TEST(Verdict, HandComputedPaths) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Scene scene(c.obstacles);
    std::vector<double> clearance(c.path.samples.size());
    std::vector<double> body(c.path.samples.size());
    const PathVerdict v = judge_path(scene.scene, c.limits, c.path.view(), {clearance, body});
    EXPECT_TRUE(v.judged);
    EXPECT_EQ(v.feasible, c.reasons.empty());
    ASSERT_EQ(v.reason_count, static_cast<int>(c.reasons.size()));
    for (std::size_t i = 0; i < c.reasons.size(); ++i) {
      const VerdictReason& r = v.reasons[i];
      EXPECT_EQ(r.kind, c.reasons[i].kind) << verdict_kind_name(r.kind);
      EXPECT_NEAR(r.s, c.reasons[i].s, c.reasons[i].tolerance) << verdict_kind_name(r.kind);
      EXPECT_NEAR(r.value, c.reasons[i].value, c.reasons[i].tolerance) << verdict_kind_name(r.kind);
    }
    EXPECT_NEAR(v.min_clearance, c.min_clearance, 1e-3);
    if (c.min_body_clearance >= 0.0) {
      EXPECT_NEAR(v.min_body_clearance, c.min_body_clearance, 1e-3);
    }
    // The per-sample figures are measured exactly at every sample; the path's minima include them.
    for (std::size_t j = 0; j < clearance.size(); ++j) {
      EXPECT_GE(clearance[j], v.min_clearance);
      EXPECT_GE(body[j], v.min_body_clearance);
    }
    // The same verdict without the per-sample figures (distances then bounded away where they can be).
    const PathVerdict w = judge_path(scene.scene, c.limits, c.path.view());
    EXPECT_EQ(w.reason_count, v.reason_count);
    EXPECT_EQ(w.min_clearance, v.min_clearance);
    EXPECT_EQ(w.min_body_clearance, v.min_body_clearance);
    EXPECT_LE(w.exact_distances, v.exact_distances);
    // Stopping at the first failure finds the same first failing sample.
    const PathVerdict f = judge_path(scene.scene, c.limits, c.path.view(), {}, VerdictMode::FIRST_FAILURE);
    EXPECT_EQ(f.feasible, v.feasible);
    if (!v.feasible) {
      int first = v.reasons[0].sample;
      for (int i = 0; i < v.reason_count; ++i) first = std::min(first, v.reasons[i].sample);
      ASSERT_GE(f.reason_count, 1);
      for (int i = 0; i < f.reason_count; ++i) EXPECT_EQ(f.reasons[i].sample, first);
    }
  }
}

TEST(Verdict, PlacementsAtTheSamplesAloneMissTheNeedle) {
  const Scene scene({{{0.3, 0.0}, {0.31, 1.0}, {0.29, 1.0}}});
  Path p;
  p.straight({0.0, -0.5, 0.0}, 2, 0.6);  // the point passes 0.5 m below the tip
  std::vector<double> clearance(3);
  std::vector<double> body(3);
  const PathVerdict v = judge_path(scene.scene, limits(0.7, SQUARE), p.view(), {clearance, body});
  EXPECT_GT(body[0], 0.1);
  EXPECT_GT(body[1], 0.1);
  EXPECT_GT(body[2], 0.1);
  // Between the samples the square passes 0.4 m below the tip.
  EXPECT_NEAR(v.min_body_clearance, 0.4, 1e-9);
  // No footprint point moves more than the sweep step between placements: 1.2 m in 5 mm steps.
  EXPECT_EQ(v.placements, 1 + 2 * 120);
}

TEST(Verdict, WallCountsForPointAndBody) {
  const Scene scene({});
  Path p;
  p.straight({7.0, 0.0, 0.0}, 40, 0.02);  // ends at x = 7.8, 0.2 m from the wall at x = 8
  const PathVerdict v = judge_path(scene.scene, limits(0.7, WHEELED), p.view());
  ASSERT_EQ(v.reason_count, 2);
  EXPECT_EQ(v.reasons[0].kind, VerdictKind::CLEARANCE);
  EXPECT_NEAR(v.reasons[0].s, 0.32, 1e-9);  // x = 7.32: 0.68 m from the wall, below 0.695
  EXPECT_EQ(v.reasons[0].slot, FRAME_SLOT);
  EXPECT_NEAR(v.min_clearance, 0.2, 1e-9);
  EXPECT_EQ(v.reasons[1].kind, VerdictKind::BODY);
  EXPECT_NEAR(v.reasons[1].s, 0.0, 1e-9);  // the nose reaches x = 8 at x = 7
  EXPECT_EQ(v.min_body_clearance, 0.0);
}

// The body clearance of single placements near every shape against Boost.Geometry's own polygon distance,
// computed here on copies of the outlines: the verdict's quicker vertex-and-edge measure must agree.
TEST(Verdict, BodyClearanceAgreesWithPolygonDistance) {
  namespace bg = boost::geometry;
  using Point = bg::model::d2::point_xy<double>;
  using Poly = bg::model::polygon<Point, false, true>;
  auto lib = std::make_unique<ShapeLibrary>();
  auto world = std::make_unique<WorldContours>();
  auto tangents = std::make_unique<TangentTable>();
  NullConsole console;
  build_shape_library(*lib, *world, console);
  build_limit_contours(*lib, *world, console);
  for (int t = 1; t <= SHAPE_COUNT; ++t)
    place_obstacle(*world, *tangents, *lib, t, t, Vec2{0.0, 0.0}, 0.3 * t);
  // The drawn AGV, and a 6 m square body that can hold a whole obstacle (no edges crossing, distance 0).
  const VerdictLimits drawn = limits(0.7, WHEELED);
  VerdictLimits big = drawn;
  const std::array<Vec2, 4> square{Vec2{-3.0, -3.0}, Vec2{3.0, -3.0}, Vec2{3.0, 3.0}, Vec2{-3.0, 3.0}};
  set_footprint(big, square);
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> where(-3.0, 3.0);
  std::uniform_real_distribution<double> turn(-PI, PI);
  int overlaps = 0;
  int held = 0;
  for (int t = 1; t <= SHAPE_COUNT; ++t) {
    SCOPED_TRACE(t);
    VerdictScene scene;
    // Only obstacle t counts: the others are left out of the scene by giving it one obstacle in slot 1.
    auto single = std::make_unique<WorldContours>(*world);
    single->slots[1] = world->slots[static_cast<std::size_t>(t)];
    prepare_verdict_scene(*single, 1, scene);
    const OutlineTable& o = single->slots[1].outline;
    Poly outline;
    for (int i = 0; i <= o.count; ++i) bg::append(outline.outer(), Point(o.points[i].x, o.points[i].y));
    for (int trial = 0; trial < 300; ++trial) {
      const VerdictLimits& l = trial < 200 ? drawn : big;
      const Pose q{where(rng), where(rng), turn(rng)};
      std::array<Vec2, MAX_FOOTPRINT_VERTICES + 1> placed{};
      place_footprint(l, q, placed);
      Poly body;
      for (int i = 0; i <= l.footprint_count; ++i) bg::append(body.outer(), Point(placed[i].x, placed[i].y));
      const double expected = bg::distance(body, outline);
      const std::vector<Pose> one{q};
      const std::vector<double> zero{0.0};
      std::vector<double> clearance(1);
      std::vector<double> measured(1);
      judge_path(scene, l, {one, zero, zero}, {clearance, measured});
      EXPECT_NEAR(measured[0], expected, 1e-12) << q.x << " " << q.y << " " << q.theta;
      overlaps += expected == 0.0 ? 1 : 0;
      held += std::all_of(outline.outer().begin(), outline.outer().end(),
                          [&](const Point& v) { return bg::within(v, body); })
                  ? 1
                  : 0;
    }
  }
  EXPECT_GT(overlaps, 50);  // the placements include overlaps as well as near misses
  EXPECT_GT(held, 20);      // and bodies holding a whole obstacle
}

// Judged in parts on a pool, a path gets the verdict judged in one run gives, to the bit (but for the
// count of distances measured): failing in its first, middle or last part, at a body, a point, a
// curvature or a cusp, or not at all, and on any number of helpers.
void expect_same_verdict(const PathVerdict& a, const PathVerdict& b) {
  EXPECT_EQ(a.judged, b.judged);
  EXPECT_EQ(a.feasible, b.feasible);
  ASSERT_EQ(a.reason_count, b.reason_count);
  for (int i = 0; i < a.reason_count; ++i) {
    SCOPED_TRACE(verdict_kind_name(a.reasons[i].kind));
    EXPECT_EQ(a.reasons[i].kind, b.reasons[i].kind);
    EXPECT_EQ(a.reasons[i].sample, b.reasons[i].sample);
    EXPECT_EQ(a.reasons[i].s, b.reasons[i].s);
    EXPECT_EQ(a.reasons[i].value, b.reasons[i].value);
    EXPECT_EQ(a.reasons[i].limit, b.reasons[i].limit);
    EXPECT_EQ(a.reasons[i].slot, b.reasons[i].slot);
  }
  EXPECT_EQ(a.max_curvature, b.max_curvature);
  EXPECT_EQ(a.max_kink, b.max_kink);
  EXPECT_EQ(a.min_clearance, b.min_clearance);
  EXPECT_EQ(a.clearance_slot, b.clearance_slot);
  EXPECT_EQ(a.min_body_clearance, b.min_body_clearance);
  EXPECT_EQ(a.body_slot, b.body_slot);
  EXPECT_EQ(a.cusps, b.cusps);
  EXPECT_EQ(a.placements, b.placements);
}

TEST(Verdict, JudgedInPartsAsInOne) {
  struct Long {
    std::string name;
    std::vector<Polygon> obstacles;
    Path path;
    VerdictLimits limits;
  };
  std::vector<Long> paths;
  for (const Case& c : cases()) paths.push_back({c.name, c.obstacles, c.path, c.limits});
  // 1,200 samples along y = 0 past boxes that the wheel meets early, halfway or near the end.
  const Path along = Path{}.straight({-6.0, 0.0, 0.0}, 1199, 0.01);
  for (const double x : {-5.7, 0.0, 5.5}) {
    paths.push_back({"wheel meets a box at x = " + std::to_string(x),
                     {box(-3.0, 2.0, -2.0, 3.0), box(x, 0.9, x + 0.3, 1.5)},
                     along,
                     limits(0.7, WHEELED)});
  }
  paths.push_back({"long and clean", {box(-3.0, 2.0, -2.0, 3.0)}, along, limits(0.7, WHEELED)});
  // A long path whose only failure is a cusp near its end, and one whose arc is too tight for it.
  {
    Path p = Path{}.straight({-6.0, 0.0, 0.0}, 1000, 0.01);
    p.add({3.99, 0.0, PI}, 0.0);
    p.straight({3.99, 0.0, PI}, 100, 0.01);
    paths.push_back({"late cusp", {}, p, limits(0.7, SQUARE)});
    Path q = Path{}.straight({-6.0, -2.0, 0.0}, 800, 0.01);
    q.arc({2.0, -1.5}, 0.5, -HALF_PI, HALF_PI);
    paths.push_back({"late tight arc", {}, q, limits(0.7, SQUARE)});
  }
  for (const int helpers : {1, 3, 7}) {
    JobPool pool(helpers);
    for (const Long& c : paths) {
      SCOPED_TRACE(c.name + ", " + std::to_string(helpers) + " helpers");
      const Scene scene(c.obstacles);
      const PathVerdict one =
          judge_path(scene.scene, c.limits, c.path.view(), {}, VerdictMode::FIRST_FAILURE);
      for (int run = 0; run < 20; ++run) {
        expect_same_verdict(judge_path_in_parts(scene.scene, c.limits, c.path.view(), &pool, helpers), one);
      }
      expect_same_verdict(judge_path_in_parts(scene.scene, c.limits, c.path.view(), nullptr, helpers), one);
    }
  }
}

}  // namespace
}  // namespace agv
