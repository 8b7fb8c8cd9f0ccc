#include "geometry/limit_contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/shapes.h"

namespace agv {
namespace {

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 == 0.0 ? 0.0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Even-odd rule over the closed outline.
bool inside(const std::vector<Vec2>& poly, Vec2 p) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  }
  return in;
}

double clearance(const std::vector<Vec2>& poly, Vec2 p) {
  if (inside(poly, p)) return 0.0;
  double d = 1e9;
  for (std::size_t i = 0; i < poly.size(); ++i)
    d = std::min(d, distance_to_segment(p, poly[i], poly[(i + 1) % poly.size()]));
  return d;
}

double heading(Vec2 a, Vec2 b) { return std::atan2(b.y - a.y, b.x - a.x); }

// Turning between the chords before and after sample i, over their mean length (1/m).
double chord_curvature(const ContourTable& c, int i) {
  const int n = c.count;
  const Vec2 a = c.points[static_cast<std::size_t>((i + n - 1) % n)];
  const Vec2 b = c.points[static_cast<std::size_t>(i)];
  const Vec2 d = c.points[static_cast<std::size_t>((i + 1) % n)];
  const double turn = std::fabs(std::remainder(heading(b, d) - heading(a, b), 2 * PI));
  return turn / ((std::hypot(b.x - a.x, b.y - a.y) + std::hypot(d.x - b.x, d.y - b.y)) / 2);
}

VehicleProfile profile(double turning, double min_turning, double clearance) {
  VehicleProfile v;
  v.turning_radius = turning;
  v.min_turning_radius = min_turning;
  v.clearance = clearance;
  return v;
}

struct ProfileCase {
  const char* name;
  VehicleProfile vehicle;
};

std::vector<ProfileCase> profiles() {
  VehicleProfile wide = profile(1.5, 1.5, 1.0);
  Footprint f;
  f.count = 4;
  f.points = {Vec2{-0.3, -0.55}, Vec2{1.3, -0.55}, Vec2{1.3, 0.55}, Vec2{-0.3, 0.55}};
  wide.footprint = f;
  return {{"default", VehicleProfile{}},
          {"turning radius 1.5", profile(1.5, 0.7, 0.7)},
          {"clearance 1.0", profile(1.0, 0.7, 1.0)},
          {"min turning radius 1.2", profile(1.2, 1.2, 0.7)},
          {"1.6 x 1.1 footprint, 1.5 m", wide}};
}

struct Outline {
  const char* name;
  std::vector<Vec2> points;
};

std::vector<Outline> library_outlines() {
  auto lib = std::make_unique<ShapeLibrary>();
  auto world = std::make_unique<WorldContours>();
  CaptureConsole console;
  build_shape_library(*lib, *world, console);
  const char* names[] = {"", "ellipse", "rectangle", "notched rectangle", "inverted T", "U", "staircase"};
  std::vector<Outline> out;
  for (int t = 1; t <= SHAPE_COUNT; ++t) {
    const ContourTable& o = lib->shapes[static_cast<std::size_t>(t)].outline;
    out.push_back({names[t], std::vector<Vec2>(o.points.begin(), o.points.begin() + o.count)});
  }
  // Shapes of a floor plan: a rack, a thin wall, a concave polygon with a narrow notch.
  out.push_back({"rack 2.7 x 1.1", {{-1.35, -0.55}, {1.35, -0.55}, {1.35, 0.55}, {-1.35, 0.55}}});
  out.push_back({"wall 3 x 0.1", {{-1.5, -0.05}, {1.5, -0.05}, {1.5, 0.05}, {-1.5, 0.05}}});
  out.push_back({"notched", {{0, 0}, {3, 0}, {3, 2}, {1.7, 2}, {1.7, 0.6}, {1.3, 0.6}, {1.3, 2}, {0, 2}}});
  return out;
}

