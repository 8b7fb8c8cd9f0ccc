// Obstacles of real size in scene documents: each kind's outline as stated, its limit contour at the
// clearance and evenly spaced, refusals that name the member, byte-identical saves, and F2 round the
// concave ones and across a large field of racks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/paths/verdicts.h"
#include "app/scene/scene_file.h"
#include "tests/support/invariants.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/scene_support.h"

namespace agv {
namespace {

using nlohmann::json;
using testing::Scene;

json document(const json& obstacles, Pose start = {-6, -6, 0}, Pose final = {6, 6, 0}) {
  return json{{"format", "agvsim-scene"},
              {"version", 1},
              {"start", {{"x", start.x}, {"y", start.y}, {"heading", start.theta}}},
              {"final", {{"x", final.x}, {"y", final.y}, {"heading", final.theta}}},
              {"final_confirmed", true},
              {"obstacles", obstacles},
              {"paths", json::array()},
              {"view", {{"zoom", 0.1}, {"pan", {0.0, 0.0}}}}};
}

double segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Distance from p to the closed polygon (0 inside, even-odd rule).
double outline_clearance(const std::vector<Vec2>& poly, Vec2 p) {
  bool in = false;
  double d = 1e9;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
    d = std::min(d, segment_distance(p, poly[j], poly[i]));
  }
  return in ? 0.0 : d;
}

Vec2 placed(Vec2 p, double x, double y, double heading) {
  return {std::cos(heading) * p.x - std::sin(heading) * p.y + x,
          std::sin(heading) * p.x + std::cos(heading) * p.y + y};
}

const json L_POINTS = json::array({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
// Prongs 0.4 m apart: narrower than the vehicle (1 m across) and than twice the clearance.
const json U_POINTS = json::array(
    {{-1.5, -1}, {1.5, -1}, {1.5, 1.2}, {0.2, 1.2}, {0.2, 0}, {-0.2, 0}, {-0.2, 1.2}, {-1.5, 1.2}});

struct KindCase {
  const char* name;
  json obstacle;              // without x, y and heading
  std::vector<Vec2> outline;  // as stated, in the obstacle's frame (a circle: its centre and radius below)
  double radius = 0.0;
};

std::vector<KindCase> kind_cases() {
  std::vector<Vec2> l, u;
  for (const json& p : L_POINTS) l.push_back({p[0].get<double>(), p[1].get<double>()});
  for (const json& p : U_POINTS) u.push_back({p[0].get<double>(), p[1].get<double>()});
  return {
      {"rack 2.7 x 1.1",
       {{"kind", "rectangle"}, {"length", 2.7}, {"width", 1.1}},
       {{-1.35, -0.55}, {1.35, -0.55}, {1.35, 0.55}, {-1.35, 0.55}}},
      {"pallet 1.2 x 0.8",
       {{"kind", "rectangle"}, {"length", 1.2}, {"width", 0.8}},
       {{-0.6, -0.4}, {0.6, -0.4}, {0.6, 0.4}, {-0.6, 0.4}}},
      {"circle 0.4", {{"kind", "circle"}, {"radius", 0.4}}, {}, 0.4},
      {"circle 2.5", {{"kind", "circle"}, {"radius", 2.5}}, {}, 2.5},
      {"L", {{"kind", "polygon"}, {"points", L_POINTS}}, l},
      {"U", {{"kind", "polygon"}, {"points", U_POINTS}}, u},
      {"clockwise triangle",
       {{"kind", "polygon"}, {"points", {{0, 0}, {0, 2}, {1.5, 0.5}}}},
       {{0, 0}, {0, 2}, {1.5, 0.5}}},
  };
}

// Each kind at several headings: the slot's outline is the one stated, moved and turned; every contour
// point lies at the clearance from it; the samples are evenly spaced along the straight runs.
TEST(ObstacleKinds, OutlinesAndContoursAsStated) {
  const double headings[] = {0.0, 0.3, HALF_PI, -2.0, 7.5};
  const double clearance = VehicleProfile{}.clearance;
  for (const KindCase& c : kind_cases()) {
    for (double heading : headings) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(heading));
      json o = c.obstacle;
      o["x"] = 1.5;
      o["y"] = -0.5;
      o["heading"] = heading;
      Scene s;
      const SceneLoad load = load_scene(s.app(), s.console(), document(json::array({o})));
      ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
      const WorldSlot& slot = s.app().scene().world.slots[1];
      const int n = slot.outline.count;
      std::vector<Vec2> outline(slot.outline.points.begin(), slot.outline.points.begin() + n);
      EXPECT_EQ(slot.outline.points[n].x, outline[0].x);
      if (c.radius > 0) {
        ASSERT_GE(n, MIN_CIRCLE_VERTICES);
        for (const Vec2& p : outline) EXPECT_NEAR(std::hypot(p.x - 1.5, p.y + 0.5), c.radius, 1e-12);
        // Fine enough that the true circle stands out of the polygon by at most the sagitta.
        EXPECT_LE(c.radius * (1 - std::cos(PI / n)), CIRCLE_SAGITTA);
      } else {
        ASSERT_EQ(n, static_cast<int>(c.outline.size()));
        // The stated vertices, counter-clockwise: a clockwise polygon is read the other way round.
        double area = 0.0;
        for (int i = 0; i < n; ++i) {
          const Vec2 a = outline[static_cast<std::size_t>(i)],
                     b = outline[static_cast<std::size_t>((i + 1) % n)];
          area += a.x * b.y - b.x * a.y;
        }
        EXPECT_GT(area, 0.0);
        for (const Vec2& v : c.outline) {
          const Vec2 w = placed(v, 1.5, -0.5, heading);
          const bool found = std::any_of(outline.begin(), outline.end(), [&](Vec2 p) {
            return std::fabs(p.x - w.x) < 1e-12 && std::fabs(p.y - w.y) < 1e-12;
          });
          EXPECT_TRUE(found) << v.x << ", " << v.y;
        }
      }
      // Drawn and filled: a convex outline by one piece, a concave one by convex pieces of its own.
      EXPECT_GE(slot.fill_pieces.count + slot.fills.count, 1);

      const ContourTable& k = slot.contour;
      ASSERT_EQ(k.form, DOUBLED_FORM);
      ASSERT_GT(k.count, 50);
      ASSERT_LE(k.count, MAX_OBSTACLE_CONTOUR);
      double nearest = 1e9, farthest = 0.0;
      for (int i = 0; i < k.count; ++i) {
        const double d = outline_clearance(outline, k.points[static_cast<std::size_t>(i)]);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        EXPECT_EQ(k.points[static_cast<std::size_t>(i + k.count)].x, k.points[static_cast<std::size_t>(i)].x);
      }
      EXPECT_GE(nearest, clearance - 1e-6);
      EXPECT_LE(farthest, clearance + 1e-3);

      // Straight runs: every step the same, about 0.02 m.
      ASSERT_GE(slot.runs.count, c.radius > 0 ? 0 : 3);
      double step = 0.0;
      for (int r = 0; r < slot.runs.count; ++r) {
        const StraightRun run = slot.runs.items[static_cast<std::size_t>(r)];
        for (int i = run.first; i < run.last; ++i) {
          const Vec2 a = k.points[static_cast<std::size_t>(i)], b = k.points[static_cast<std::size_t>(i + 1)];
          const double d = std::hypot(b.x - a.x, b.y - a.y);
          if (step == 0.0) step = d;
          EXPECT_NEAR(d, step, 1e-9) << "run " << r << " at " << i;
        }
      }
      if (step > 0.0) {
        EXPECT_GE(step, SAMPLE_STEP - 1e-12);
        EXPECT_LE(step, SAMPLE_STEP * 1.01);
      }
      EXPECT_EQ(testing::check_state(s.app(), true), "");
    }
  }
}

TEST(ObstacleKinds, RefusalsNameTheMember) {
  struct Case {
    const char* name;
    json obstacle;
    const char* message;
  };
  const Case cases[] = {
      {"crossed sides",
       {{"kind", "polygon"},
        {"points", {{0, 0}, {2, 0}, {0, 2}, {2, 2}}},
        {"x", 0},
        {"y", 0},
        {"heading", 0}},
       "/obstacles/0/points: not a simple polygon (its sides cross or touch)"},
      {"short side",
       {{"kind", "polygon"},
        {"points", {{0, 0}, {2, 0}, {2, 0.01}, {0, 2}}},
        {"x", 0},
        {"y", 0},
        {"heading", 0}},
       "/obstacles/0/points/1: the side to the next point is shorter than 0.05 m"},
      {"two points",
       {{"kind", "polygon"}, {"points", {{0, 0}, {2, 0}}}, {"x", 0}, {"y", 0}, {"heading", 0}},
       "/obstacles/0/points: a polygon has 3 to 64 points"},
      {"not a point",
       {{"kind", "polygon"}, {"points", {{0, 0}, {2, 0}, {1}}}, {"x", 0}, {"y", 0}, {"heading", 0}},
       "/obstacles/0/points/2: not a point [x, y]"},
      {"contour too long",
       {{"kind", "rectangle"}, {"length", 50}, {"width", 50}, {"x", 0}, {"y", 0}, {"heading", 0}},
       "/obstacles/0/length: the limit contour needs 10219 points, more than the 5999 a contour holds"},
      {"polygon too long",
       {{"kind", "polygon"},
        {"points", {{-30, -30}, {30, -30}, {30, 30}}},
        {"x", 0},
        {"y", 0},
        {"heading", 0}},
       "/obstacles/0/points: the limit contour needs 10462 points, more than the 5999 a contour holds"},
      {"tiny circle",
       {{"kind", "circle"}, {"radius", 0.01}, {"x", 0}, {"y", 0}},
       "/obstacles/0/radius: outside 0.05 to 20 m"},
      {"no width",
       {{"kind", "rectangle"}, {"length", 2}, {"x", 0}, {"y", 0}, {"heading", 0}},
       "/obstacles/0/width: missing"},
      {"unknown kind",
       {{"kind", "triangle"}, {"x", 0}, {"y", 0}},
       "/obstacles/0/kind: not \"rectangle\", \"circle\" or \"polygon\""},
      {"kind and shape",
       {{"kind", "circle"}, {"shape", 2}, {"radius", 1}, {"x", 0}, {"y", 0}},
       "/obstacles/0/shape: given with kind: give one of them"},
      {"no heading",
       {{"kind", "rectangle"}, {"length", 2}, {"width", 1}, {"x", 0}, {"y", 0}},
       "/obstacles/0/heading: missing (radians; or heading_deg in degrees)"},
  };
  for (const Case& c : cases) {
    Scene s;
    const SceneLoad load = load_scene(s.app(), s.console(), document(json::array({c.obstacle})));
    EXPECT_FALSE(load.loaded) << c.name;
    EXPECT_EQ(refusal_text(load.refusal), c.message) << c.name;
    // Refused whole: the start-up scene stands.
    EXPECT_EQ(s.app().scene().obstacle_count, 3) << c.name;
  }
}

// Saved, loaded and saved again: the same bytes and the same tables; a turned circle keeps its heading.
TEST(ObstacleKinds, SavedDocumentsRoundTrip) {
  const json obstacles = json::array(
      {{{"kind", "rectangle"}, {"length", 2.7}, {"width", 1.1}, {"x", -2.0}, {"y", 1.0}, {"heading", 0.3}},
       {{"kind", "circle"}, {"radius", 0.4}, {"x", 3.0}, {"y", -2.0}},
       nullptr,
       {{"kind", "polygon"}, {"points", L_POINTS}, {"x", 1.0}, {"y", 2.0}, {"heading", 0.1}},
       {{"shape", 2}, {"x", -4.0}, {"y", -3.0}, {"heading", 0.0}},
       {{"kind", "circle"}, {"radius", 0.7}, {"x", -3.0}, {"y", 4.5}, {"heading", 0.45}}});
  Scene s;
  ASSERT_TRUE(load_scene(s.app(), s.console(), document(obstacles)).loaded);
  handle_key(s.app(), s.console(), 'T');
  handle_special_key(s.app(), s.console(), SPECIAL_KEY_F2);
  ASSERT_NE(s.app().session.ui.route_status, RouteStatus::NO_ROUTE);
  const std::string text = dump_scene(save_scene(s.app()));
  const json saved = json::parse(text);
  EXPECT_EQ(saved["obstacles"][0], obstacles[0]);
  EXPECT_EQ(saved["obstacles"][1], obstacles[1]);  // no heading written for an unturned circle
  EXPECT_TRUE(saved["obstacles"][2].is_null());
  EXPECT_EQ(saved["obstacles"][5]["heading"], 0.45);
  EXPECT_EQ(saved["paths"].size(), 1u);
  Scene again;
  const SceneLoad load = load_scene_text(again.app(), again.console(), text);
  ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
  EXPECT_TRUE(load.warnings.empty());
  EXPECT_EQ(dump_scene(save_scene(again.app())), text);
  for (int k = 1; k <= 6; ++k) {
    if (k == 3) continue;
    EXPECT_TRUE(testing::same_contour(again.app().scene().world.slots[k].contour,
                                      s.app().scene().world.slots[k].contour))
        << k;
  }
  EXPECT_EQ(again.app().scene().paths[1].length, s.app().scene().paths[1].length);
}

// F2 from one side of a concave obstacle to the other: a route that keeps clear of it and that the
// verdict's own check finds feasible.
TEST(ObstacleKinds, RoutesRoundConcavePolygons) {
  struct Case {
    const char* name;
    json points;
    double heading;
    Pose start, final;
  };
  const Case cases[] = {
      {"L, into its corner", L_POINTS, 0.0, {-5, -4, 0}, {5, 4, HALF_PI}},
      {"L, turned", L_POINTS, 2.4, {-5, 4, 0}, {5, -4, 0}},
      {"U, across its opening", U_POINTS, 0.0, {0, 5, -HALF_PI}, {0, -5, -HALF_PI}},
      {"U, opening down", U_POINTS, PI, {-5, 0, 0}, {5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json o{{"kind", "polygon"}, {"points", c.points}, {"x", 0.0}, {"y", 0.0}, {"heading", c.heading}};
    Scene s;
    AppState& app = s.app();
    ASSERT_TRUE(load_scene(app, s.console(), document(json::array({o}), c.start, c.final)).loaded);
    handle_key(app, s.console(), 'T');
    handle_special_key(app, s.console(), SPECIAL_KEY_F2);
    ASSERT_NE(app.session.ui.route_status, RouteStatus::NO_ROUTE) << status_text(app.session.ui.status);
    const int p = app.session.ui.current_path;
    ASSERT_GT(app.scene().paths[p].sample_count, 100);
    EXPECT_FALSE(app.scene().collides[p]);
    bool touches_polygon = false;
    for (int j = 0; j < app.scene().paths[p].chain_length; ++j) {
      const ChainStep& step = app.scene().paths[p].steps[j];
      touches_polygon = touches_polygon || step.first_slot == 1 || step.second_slot == 1;
    }
    EXPECT_TRUE(touches_polygon);  // the straight way is blocked
    auto scratch = std::make_unique<VerdictScratch>();
    prepare_verdicts(app, *scratch);
    const PathVerdict v = judge_stored_path(app, p, *scratch);
    ASSERT_TRUE(v.judged);
    EXPECT_GE(v.min_clearance, VehicleProfile{}.clearance - CLEARANCE_TOLERANCE);
    EXPECT_GT(v.min_body_clearance, 0.0);
    EXPECT_EQ(v.cusps, 0);
    // Feasible by the verdict's independent check: no turn tighter than the vehicle's, no kink.
    EXPECT_TRUE(v.feasible) << "curvature " << v.max_curvature << ", kink " << v.max_kink;
    EXPECT_EQ(testing::check_state(app, true), "");
  }
}

// A hall of 40 by 30 m with seven racks of real size: F2 crosses it, every sample within the wall's
// limit contour and clear of the racks.
TEST(ObstacleKinds, FortyByThirtyFieldWithSevenRacks) {
  const double at[7][3] = {{-12, -8, 0},  {-6, -4, 0.5}, {0, 0, 0.8},  {6, 5, 0},
                           {12, 9, 1.57}, {-10, 8, 0},   {9, -9, -0.4}};
  json racks = json::array();
  for (const auto& a : at) {
    racks.push_back({{"kind", "rectangle"},
                     {"length", 2.7},
                     {"width", 1.1},
                     {"x", a[0]},
                     {"y", a[1]},
                     {"heading", a[2]}});
  }
  json doc = document(racks, {-17, -12, 0}, {17, 12, 0});
  doc["field"] = {{"width", 40.0}, {"height", 30.0}};
  doc.erase("view");
  Scene s;
  AppState& app = s.app();
  const SceneLoad load = load_scene(app, s.console(), doc);
  ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
  handle_key(app, s.console(), 'T');
  handle_special_key(app, s.console(), SPECIAL_KEY_F2);
  ASSERT_NE(app.session.ui.route_status, RouteStatus::NO_ROUTE) << status_text(app.session.ui.status);
  const int p = app.session.ui.current_path;
  const PathSlot& route = app.scene().paths[p];
  ASSERT_GT(route.sample_count, 1500);
  EXPECT_FALSE(app.scene().collides[p]);
  const WorldSlot& frame = app.scene().world.slots[FRAME_SLOT];
  const double x = frame.contour.points[0].x, y = frame.contour.points[0].y;  // lower left, at the clearance
  for (int i = 0; i <= route.sample_count; ++i) {
    const auto& q = route.samples[static_cast<std::size_t>(i)];
    EXPECT_TRUE(std::fabs(q.x) <= -x + CLEARANCE_TOLERANCE && std::fabs(q.y) <= -y + CLEARANCE_TOLERANCE)
        << "sample " << i;
  }
  auto scratch = std::make_unique<VerdictScratch>();
  prepare_verdicts(app, *scratch);
  const PathVerdict v = judge_stored_path(app, p, *scratch);
  EXPECT_GE(v.min_clearance, VehicleProfile{}.clearance - CLEARANCE_TOLERANCE);
  EXPECT_GT(v.min_body_clearance, 0.0);
  EXPECT_TRUE(v.feasible) << "curvature " << v.max_curvature;
}

// The window's keys 7 and 8: a rectangle and a circle of the typed size, placed at the origin and moved
// like a library shape; a size out of bounds is refused on the status line; undo takes them back.
TEST(ObstacleKinds, KeysPlaceARectangleAndACircleOfTypedSize) {
  Scene s;
  AppState& app = s.app();
  s.type("O7");
  EXPECT_EQ(app.session.ui.size_entry.kind, KIND_RECTANGLE);
  s.type("2.7  1.1XR");  // a second blank and letters are not taken
  EXPECT_EQ(std::string(app.session.ui.size_entry.text.data(), 7), "2.7 1.1");
  s.type("\n");
  ASSERT_EQ(app.session.ui.obstacle_step, MOVING_OBSTACLE);
  EXPECT_EQ(app.scene().obstacle_count, 1);
  s.type("XXR\nc8");
  EXPECT_EQ(status_text(app.session.ui.status), "");
  s.type("0.01\n");  // refused: the line stays for a correction
  EXPECT_EQ(status_text(app.session.ui.status), "Circle radius: outside 0.05 to 20 m");
  EXPECT_EQ(app.session.ui.obstacle_step, CHOOSING_SHAPE);
  s.type("\b\b\b\b0.4\nYY\nc7\x1b");  // ESC leaves the size line
  EXPECT_EQ(app.session.ui.size_entry.kind, KIND_NONE);
  s.type("n");

  const SceneObstacle& rack = app.scene().records.obstacles[1];
  EXPECT_EQ(rack.shape, SHAPE_OF_REAL_SIZE);
  EXPECT_TRUE(rack.size == rectangle_size(2.7, 1.1));
  EXPECT_NEAR(rack.pose.x, 0.4, 1e-12);
  EXPECT_NEAR(rack.pose.theta, ROTATE_STEP, 1e-12);
  const SceneObstacle& post = app.scene().records.obstacles[2];
  EXPECT_TRUE(post.size == circle_size(0.4));
  EXPECT_NEAR(post.pose.y, 0.4, 1e-12);
  const WorldSlot& slot = app.scene().world.slots[1];
  ASSERT_EQ(slot.outline.count, 4);
  EXPECT_NEAR(std::hypot(slot.outline.points[2].x - 0.4, slot.outline.points[2].y), std::hypot(1.35, 0.55),
              1e-12);
  EXPECT_EQ(testing::check_state(app, true), "");

  // Saved as the kinds they are, and loaded back to the same contours.
  const json saved = json::parse(dump_scene(save_scene(app)));
  EXPECT_EQ(saved["obstacles"][0]["kind"], "rectangle");
  EXPECT_EQ(saved["obstacles"][1]["radius"], 0.4);
  Scene again;
  ASSERT_TRUE(load_scene(again.app(), again.console(), saved).loaded);
  EXPECT_TRUE(
      testing::same_contour(again.app().scene().world.slots[2].contour, app.scene().world.slots[2].contour));

  // Undo goes back through the circle's moves to before it was placed.
  for (int i = 0; i < 8 && app.scene().obstacle_count == 2; ++i) s.type("\x1a");
  EXPECT_EQ(app.scene().obstacle_count, 1);
  s.type("\x19");
  EXPECT_EQ(app.scene().obstacle_count, 2);
  EXPECT_EQ(testing::check_state(app, true), "");
}

TEST(ObstacleKinds, AnEighthObstacleOfSizeIsSaidNotPlaced) {
  Scene s;
  s.type(testing::seven_obstacles());
  s.type("c7");
  EXPECT_EQ(status_text(s.app().session.ui.status),
            "No room for an 8th obstacle: a scene holds 7 (Delete removes a selected one)");
  EXPECT_EQ(s.app().session.ui.size_entry.kind, KIND_NONE);
}

// Turning between the chords before and after sample i of a contour of n points (1/m).
double chord_curvature(const ContourTable& c, int i) {
  const int n = c.count;
  const Vec2 a = c.points[static_cast<std::size_t>((i + n - 1) % n)];
  const Vec2 b = c.points[static_cast<std::size_t>(i)];
  const Vec2 d = c.points[static_cast<std::size_t>((i + 1) % n)];
  const double turn =
      std::fabs(std::remainder(std::atan2(d.y - b.y, d.x - b.x) - std::atan2(b.y - a.y, b.x - a.x), 2 * PI));
  return turn / ((std::hypot(b.x - a.x, b.y - a.y) + std::hypot(d.x - b.x, d.y - b.y)) / 2);
}

// A vehicle whose tightest turn is wider than its clearance: the library's shapes and the wall get
// contours of its own (built with build_limit_contour and build_frame_contour), which keep the clearance
// and never turn tighter than it can; F2's route over them passes the verdict. Back on the default
// vehicle the library's contours are the stored ones to the bit.
TEST(ObstacleKinds, LibraryShapesAndWallFollowAnotherVehicle) {
  VehicleProfile wide;
  wide.turning_radius = 1.2;
  wide.min_turning_radius = 1.2;
  wide.clearance = 0.7;
  json shapes = json::array();
  const double at[6][3] = {{-12, -8, 0}, {-6, -4, 0.5}, {0, 0, 0.8}, {6, 5, 0}, {12, 9, 1.57}, {-10, 8, 0}};
  for (int t = 1; t <= SHAPE_COUNT; ++t) {
    const auto& a = at[t - 1];
    shapes.push_back({{"shape", t}, {"x", a[0]}, {"y", a[1]}, {"heading", a[2]}});
  }
  shapes.push_back({{"kind", "polygon"}, {"points", L_POINTS}, {"x", 8.0}, {"y", -9.0}, {"heading", 0.4}});
  json doc = document(shapes, {-17, -12, 0}, {17, 12, 0});
  doc["field"] = {{"width", 40.0}, {"height", 30.0}};
  doc.erase("view");
  doc["vehicle"] = {{"turning_radius", wide.turning_radius},
                    {"min_turning_radius", wide.min_turning_radius},
                    {"clearance", wide.clearance}};

  Scene s;
  AppState& app = s.app();
  const SceneLoad load = load_scene(app, s.console(), doc);
  ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
  for (int k = 1; k <= 7; ++k) {
    SCOPED_TRACE(k);
    const WorldSlot& slot = app.scene().world.slots[k];
    const std::vector<Vec2> outline(slot.outline.points.begin(),
                                    slot.outline.points.begin() + slot.outline.count);
    double nearest = 1e9, sharpest = 0.0;
    for (int i = 0; i < slot.contour.count; ++i) {
      nearest =
          std::min(nearest, outline_clearance(outline, slot.contour.points[static_cast<std::size_t>(i)]));
      sharpest = std::max(sharpest, chord_curvature(slot.contour, i));
    }
    EXPECT_GE(nearest, wide.clearance - 1e-6);
    EXPECT_LE(sharpest, 1 / wide.min_turning_radius + 1e-6);
  }
  const WorldSlot& frame = app.scene().world.slots[FRAME_SLOT];
  double wall_nearest = 1e9, wall_sharpest = 0.0;
  for (int i = 0; i < frame.contour.count; ++i) {
    const Vec2 q = frame.contour.points[static_cast<std::size_t>(i)];
    wall_nearest = std::min({wall_nearest, 20 - std::fabs(q.x), 15 - std::fabs(q.y)});
    wall_sharpest = std::max(wall_sharpest, chord_curvature(frame.contour, i));
  }
  EXPECT_NEAR(wall_nearest, wide.clearance, 1e-9);
  EXPECT_LE(wall_sharpest, 1 / wide.min_turning_radius + 1e-6);
  EXPECT_EQ(testing::check_state(app, true), "");

  handle_key(app, s.console(), 'T');
  handle_special_key(app, s.console(), SPECIAL_KEY_F2);
  ASSERT_NE(app.session.ui.route_status, RouteStatus::NO_ROUTE) << status_text(app.session.ui.status);
  const int p = app.session.ui.current_path;
  EXPECT_FALSE(app.scene().collides[p]);
  auto scratch = std::make_unique<VerdictScratch>();
  prepare_verdicts(app, *scratch);
  const PathVerdict v = judge_stored_path(app, p, *scratch);
  EXPECT_GE(v.min_clearance, wide.clearance - CLEARANCE_TOLERANCE);
  EXPECT_LE(v.max_curvature, (1 / wide.min_turning_radius) * (1 + CURVATURE_TOLERANCE));

  // The default vehicle again: the library's stored contours and the design's frame.
  json plain = doc;
  plain.erase("vehicle");
  plain.erase("field");
  plain["obstacles"].erase(6);
  plain["view"] = {{"zoom", 0.1}, {"pan", {0.0, 0.0}}};
  plain["start"] = {{"x", -7.0}, {"y", -7.0}, {"heading", 0.0}};
  plain["final"] = {{"x", 7.0}, {"y", 7.0}, {"heading", 0.0}};
  ASSERT_TRUE(load_scene(app, s.console(), plain).loaded);
  Scene fresh;
  ASSERT_TRUE(load_scene(fresh.app(), fresh.console(), plain).loaded);
  for (int k = 1; k <= 6; ++k)
    EXPECT_TRUE(
        testing::same_contour(app.scene().world.slots[k].contour, fresh.app().scene().world.slots[k].contour))
        << k;
  EXPECT_TRUE(testing::same_contour(app.scene().world.slots[FRAME_SLOT].contour,
                                    fresh.app().scene().world.slots[FRAME_SLOT].contour));
  EXPECT_EQ(app.scene().world.slots[FRAME_SLOT].contour.count, 2920);
}

}  // namespace
}  // namespace agv
