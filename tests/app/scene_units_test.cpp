// Headings in a scene file: radians ("heading") or degrees ("heading_deg"), exactly one per pose or
// obstacle; what the program writes is radians.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/scene/scene_file.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using nlohmann::json;

// A scene with obstacles turned and a path built round them, as the program writes it.
json turned_document(testing::Scene& scene) {
  scene.type("\n\nO1RRR\nn2\n\nTS 1\n y1 F\ny");
  return json::parse(dump_scene(save_scene(scene.app())));
}

// Every heading of the document given in degrees instead.
json in_degrees(json doc, const double degrees[3]) {
  // k pairs the poses with the degrees in the order of this loop: start, final, obstacle 0. The
  // array must be given in that order. doc is a copy, so the caller's document keeps its radians.
  int k = 0;
  for (json* pose : {&doc["start"], &doc["final"], &doc["obstacles"][0]}) {
    // A pose may hold only one of the two members, so the radians go before the degrees are set.
    pose->erase("heading");
    (*pose)["heading_deg"] = degrees[k++];
  }
  return doc;
}

TEST(SceneUnits, DegreesLoadToTheSameStateAsTheEquivalentRadians) {
  const double degrees[3] = {90.0, -45.0, 27.0};
  testing::Scene scene;
  const json radians_doc = [&] {
    json d = turned_document(scene);
    // The written headings are replaced by converted degrees, so that both documents mean the same
    // angles: 27 degrees becomes about 0.4712 radians.
    d["start"]["heading"] = degrees[0] * SCENE_RADIANS_PER_DEGREE;
    d["final"]["heading"] = degrees[1] * SCENE_RADIANS_PER_DEGREE;
    d["obstacles"][0]["heading"] = degrees[2] * SCENE_RADIANS_PER_DEGREE;
    return d;
  }();
  NullConsole console;
  testing::Scene by_radians;
  testing::Scene by_degrees;
  const SceneLoad a = load_scene(by_radians.app(), console, radians_doc);
  const SceneLoad b = load_scene(by_degrees.app(), console, in_degrees(radians_doc, degrees));
  ASSERT_TRUE(a.loaded) << refusal_text(a.refusal);
  ASSERT_TRUE(b.loaded) << refusal_text(b.refusal);
  const AppState& r = by_radians.app();
  const AppState& d = by_degrees.app();
  EXPECT_NEAR(d.scene().P0.theta, r.scene().P0.theta, 1e-12);
  EXPECT_NEAR(d.scene().Pf.theta, r.scene().Pf.theta, 1e-12);
  // The document's obstacle 0 is entry 1 of the scene's records.
  EXPECT_NEAR(d.scene().records.obstacles[1].pose.theta, r.scene().records.obstacles[1].pose.theta, 1e-12);
  // Two loads that agree could still share a wrong factor; 90 degrees checked against half of PI
  // pins the scale itself.
  EXPECT_NEAR(d.scene().P0.theta, PI / 2.0, 1e-12);  // the program's half turn over two
  // The comparison goes on to the path planned from these headings; its length gets a wider
  // tolerance than the angles.
  EXPECT_EQ(d.scene().paths[1].sample_count, r.scene().paths[1].sample_count);
  EXPECT_NEAR(d.scene().paths[1].length, r.scene().paths[1].length, 1e-9);
  // Saved again, the headings are radians.
  const json saved = json::parse(dump_scene(save_scene(d)));
  EXPECT_FALSE(saved["start"].contains("heading_deg"));
  EXPECT_NEAR(saved["obstacles"][0]["heading"].get<double>(), degrees[2] * SCENE_RADIANS_PER_DEGREE, 1e-12);
}

TEST(SceneUnits, OneHeadingPerPoseOrObstacle) {
  testing::Scene scene;
  const json doc = turned_document(scene);
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    const char* pointer;
    const char* reason;
  };
  const Case cases[] = {
      {"both on P0", [](json& j) { j["start"]["heading_deg"] = 90; }, "/start/heading_deg",
       "given with heading: give one of them"},
      {"both on an obstacle", [](json& j) { j["obstacles"][0]["heading_deg"] = 0; },
       "/obstacles/0/heading_deg", "given with heading"},
      {"neither on Pf", [](json& j) { j["final"].erase("heading"); }, "/final/heading",
       "missing (radians; or heading_deg in degrees)"},
      {"degrees not a number",
       [](json& j) {
         // Without the erase the pose would hold both headings, which is a different case of this
         // table.
         j["final"].erase("heading");
         j["final"]["heading_deg"] = "90";
       },
       "/final/heading_deg", "not a number"},
      {"degrees past the bound",
       [](json& j) {
         j["start"].erase("heading");
         // 6e5 degrees is about 10472 radians; the bound of 572957.795 degrees is 10000 radians.
         j["start"]["heading_deg"] = 6e5;
       },
       "/start/heading_deg", "outside -572957.795 to 572957.795"},
  };
  NullConsole console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json d = doc;
    c.edit(d);
    testing::Scene fresh;
    const SceneLoad load = load_scene(fresh.app(), console, d);
    ASSERT_FALSE(load.loaded);
    EXPECT_EQ(load.refusal.pointer, c.pointer);
    // rfind from position 0 can match only at the start, so a table entry may be just the first
    // words of the message.
    EXPECT_EQ(load.refusal.message.rfind(c.reason, 0), 0u) << load.refusal.message;
  }
}

}  // namespace
}  // namespace agv