// Over profiles and outlines: every point keeps the clearance, the samples are evenly spaced, and where
// the min turning radius exceeds the clearance no two chords turn tighter than it.
TEST(LimitContour, KeepsTheClearanceAndTurnsNoTighterThanTheVehicle) {
  const auto outlines = library_outlines();
  auto contour = std::make_unique<ContourTable>();
  for (const ProfileCase& p : profiles()) {
    for (const Outline& o : outlines) {
      SCOPED_TRACE(std::string(p.name) + ", " + o.name);
      Refusal why;
      if (!build_limit_contour(o.points, p.vehicle, (MAX_CONTOUR_POINTS - 1) / 2, *contour, why)) {
        ADD_FAILURE() << why.message;
        continue;
      }
      const ContourTable& c = *contour;
      ASSERT_GT(c.count, 100);
      EXPECT_EQ(c.points[static_cast<std::size_t>(c.count)].x, c.points[0].x);
      double lowest = 1e9, worst_clearance = 1e9, worst_curvature = 0.0, min_step = 1e9, max_step = 0.0;
      for (int i = 0; i < c.count; ++i) {
        const Vec2 q = c.points[static_cast<std::size_t>(i)];
        lowest = std::min(lowest, q.y);
        worst_clearance = std::min(worst_clearance, clearance(o.points, q));
        worst_curvature = std::max(worst_curvature, chord_curvature(c, i));
        const Vec2 next = c.points[static_cast<std::size_t>(i + 1)];
        const double step = std::hypot(next.x - q.x, next.y - q.y);
        min_step = std::min(min_step, step);
        max_step = std::max(max_step, step);
      }
      EXPECT_GE(worst_clearance, p.vehicle.clearance - 1e-6);
      EXPECT_LE(max_step, SAMPLE_STEP * 1.01);
      EXPECT_NEAR(c.points[0].y, lowest, 1e-3);  // starts at the bottom
      if (rounds_wider_than_clearance(p.vehicle)) {
        EXPECT_LE(worst_curvature, 1 / p.vehicle.min_turning_radius + 1e-6);
        EXPECT_GE(min_step, SAMPLE_STEP * 0.98);  // no corner left to cut across
      }
      // Counter-clockwise: the angles turn once round.
      EXPECT_NEAR(c.angles[static_cast<std::size_t>(c.count)] - c.angles[0], 2 * PI, 1e-6);
    }
  }
}

// The frame's contour on square and oblong fields: sides at the clearance, corners rounded where the
// vehicle turns wider, the straight sides reaching as far as the corners leave them.
TEST(LimitContour, FrameContour) {
  auto contour = std::make_unique<ContourTable>();
  const double fields[][2] = {{FRAME_INNER_SIZE, FRAME_INNER_SIZE}, {40.0, 30.0}, {60.0, 6.0}, {6.0, 40.0}};
  for (const ProfileCase& p : profiles()) {
    for (const auto& f : fields) {
      SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(f[0]) + " x " + std::to_string(f[1]));
      Refusal why;
      ASSERT_TRUE(build_frame_contour(f[0], f[1], p.vehicle, MAX_CONTOUR_POINTS - 1, *contour, why))
          << why.message;
      const ContourTable& c = *contour;
      const double wx = f[0] / 2, wy = f[1] / 2;
      const double clearance = p.vehicle.clearance;
      const double r = rounds_wider_than_clearance(p.vehicle) ? p.vehicle.min_turning_radius : clearance;
      double worst_clearance = 1e9, worst_curvature = 0.0, nearest = 1e9;
      double reach_x = 0.0, reach_y = 0.0;  // how far the straight sides run
      for (int i = 0; i < c.count; ++i) {
        const Vec2 q = c.points[static_cast<std::size_t>(i)];
        const double d = std::min({wx - q.x, wx + q.x, wy - q.y, wy + q.y});
        worst_clearance = std::min(worst_clearance, d);
        nearest = std::min(nearest, d);
        if (std::fabs(wy - std::fabs(q.y) - clearance) < 1e-9) reach_x = std::max(reach_x, std::fabs(q.x));
        if (std::fabs(wx - std::fabs(q.x) - clearance) < 1e-9) reach_y = std::max(reach_y, std::fabs(q.y));
        if (rounds_wider_than_clearance(p.vehicle))
          worst_curvature = std::max(worst_curvature, chord_curvature(c, i));
      }
      EXPECT_GE(worst_clearance, clearance - 1e-6);
      EXPECT_NEAR(nearest, clearance, 1e-9);
      // The sides run to where the corner arcs (of the rounding radius) begin, within a sample.
      EXPECT_NEAR(reach_x, wx - clearance - (r > clearance ? r * LIMIT_ROUNDING_MARGIN : 0.0), SAMPLE_STEP);
      EXPECT_NEAR(reach_y, wy - clearance - (r > clearance ? r * LIMIT_ROUNDING_MARGIN : 0.0), SAMPLE_STEP);
      if (rounds_wider_than_clearance(p.vehicle)) {
        EXPECT_LE(worst_curvature, 1 / p.vehicle.min_turning_radius + 1e-6);
      }
      // Counter-clockwise from the bottom side, as the design's frame runs.
      EXPECT_NEAR(c.points[0].y, -wy + clearance, 1e-9);
      EXPECT_GT(c.points[1].x, c.points[0].x);
    }
  }
}

