#include "app/input/keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/input/pointer.h"
#include "tests/support/invariants.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::Scene;

// x repeated n times by addition, as the keys accumulate it.
double added(double start, double step, int n) {
  double v = start;
  for (int i = 0; i < n; ++i) v += step;
  return v;
}

TEST(Keys, StepConstants) {
  EXPECT_EQ(ROTATE_STEP, 0.15707963267948952);  // PI * 0.05 in double, not the literal 0.15707963267949
  EXPECT_NE(ROTATE_STEP, 0.15707963267949);
  EXPECT_EQ(POSE_STEP, 0.2);
  EXPECT_EQ(PAN_STEP, 0.05);
}

struct KeyCase {
  const char* name;
  std::string keys;
  std::function<void(const AppState&, const testing::Typed&)> check;
};

TEST(Keys, ScriptedSequences) {
  const double theta0 = 90 * DEG_FACTOR;
  const std::vector<KeyCase> cases = {
      {"P0 moves by repeated additions", "XXXyyR",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.scene().P0.x, added(-6.0, POSE_STEP, 3));
         EXPECT_EQ(a.scene().P0.y, added(-6.0, -POSE_STEP, 2));
         EXPECT_EQ(a.scene().P0.theta, theta0 + ROTATE_STEP);
         EXPECT_EQ(a.scene().Pf.x, 6.0);
       }},
      {"40 rotations accumulate unwrapped", std::string(40, 'R'),
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.scene().P0.theta, added(theta0, ROTATE_STEP, 40));
         EXPECT_GT(a.scene().P0.theta, TWO_PI);
       }},
      {"40 clockwise rotations go below zero", std::string(40, 'r'),
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.scene().P0.theta, added(theta0, -ROTATE_STEP, 40));
         EXPECT_LT(a.scene().P0.theta, -TWO_PI / 2);
       }},
      {"moving a pose does not move its circles", "XXXX",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_NEAR(a.scene().world.slots[START_LEFT_SLOT].contour.points[0].x, -6.0, 1e-9);
       }},
      {"Enter rebuilds the start circles and edits Pf next", "XXXX\nY",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_NEAR(a.scene().world.slots[START_LEFT_SLOT].contour.points[0].x, added(-6.0, POSE_STEP, 4),
                     1e-9);
         EXPECT_EQ(a.session.ui.pose_step, 1);
         EXPECT_EQ(a.scene().Pf.y, 6.0 + POSE_STEP);
       }},
      {"CR confirms like LF", "\r\r",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.session.ui.pose_step, 2);
         EXPECT_EQ(a.scene().poses_fixed, 'P');
         EXPECT_EQ(a.scene().paths[0].sample_count, a.scene().free_steps.count[0][3]);
         EXPECT_EQ(a.scene().paths[0].length, a.scene().free_path.total_length);
       }},
      {"any key after both poses resets the path numbers", "\n\nTS F\ncP\n\nq",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.scene().path_number, 1);
         EXPECT_EQ(a.session.ui.current_path, 1);
         EXPECT_EQ(a.session.ui.chain_step, 0);
       }},
      {"P hides the pose overlay until Pf is confirmed", "P",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.scene().poses_fixed, 'N');
         EXPECT_EQ(a.session.ui.pose_step, 0);
         EXPECT_EQ(a.session.entry.cursor, 0);
       }},
      {"O drops every obstacle, the defaults included", "O",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.session.ui.mode, 'O');
         EXPECT_EQ(a.scene().obstacle_count, 0);
         EXPECT_EQ(a.session.ui.obstacles_done, 'N');
         EXPECT_GT(a.scene().world.slots[1].contour.count, 0);  // contours stay stored
       }},
      {"i on an empty scene stays at zero", "Oii",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.scene().obstacle_count, 0);
         EXPECT_EQ(a.session.ui.obstacle_step, 0);
       }},
      {"a shape key places it at the origin", "O5",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.scene().obstacle_count, 1);
         EXPECT_EQ(a.session.ui.obstacle_step, 1);
         EXPECT_EQ(a.session.ui.edited_type, 5);
         EXPECT_EQ(a.scene().world.slots[1].contour.count, a.assets.shapes.shapes[5].limit.count);
         EXPECT_EQ(a.scene().world.slots[1].contour.points[0].x, a.assets.shapes.shapes[5].limit.points[0].x);
       }},
      {"the obstacle follows every move", "O2XXY",
       [&](const AppState& a, const testing::Typed&) {
         const Pose& e = a.session.ui.edit_pose[2];
         EXPECT_EQ(e.x, added(0.0, POSE_STEP, 2));
         EXPECT_EQ(e.y, POSE_STEP);
         EXPECT_NEAR(a.scene().world.slots[1].contour.points[0].x,
                     a.assets.shapes.shapes[2].limit.points[0].x + e.x, 1e-12);
       }},
      {"a type starts again at the origin", "O2XX\nc2",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.scene().obstacle_count, 2);
         EXPECT_EQ(a.session.ui.edit_pose[2].x, 0.0);
         // The first instance keeps its own placed contour.
         EXPECT_NEAR(a.scene().world.slots[1].contour.points[0].x,
                     a.scene().world.slots[2].contour.points[0].x + 0.4, 1e-12);
       }},
      {"i while moving drops the obstacle", "O3Xi",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.scene().obstacle_count, 0);
         EXPECT_EQ(a.session.ui.obstacle_step, 0);
       }},
      {"n ends placement", "O1\nn",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.session.ui.obstacles_done, 'O');
         EXPECT_EQ(a.session.ui.obstacle_step, 2);
         EXPECT_EQ(a.scene().path_number, 1);
       }},
      {"ESC in P and O only redraws", "\x1bO\x1b",
       [&](const AppState&, const testing::Typed& t) {
         EXPECT_FALSE(t.quit);
         EXPECT_EQ(t.redraws, 3);
       }},
      {"A at start runs the empty slot 0", "Asss",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.session.ui.run_path, 0);
         EXPECT_EQ(a.session.ui.run_sample, 0);
         EXPECT_EQ(a.scene().paths[0].sample_count, 0);
       }},
      {"s stops at the last sample, 0 returns", std::string("\n\nA") + std::string(300, 's'),
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.session.ui.run_sample, a.scene().paths[0].sample_count);
         EXPECT_GT(a.session.ui.run_sample, 0);
       }},
      {"view keys in mode A", "AxxXyYYwwW",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.session.view.pan_x, -PAN_STEP - PAN_STEP + PAN_STEP);
         EXPECT_EQ(a.session.view.pan_y, -PAN_STEP + PAN_STEP + PAN_STEP);
         EXPECT_EQ(a.session.view.zoom, 0.1 * ZOOM_FACTOR * ZOOM_FACTOR / ZOOM_FACTOR);
         EXPECT_EQ(a.scene().P0.x, -6.0);  // in mode A the letters do not move poses
       }},
      {"A resets the sub-steps and keeps the run fields", "\n\nA\n",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.session.ui.pose_step, 0);
         EXPECT_EQ(a.session.ui.mode, 'A');
       }},
      {"ESC in A quits without drawing", "A\x1b",
       [&](const AppState&, const testing::Typed& t) {
         EXPECT_TRUE(t.quit);
         EXPECT_FALSE(t.last.redraw);
         EXPECT_EQ(t.redraws, 1);
       }},
      {"mode keys never reach the entry line", "TATOTP",
       [&](const AppState& a, const testing::Typed&) {
         EXPECT_EQ(a.session.ui.mode, 'P');
         EXPECT_EQ(a.session.entry.text[0], 'X');
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    const testing::Typed t = s.type(c.keys);
    c.check(s.app(), t);
    EXPECT_EQ(testing::check_state(s.app(), true), "");
  }
}

