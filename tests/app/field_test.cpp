// A field of its own size in scene documents: the walls, their limit contour and the view follow it,
// F2 finds routes across it, refusals name the member, and the design's 16 m field stays bit for bit.
#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <memory>
#include <string>

#include "app/scene/scene_file.h"
#include "tests/support/invariants.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/scene_support.h"

namespace agv {
namespace {

using nlohmann::json;
using testing::Scene;

json field_document(double width, double height) {
  json racks = json::array();
  // Seven of the library's rectangles (1 by 2 m) across the hall, some turned, some across the straight way.
  const double at[7][3] = {{-12, -8, 0},  {-6, -4, 0.5}, {0, 0, 0.8},  {6, 5, 0},
                           {12, 9, 1.57}, {-10, 8, 0},   {9, -9, -0.4}};
  for (const auto& a : at) {
    racks.push_back({{"shape", SHAPE_RECTANGLE}, {"x", a[0]}, {"y", a[1]}, {"heading", a[2]}});
  }
  return json{{"format", "agvsim-scene"},
              {"version", 1},
              {"field", {{"width", width}, {"height", height}}},
              {"start", {{"x", -17.0}, {"y", -12.0}, {"heading", 0.0}}},
              {"final", {{"x", 17.0}, {"y", 12.0}, {"heading", 0.0}}},
              {"final_confirmed", true},
              {"obstacles", racks},
              {"paths", json::array()}};
}

TEST(Field, FortyByThirtyWithSevenRectangles) {
  namespace bg = boost::geometry;
  using P = bg::model::d2::point_xy<double>;
  Scene s;
  AppState& app = s.app();
  const SceneLoad load = load_scene(app, s.console(), field_document(40.0, 30.0));
  ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
  // The walls and their contour: 38.6 by 28.6 m at the clearance, 6720 samples of 0.02 m.
  const WorldSlot& frame = app.scene().world.slots[FRAME_SLOT];
  EXPECT_EQ(frame.outline.points[1].x, -20.0);
  EXPECT_EQ(frame.outline.points[1].y, -15.0);
  EXPECT_EQ(frame.outline.points[4].x, 20.5);
  ASSERT_EQ(frame.contour.count, 6720);
  EXPECT_NEAR(frame.contour.points[0].x, -19.3, 1e-12);
  EXPECT_NEAR(frame.contour.points[1930].x, 19.3, 1e-12);
  EXPECT_NEAR(frame.contour.points[1930 + 1430].y, 14.3, 1e-12);
  EXPECT_NEAR(frame.contour.points[6720].x, -19.3, 1e-12);
  // The view shows the whole field.
  EXPECT_EQ(app.session.view.zoom, 2.0 / 44.0);
  EXPECT_EQ(testing::check_state(app, true), "");

  handle_special_key(app, s.console(), SPECIAL_KEY_F2);
  ASSERT_NE(app.session.ui.route_status, RouteStatus::NO_ROUTE) << status_text(app.session.ui.status);
  const PathSlot& route = app.scene().paths[app.session.ui.current_path];
  ASSERT_GT(route.sample_count, 1500);
  EXPECT_FALSE(app.scene().collides[app.session.ui.current_path]);
  // Every sample inside the wall's limit contour (on it within the sampling's tolerance).
  bg::model::polygon<P, false, true> wall;
  for (int i = 0; i <= frame.contour.count; ++i)
    bg::append(wall.outer(), P(frame.contour.points[i].x, frame.contour.points[i].y));
  for (int i = 0; i <= route.sample_count; ++i) {
    const P p(route.samples[i].x, route.samples[i].y);
    EXPECT_TRUE(bg::covered_by(p, wall) || bg::distance(p, wall.outer()) < CLEARANCE_TOLERANCE)
        << "sample " << i;
  }
  // Saved with its field; loaded back the same.
  const std::string text = dump_scene(save_scene(app));
  EXPECT_EQ(json::parse(text)["field"], json({{"width", 40.0}, {"height", 30.0}}));
  Scene again;
  ASSERT_TRUE(load_scene_text(again.app(), again.console(), text).loaded);
  EXPECT_TRUE(testing::same_contour(again.app().scene().world.slots[FRAME_SLOT].contour, frame.contour));
}

TEST(Field, TheDesignsSixteenMetreFrameIsBitIdentical) {
  Scene start;
  const WorldSlot& design = start.app().scene().world.slots[FRAME_SLOT];
  ASSERT_EQ(design.contour.count, 2920);
  // A document that says 16 by 16, and one with another field and then the default again.
  Scene s;
  ASSERT_TRUE(load_scene(s.app(), s.console(), field_document(40.0, 30.0)).loaded);
  json back = field_document(16.0, 16.0);
  back["obstacles"] = json::array();
  back["start"] = {{"x", -6.0}, {"y", -6.0}, {"heading", 0.0}};
  back["final"] = {{"x", 6.0}, {"y", 6.0}, {"heading", 0.0}};
  ASSERT_TRUE(load_scene(s.app(), s.console(), back).loaded);
  const WorldSlot& frame = s.app().scene().world.slots[FRAME_SLOT];
  EXPECT_TRUE(testing::same_contour(frame.contour, design.contour));
  ASSERT_EQ(frame.outline.count, design.outline.count);
  for (int i = 0; i <= design.outline.count; ++i) {
    EXPECT_TRUE(testing::same_bits(frame.outline.points[i].x, design.outline.points[i].x)) << i;
    EXPECT_TRUE(testing::same_bits(frame.outline.points[i].y, design.outline.points[i].y)) << i;
  }
  EXPECT_EQ(s.app().session.view.zoom, 0.1);
  // The default field is not written.
  EXPECT_FALSE(json::parse(dump_scene(save_scene(s.app()))).contains("field"));
}

TEST(Field, RefusalsNameTheMember) {
  struct Case {
    const char* name;
    json field;
    const char* message;
  };
  const Case cases[] = {
      {"too wide", {{"width", 70.0}, {"height", 30.0}}, "/field/width: outside -60 to 60"},
      {"too low", {{"width", 20.0}, {"height", 3.0}}, "/field/height: below 4.0 m"},
      {"no height", {{"width", 20.0}}, "/field/height: missing"},
      {"not an object", json::array({20, 30}), "/field: not an object"},
  };
  for (const Case& c : cases) {
    json doc = field_document(40.0, 30.0);
    doc["field"] = c.field;
    Scene s;
    const SceneLoad load = load_scene(s.app(), s.console(), doc);
    EXPECT_FALSE(load.loaded) << c.name;
    EXPECT_EQ(refusal_text(load.refusal), c.message) << c.name;
    EXPECT_EQ(s.app().scene().world.slots[FRAME_SLOT].contour.count, 2920) << c.name;
  }
}

}  // namespace
}  // namespace agv