// A contour that needs more points than a table holds is refused, never cut short.
TEST(LimitContour, RefusesWhatDoesNotFit) {
  auto contour = std::make_unique<ContourTable>();
  contour->count = 7;
  const std::vector<Vec2> hall = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};
  Refusal why;
  EXPECT_FALSE(build_limit_contour(hall, VehicleProfile{}, (MAX_CONTOUR_POINTS - 1) / 2, *contour, why));
  EXPECT_NE(why.message.find("more than the 5999"), std::string::npos) << why.message;
  EXPECT_EQ(why.code, RefusalCode::too_large);
  EXPECT_EQ(contour->count, 7);
  EXPECT_FALSE(build_limit_contour(std::vector<Vec2>{{0, 0}, {1, 0}}, VehicleProfile{}, 1499, *contour, why));
  EXPECT_EQ(why.code, RefusalCode::malformed);
  EXPECT_EQ(contour->count, 7);
}

}  // namespace
}  // namespace agv

namespace agv {
namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BMulti = bg::model::multi_polygon<bg::model::polygon<BPoint, false, true>>;

// The contours' clearance figures are Boost's point-to-polygon distance, to the bit, whatever edges the
// faster measure skips: star-shaped outlines of 3 to 900 vertices (simple by construction), points
// inside, on vertices, off the edges, far away and on the symmetry axes of regular ones, where two edges
// are equally near. (A picometre off a vertex Boost's measure of a polygon set takes another edge than
// the nearest; contour samples lie at the clearance, far from that.)
TEST(OutlineDistance, EqualsBoostsDistanceToTheBit) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int measured = 0, zero = 0;
  for (int round = 0; round < 60; ++round) {
    const int n = round < 10 ? 3 + round : static_cast<int>(3 + unit(rng) * 900);
    const bool regular = round % 4 == 0;
    const Vec2 centre{unit(rng) * 10 - 5, unit(rng) * 10 - 5};
    std::vector<Vec2> outline;
    for (int i = 0; i < n; ++i) {
      const double a = i * (TWO_PI / n);
      const double r = regular ? 2.0 : 0.5 + unit(rng) * 3;
      outline.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    if (round % 2 == 1) std::reverse(outline.begin(), outline.end());
    bg::model::polygon<BPoint, false, true> polygon;
    for (const Vec2& v : outline) bg::append(polygon.outer(), BPoint(v.x, v.y));
    bg::append(polygon.outer(), BPoint(outline[0].x, outline[0].y));
    bg::correct(polygon);
    const BMulti shape{polygon};

    std::vector<Vec2> points;
    for (int k = 0; k < 400; ++k) {
      const double a = unit(rng) * TWO_PI;
      const double r = k % 4 == 0 ? unit(rng) * 2 : (k % 4 == 1 ? 3.5 + unit(rng) * 20 : 2 + unit(rng) * 2.5);
      points.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    for (int i = 0; i < n; i += 1 + n / 20) {
      const Vec2 v = outline[static_cast<std::size_t>(i)];
      points.push_back(v);
      const Vec2 w = outline[static_cast<std::size_t>((i + 1) % n)];
      points.push_back({(v.x + w.x) / 2 + 0.7 * (w.y - v.y), (v.y + w.y) / 2 - 0.7 * (w.x - v.x)});
      if (regular) {  // on the axis through a vertex: its two edges equally near
        const double a = i * (TWO_PI / n);
        points.push_back({centre.x + 3.1 * std::cos(a), centre.y + 3.1 * std::sin(a)});
      }
    }
    std::vector<double> fast(points.size());
    outline_distances(outline, points, fast);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double boost = bg::distance(BPoint(points[i].x, points[i].y), shape);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(fast[i]), std::bit_cast<std::uint64_t>(boost))
          << "outline of " << n << " points, point " << points[i].x << ", " << points[i].y << ": " << fast[i]
          << " against " << boost;
      ++measured;
      zero += boost == 0.0 ? 1 : 0;
    }
  }
  EXPECT_GT(zero, 1000);  // the inside test is exercised, not only the edges
  EXPECT_GT(measured - zero, 15000);
}