TEST(Keys, CarriageReturnAndLineFeedGiveTheSameState) {
  Scene cr;
  Scene lf;
  cr.type("XR\rYY\rTS 1\r y");
  lf.type("XR\nYY\nTS 1\n y");
  EXPECT_EQ(cr.app().session.ui.tangent_state, 2);
  EXPECT_EQ(cr.current().sample_count, lf.current().sample_count);
  EXPECT_EQ(cr.current().length, lf.current().length);
  EXPECT_EQ(cr.app().scene().paths[0].sample_count, lf.app().scene().paths[0].sample_count);
}

TEST(Keys, SeventhObstacleIsTheLast) {
  Scene s;
  const WorldSlot frame = s.app().scene().world.slots[FRAME_SLOT];
  const TangentPair frame_self = s.app().scene().tangents.at(FRAME_SLOT, FRAME_SLOT);
  s.type("O");
  for (int k = 0; k < MAX_OBSTACLES; ++k) s.type("6\nc");
  ASSERT_EQ(s.app().scene().obstacle_count, 7);
  const testing::Typed t = s.type("4");
  EXPECT_EQ(t.redraws, 1);
  EXPECT_EQ(s.app().scene().obstacle_count, 7);
  EXPECT_EQ(s.app().session.ui.obstacle_step, 0);
  const WorldSlot& after = s.app().scene().world.slots[FRAME_SLOT];
  EXPECT_EQ(after.contour.count, frame.contour.count);
  for (int i = 0; i <= frame.contour.count; ++i) {
    ASSERT_EQ(after.contour.points[i].x, frame.contour.points[i].x) << i;
    ASSERT_EQ(after.contour.points[i].y, frame.contour.points[i].y) << i;
  }
  EXPECT_EQ(s.app().scene().tangents.at(FRAME_SLOT, FRAME_SLOT).count, frame_self.count);
  // 'i' frees a slot again.
  s.type("i4");
  EXPECT_EQ(s.app().scene().obstacle_count, 7);
  EXPECT_EQ(s.app().session.ui.obstacle_step, 1);
}

