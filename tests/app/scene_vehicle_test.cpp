/*
 * Checks the vehicle profile in a scene document, from refusal of bad members to its part in
 * planning, saving and undo. The tests start from a scene built by typed keys and saved to JSON,
 * change or remove the "vehicle" member, and load the result. Bad profiles must leave the scene as
 * it was and name the member at fault, both inside a scene and in a profile file of their own.
 * Good ones must reach the planned geometry, come back unchanged from a saved file, and stay in
 * force through undo and redo.
 */
#include "app/scene/scene_vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/reset.h"
#include "app/scene/scene_file.h"
#include "app/scene/scene_history.h"
#include "tests/support/files.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/scene_fuzz.h"
#include "tests/support/scene_support.h"

namespace agv {
namespace {

using nlohmann::json;
using testing::started;
using testing::type_keys;

// A scene with a built path, and its document as the program writes it.
struct Saved {
  std::unique_ptr<AppState> app = std::make_unique<AppState>(started());
  json doc;
  Saved() {
    // The keys come before the save, so that doc holds the path they build and matches app.
    type_keys(*app, "\n\nTS 1\n y1 F\ny");
    doc = json::parse(dump_scene(save_scene(*app)));
  }
};

// A tugger of 1.5 m radius with a 1.6 x 1.1 m body, every member away from the default.
json tugger() {
  // The members also fit each other: the minimum radius 1.2 is not above the turning radius 1.5.
  // The name ends in a character of two UTF-8 bytes, so a save and load has to carry more than
  // ASCII.
  return json{{"name", "tugger \u00fc"},
              {"turning_radius", 1.5},
              {"min_turning_radius", 1.2},
              {"clearance", 0.9},
              {"footprint", {{-0.3, -0.55}, {1.3, -0.55}, {1.3, 0.55}, {-0.3, 0.55}}},
              {"wheelbase", 1.1},
              {"max_speed", 1.2},
              {"max_accel", 0.4},
              {"max_decel", 0.6},
              {"max_lateral_accel", 0.3}};
}

TEST(SceneVehicle, BadProfilesAreRefusedNamingTheMember) {
  struct Case {
    const char* name;
    std::function<void(json&)> edit;  // of the "vehicle" member
    const char* pointer;
    const char* reason;   // start of the reason
    // The JSON library dumps infinity as null, so a file would be refused for a different reason
    // than the value in memory.
    bool in_file = true;  // a file cannot hold it (JSON has no infinity)
  };
  // Each edit starts from the default profile and should break one rule only. So a
  // min_turning_radius of 1.2 lies within 0.2 to 5 and is refused just because the default turning
  // radius is 1; the tugger, turning at 1.5, may have it.
  const Case cases[] = {
      {"not an object", [](json& v) { v = 1.5; }, "/vehicle", "not an object"},
      {"misspelt member", [](json& v) { v["turning_raduis"] = 1.5; }, "/vehicle/turning_raduis",
       "not a member of a vehicle profile"},
      {"name not a string", [](json& v) { v["name"] = 7; }, "/vehicle/name", "not a string"},
      {"empty name", [](json& v) { v["name"] = ""; }, "/vehicle/name", "empty"},
      // 21 two-byte characters: 42 bytes.
      {"name of 42 bytes",
       [](json& v) {
         std::string s;
         for (int i = 0; i < 21; ++i) s += "\u00e9";
         v["name"] = s;
       },
       "/vehicle/name", "longer than 40 bytes of UTF-8"},
      {"name with a line break", [](json& v) { v["name"] = "a\nb"; }, "/vehicle/name", "holds a control"},
      {"radius not a number", [](json& v) { v["turning_radius"] = "1.5"; }, "/vehicle/turning_radius",
       "not a number"},
      {"radius not finite", [](json& v) { v["turning_radius"] = 1e308 * 10; }, "/vehicle/turning_radius",
       "not a finite number", false},
      {"radius too small", [](json& v) { v["turning_radius"] = 0.1; }, "/vehicle/turning_radius",
       "outside 0.2 to 5"},
      {"radius too large", [](json& v) { v["turning_radius"] = 5.5; }, "/vehicle/turning_radius",
       "outside 0.2 to 5"},
      {"min radius above the radius", [](json& v) { v["min_turning_radius"] = 1.2; },
       "/vehicle/min_turning_radius", "above the turning radius 1 m"},
      {"min radius too small", [](json& v) { v["min_turning_radius"] = 0.0; }, "/vehicle/min_turning_radius",
       "outside 0.2 to 5"},
      {"clearance 0", [](json& v) { v["clearance"] = 0; }, "/vehicle/clearance", "outside 0.1 to 2"},
      {"clearance negative", [](json& v) { v["clearance"] = -0.7; }, "/vehicle/clearance",
       "outside 0.1 to 2"},
      {"footprint not an array", [](json& v) { v["footprint"] = json::object(); }, "/vehicle/footprint",
       "not an array"},
      {"footprint of 2 vertices",
       [](json& v) {
         // Two vertices are one below the least count, as the 33 of the next case are one above
         // the greatest.
         v["footprint"] = {{0, 0}, {1, 0}};
       },
       "/vehicle/footprint", "not 3 to 32 vertices"},
      {"footprint of 33 vertices",
       [](json& v) {
         json f = json::array();
         // The points lie on a unit circle and the last angle is 32 * 0.19 = 6.08, short of a full
         // turn at about 6.28. The outline therefore does not cross itself and its coordinates are
         // in range, which leaves the count as the only fault.
         for (int i = 0; i < 33; ++i) f.push_back({std::cos(i * 0.19), std::sin(i * 0.19)});
         v["footprint"] = f;
       },
       "/vehicle/footprint", "not 3 to 32 vertices"},
      {"vertex not a pair", [](json& v) { v["footprint"][2] = {1.0}; }, "/vehicle/footprint/2",
       "not a vertex [x, y]"},
      {"coordinate not a number", [](json& v) { v["footprint"][1][0] = nullptr; }, "/vehicle/footprint/1/0",
       "not a number"},
      {"coordinate too far", [](json& v) { v["footprint"][3][1] = -11; }, "/vehicle/footprint/3/1",
       "outside -10 to 10"},
      {"footprint crossing itself",
       [](json& v) {
         // The edge from (0, 0) to (1, 1) crosses the edge from (1, 0) to (0, 1) at (0.5, 0.5).
         v["footprint"] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
       },
       "/vehicle/footprint", "not a simple polygon"},
      {"footprint without area",
       [](json& v) {
         // Three vertices satisfy the count, but all lie on y = 0 and enclose nothing.
         v["footprint"] = {{0, 0}, {1, 0}, {2, 0}};
       },
       "/vehicle/footprint", "not a simple polygon"},
      {"wheelbase too short", [](json& v) { v["wheelbase"] = 0.05; }, "/vehicle/wheelbase",
       "outside 0.1 to 5"},
      {"max speed 0", [](json& v) { v["max_speed"] = 0.0; }, "/vehicle/max_speed", "not above 0"},
      {"max accel negative", [](json& v) { v["max_accel"] = -0.5; }, "/vehicle/max_accel", "not above 0"},
      {"max decel too high", [](json& v) { v["max_decel"] = 11; }, "/vehicle/max_decel",
       "not above 0 and at most 10"},
      {"lateral accel not a number", [](json& v) { v["max_lateral_accel"] = true; },
       "/vehicle/max_lateral_accel", "not a number"},
  };
  NullConsole console;
  Saved s;
  const std::filesystem::path dir = testing::fresh_test_directory("agvsim-vehicle");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json doc = s.doc;
    // The edit works on this case's copy of the document, so faults do not add up from case to
    // case.
    c.edit(doc["vehicle"]);
    // The same app serves the whole table; the snapshot taken before each load shows whether a
    // refusal left anything behind.
    const auto before = std::make_unique<AppState>(*s.app);
    const SceneLoad load = load_scene(*s.app, console, doc);
    EXPECT_FALSE(load.loaded);
    EXPECT_EQ(load.refusal.pointer, c.pointer);
    EXPECT_EQ(load.refusal.message.rfind(c.reason, 0), 0u) << load.refusal.message;
    EXPECT_TRUE(testing::same_scene_and_session(*before, *s.app)) << "the scene changed";

    // The same profile as a file of its own: the pointer within that file.
    if (!c.in_file) continue;
    const std::string path = (dir / "vehicle.json").string();
    testing::write_file(path, doc["vehicle"].dump());
    VehicleProfile v;
    Refusal error;
    EXPECT_FALSE(read_vehicle_file(path, v, error));
    // In a profile file the profile is the root, so the leading "/vehicle" is cut from the
    // pointer: "/vehicle/footprint/2" becomes "/footprint/2". For "/vehicle" itself nothing
    // remains, and the message goes straight from the quoted path to the reason, without a second
    // colon.
    const std::string inner = std::string(c.pointer).substr(std::string("/vehicle").size());
    EXPECT_EQ(error.message.rfind("'" + path + "': " + (inner.empty() ? "" : inner + ": ") + c.reason, 0), 0u)
        << error.message;
  }
}

TEST(SceneVehicle, AProfileSurvivesSaveAndLoadAndTheSceneIsPlannedForIt) {
  NullConsole console;
  Saved s;
  json doc = s.doc;
  doc["vehicle"] = tugger();
  auto app = std::make_unique<AppState>(started());
  const SceneLoad load = load_scene(*app, console, doc);
  ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
  const VehicleProfile& v = app->scene().vehicle;
  EXPECT_EQ(v.name.view(), "tugger \u00fc");
  // Compared exactly: loading must store the document's numbers as they are, with no conversion or
  // rounding.
  EXPECT_EQ(v.turning_radius, 1.5);
  EXPECT_EQ(v.min_turning_radius, 1.2);
  EXPECT_EQ(v.clearance, 0.9);
  // Stops the test here on a wrong count, before the vertices are read by index.
  ASSERT_EQ(v.footprint.count, 4);
  EXPECT_EQ(v.footprint.points[1].x, 1.3);
  EXPECT_EQ(v.footprint.points[1].y, -0.55);
  EXPECT_EQ(v.wheelbase, 1.1);
  EXPECT_EQ(v.max_speed, 1.2);
  EXPECT_EQ(v.max_accel, 0.4);
  EXPECT_EQ(v.max_decel, 0.6);
  EXPECT_EQ(v.max_lateral_accel, 0.3);
  // Planned for it: the free-space path turns at its radius, the circles of P0 have it.
  EXPECT_EQ(app->scene().free_path.radius, 1.5);
  // The slot holds a contour and not a radius, so the radius is measured as the distance from the
  // circle's centre to its first point.
  const WorldSlot& circle = app->scene().world.slots[START_LEFT_SLOT];
  EXPECT_NEAR(std::hypot(circle.contour.points[0].x - circle.circle_centre.x,
                         circle.contour.points[0].y - circle.circle_centre.y),
              1.5, 1e-12);

  // Ctrl+S's file holds it, and loads back to the same scene and the same bytes.
  const std::string path = (testing::fresh_test_directory("agvsim-vehicle") / "tugger.agvsim.json").string();
  Refusal error;
  ASSERT_TRUE(save_scene_file(*app, path, error)) << error.message;
  const std::string text = testing::read_file(path);
  // Compared as parsed values, so the order of members and the spacing in the file do not matter;
  // the bytes are compared at the end.
  EXPECT_EQ(json::parse(text)["vehicle"], tugger());
  auto again = std::make_unique<AppState>(started());
  // A newly started scene has the default vehicle, so the tugger found in it can only have come
  // from the file.
  ASSERT_TRUE(load_scene_text(*again, console, text).loaded);
  EXPECT_TRUE(again->scene().vehicle == v);
  EXPECT_EQ(testing::scene_difference(*app, *again), "");
  EXPECT_EQ(dump_scene(save_scene(*again)), text);
}

TEST(SceneVehicle, ADocumentWithoutAProfileLoadsAsOneWithTheDefaultWrittenOut) {
  NullConsole console;
  Saved s;
  // The program writes the default profile in full.
  ASSERT_TRUE(s.doc.contains("vehicle"));
  // The default goes through text and back, as s.doc did, so both sides are parsed values.
  EXPECT_EQ(s.doc["vehicle"], json::parse(vehicle_json(VehicleProfile{}).dump()));
  json without = s.doc;
  without.erase("vehicle");
  // From a scene planned for another vehicle, so that the default has to be put back.
  auto a = std::make_unique<AppState>(started());
  json other = s.doc;
  other["vehicle"] = tugger();
  ASSERT_TRUE(load_scene(*a, console, other).loaded);
  // b is copied while the tugger is in force, so both loads below start from the same state and
  // differ only in the document.
  auto b = std::make_unique<AppState>(*a);
  ASSERT_TRUE(load_scene(*a, console, without).loaded);
  ASSERT_TRUE(load_scene(*b, console, s.doc).loaded);
  EXPECT_TRUE(a->scene().vehicle == VehicleProfile{});
  EXPECT_TRUE(a->scene().vehicle == b->scene().vehicle);
  // Member by member, not byte for byte: the profile's assignment need not copy its padding.
  EXPECT_EQ(testing::scene_difference(*a, *b), "");
  EXPECT_EQ(dump_scene(save_scene(*a)), dump_scene(save_scene(*b)));
  // s.app was built by keys and never loaded, so this also shows that loading gives back the scene
  // that was saved.
  EXPECT_EQ(testing::scene_difference(*a, *s.app), "");
  // A partial profile keeps the default's other members.
  json partial = s.doc;
  // The expected profile below is a default one with the radius alone changed, so any other member
  // that differs fails the comparison.
  partial["vehicle"] = json{{"turning_radius", 1.5}};
  ASSERT_TRUE(load_scene(*a, console, partial).loaded);
  VehicleProfile expected;
  expected.turning_radius = 1.5;
  EXPECT_TRUE(a->scene().vehicle == expected);
}

TEST(SceneVehicle, UndoAndRedoKeepTheLoadedProfile) {
  NullConsole console;
  Saved s;
  json doc = s.doc;
  doc["vehicle"] = tugger();
  auto app = std::make_unique<AppState>(started());
  ASSERT_TRUE(load_scene(*app, console, doc).loaded);
  // A copy, not a reference: undo and redo change the scene, and a reference would be compared
  // with itself.
  const VehicleProfile loaded = app->scene().vehicle;
  // Another obstacle placed, then taken back and put again: every level is planned for the profile.
  handle_special_key(*app, console, SPECIAL_KEY_F7);  // mode O keeping the obstacles
  type_keys(*app, "5\nn");
  // The loaded scene has three obstacles. The count of four confirms that the keys placed one, so
  // that the undo below has a step to take back.
  ASSERT_EQ(app->scene().obstacle_count, 4);
  ASSERT_TRUE(undo_scene(*app, console));
  EXPECT_EQ(app->scene().obstacle_count, 3);
  EXPECT_TRUE(app->scene().vehicle == loaded);
  // The profile alone could be right while the path was planned for another; its radius of 1.5
  // shows that the path belongs to the tugger too.
  EXPECT_EQ(app->scene().free_path.radius, 1.5);
  ASSERT_TRUE(redo_scene(*app, console));
  EXPECT_EQ(app->scene().obstacle_count, 4);
  EXPECT_TRUE(app->scene().vehicle == loaded);
  EXPECT_EQ(app->scene().free_path.radius, 1.5);
}

}  // namespace
}  // namespace agv