// Where inside is read from the nearest edge or vertex, the outlines whose corners decide it: needle-sharp
// teeth (convex corners whose edges' sides disagree beside them), deep narrow notches (concave corners
// nearest to points inside), a sliver. A grid over each box, and points on every edge and a few
// micrometres to a picometre either side of it, where the winding test has to decide.
TEST(OutlineDistance, SharpCornersAndNotchesDecideInsideAsBoostDoes) {
  struct Case {
    const char* name;
    std::vector<Vec2> outline;
  };
  std::vector<Vec2> comb = {{0, 0}, {6, 0}, {6, 1}};
  for (int t = 5; t >= 0; --t) {
    comb.push_back({t + 0.9, 1});
    comb.push_back({t + 0.5, 4});  // a tooth of 0.8 m base and 3 m height
    comb.push_back({t + 0.1, 1});
  }
  std::vector<Vec2> notched = {{0, 0}, {1, 0},   {1, 2.5}, {1.02, 0}, {3, 0},
                               {3, 3}, {2.1, 3}, {2, 0.4}, {1.9, 3},  {0, 3}};
  std::vector<Vec2> star;
  for (int i = 0; i < 24; ++i) {
    const double a = i * (TWO_PI / 24);
    const double r = i % 2 == 0 ? 3.0 : 0.4;
    star.push_back({r * std::cos(a), r * std::sin(a)});
  }
  const std::vector<Case> cases = {
      {"comb", comb},
      {"notched", notched},
      {"star", star},
      {"sliver", {{0, 0}, {5, 0.01}, {0, 0.03}}},
  };
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      std::vector<Vec2> outline = c.outline;
      if (reversed) std::reverse(outline.begin(), outline.end());
      bg::model::polygon<BPoint, false, true> polygon;
      for (const Vec2& v : outline) bg::append(polygon.outer(), BPoint(v.x, v.y));
      bg::append(polygon.outer(), BPoint(outline[0].x, outline[0].y));
      bg::correct(polygon);
      const BMulti shape{polygon};
      Vec2 lo = outline[0], hi = outline[0];
      for (const Vec2& v : outline) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
      }
      // Off the box by odd margins, so that no grid point falls within rounding of a vertex, where Boost
      // takes another edge than the nearest.
      lo = {lo.x - 0.0137, lo.y - 0.0219};
      hi = {hi.x + 0.0113, hi.y + 0.0171};
      std::vector<Vec2> points;
      for (int i = 0; i <= 120; ++i) {
        for (int j = 0; j <= 120; ++j)
          points.push_back({lo.x + (hi.x - lo.x) * (i / 120.0), lo.y + (hi.y - lo.y) * (j / 120.0)});
      }
      for (std::size_t i = 0; i < outline.size(); ++i) {
        const Vec2 a = outline[i];
        const Vec2 b = outline[(i + 1) % outline.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const Vec2 n{-(b.y - a.y) / len, (b.x - a.x) / len};
        for (const double t : {0.3, 0.999}) {
          for (const double off : {3e-6, 1e-6, 1e-9, 1e-12, 0.0}) {
            for (const double sign : {1.0, -1.0}) {
              points.push_back(
                  {a.x + t * (b.x - a.x) + sign * off * n.x, a.y + t * (b.y - a.y) + sign * off * n.y});
            }
          }
        }
      }
      std::vector<double> fast(points.size());
      outline_distances(outline, points, fast);
      int zero = 0;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const double boost = bg::distance(BPoint(points[i].x, points[i].y), shape);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(fast[i]), std::bit_cast<std::uint64_t>(boost))
            << c.name << (reversed ? " reversed" : "") << std::setprecision(17) << ", point " << points[i].x
            << ", " << points[i].y << ": " << fast[i] << " against " << boost;
        zero += boost == 0.0 ? 1 : 0;
      }
      EXPECT_GT(zero, 50) << c.name;
      EXPECT_GT(static_cast<int>(points.size()) - zero, 50) << c.name;
    }
  }
}

}  // namespace
}  // namespace agv