TEST(Keys, HCyclesThroughTheBuiltPathsAndSlotZero) {
  Scene s;
  s.type("\n\nTS F\ncS F\ncS F\nf");
  ASSERT_EQ(s.app().scene().path_number, 3);
  ASSERT_EQ(s.app().session.ui.mode, 'A');
  std::vector<int> seen = {s.app().session.ui.run_path};
  for (int k = 0; k < 4; ++k) {
    s.type("s");
    s.type("h");
    EXPECT_EQ(s.app().session.ui.run_sample, 0);
    seen.push_back(s.app().session.ui.run_path);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1}));
}

// Far past either end of the zoom range the view stays finite, and as many keys the other way as took
// effect bring the start zoom back.
TEST(Keys, ZoomStaysWithinItsRangeAndComesBack) {
  struct Case {
    char key;
    char back;
  };
  for (const Case c : {Case{'W', 'w'}, Case{'w', 'W'}}) {
    SCOPED_TRACE(std::string(1, c.key));
    Scene s;
    s.type("A");
    int taken = 0;
    for (int i = 0; i < 7000; ++i) {
      const double before = s.app().session.view.zoom;
      s.type(std::string(1, c.key));
      if (s.app().session.view.zoom != before) ++taken;
    }
    const double zoom = s.app().session.view.zoom;
    EXPECT_GE(zoom, ZOOM_MIN);
    EXPECT_LE(zoom, ZOOM_MAX);
    // At the end of the range: one more step would leave it.
    EXPECT_TRUE(c.key == 'W' ? zoom / ZOOM_FACTOR > ZOOM_MAX : zoom * ZOOM_FACTOR < ZOOM_MIN) << zoom;
    EXPECT_GT(taken, 40);
    EXPECT_LT(taken, 100);
    EXPECT_EQ(testing::check_state(s.app(), true), "");
    s.type(std::string(static_cast<std::size_t>(taken), c.back));
    EXPECT_NEAR(s.app().session.view.zoom, 0.1, 1e-12);
  }
}

// The wheel steps by the keys' factor within the same range; the view stays finite at either end.
TEST(Keys, WheelZoomStaysWithinTheRange) {
  for (const int direction : {+1, -1}) {
    SCOPED_TRACE(direction);
    Scene s;
    for (int i = 0; i < 700; ++i) {
      handle_pointer(s.app(), s.console(),
                     PointerEvent{PointerKind::Wheel, PointerButton::NoButton, 700, 100, direction * 10});
    }
    const ViewTransform& v = s.app().session.view;
    EXPECT_TRUE(direction > 0 ? v.zoom / ZOOM_FACTOR > ZOOM_MAX : v.zoom * ZOOM_FACTOR < ZOOM_MIN) << v.zoom;
    EXPECT_GE(v.zoom, ZOOM_MIN);
    EXPECT_LE(v.zoom, ZOOM_MAX);
    EXPECT_EQ(testing::check_state(s.app(), true), "");
  }
}

// The key A keeps the run sample while T rebuilds the paths; the sample stays on the path it names.
TEST(Keys, RunSampleStaysOnTheRebuiltPath) {
  Scene s;
  s.type("T");
  handle_special_key(s.app(), s.console(), SPECIAL_KEY_F2);
  s.type("fs");
  ASSERT_EQ(s.app().session.ui.run_path, 1);
  ASSERT_EQ(s.app().session.ui.run_sample, RUN_ADVANCE);
  s.type("TA");
  EXPECT_EQ(s.app().scene().paths[1].sample_count, 0);
  EXPECT_EQ(s.app().session.ui.run_sample, 0);
  // A path rebuilt through the route search: the sample is brought onto it as well.
  s.type(std::string(2000, 's'));
  s.type("TS F\n");
  EXPECT_LE(s.app().session.ui.run_sample, s.app().scene().paths[1].sample_count);
  EXPECT_EQ(testing::check_state(s.app(), true), "");
}

TEST(Keys, SpecialKeysWithoutMeaningAreIgnored) {
  Scene s;
  for (int key : {5, 6, 12, SPECIAL_KEY_LEFT, SPECIAL_KEY_UP, SPECIAL_KEY_RIGHT, SPECIAL_KEY_DOWN}) {
    const KeyResult r = handle_special_key(s.app(), s.console(), key);
    EXPECT_FALSE(r.redraw) << key;
    EXPECT_FALSE(r.quit) << key;
  }
  EXPECT_EQ(s.app().session.ui.mode, 'P');
}

// The keys that start the path list afresh say how many paths they set aside, and Ctrl+Z lists them
// again; keys that keep the paths say nothing.
TEST(Keys, PathsSetAsideAreSaid) {
  const std::string two = "\n\nTS 1\n y1 F\nycS 2\ny2 F\ny";
  const std::string three = two + "cS F\nyc";  // and path 4 begun, still empty
  struct Case {
    const char* name;
    std::string keys;
    const char* status;
    int path_number;  // after the keys
  };
  const Case cases[] = {
      {"poses confirmed again, then a key", two + "P\n\nx", "Path 2 set aside: Ctrl+Z brings it back", 1},
      {"three built, one begun", three + "P\n\n\n", "Paths 2 to 3 set aside: Ctrl+Z brings them back", 1},
      {"n in mode O", two + "O1\nn", "Path 2 set aside: Ctrl+Z brings it back", 1},
      {"one path only", "\n\nTS 1\n y1 F\nyP\n\nx", "", 1},
      {"P and O alone keep them", two + "P\nO", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Scene scene;
    const int before = [&] {
      testing::Scene s;
      s.type(c.keys.substr(0, c.keys.size() - 1));
      return s.app().scene().path_number;
    }();
    scene.type(c.keys);
    EXPECT_EQ(status_text(scene.app().session.ui.status), c.status);
    EXPECT_EQ(scene.app().scene().path_number, c.path_number);
    if (c.path_number < before) {
      scene.type("\x1a");
      EXPECT_EQ(scene.app().scene().path_number, before) << "Ctrl+Z lists them again";
    }
  }
}

}  // namespace
}  // namespace agv
