// Any placed obstacle selected by a click in mode 'O', moved, fixed and removed, with undo; removed
// obstacles leave their numbers vacant; the 8th placement is refused aloud.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/input/pointer.h"
#include "app/scene/scene_file.h"
#include "tests/support/invariants.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/scene_support.h"

namespace agv {
namespace {

using testing::pointer_event;
using testing::Scene;

// The window pixel whose centre is nearest to world point (x, y) in the start view (40 px per metre).
int pixel_x(double x) { return static_cast<int>(std::floor((0.1 * x + 1.0) * 400.0)); }
int pixel_y(double y) { return static_cast<int>(std::floor((1.0 - 0.1 * y) * 400.0)); }

struct Mouse {
  Scene& scene;
  void press(int x, int y) {
    handle_pointer(scene.app(), scene.console(),
                   pointer_event(PointerKind::Press, PointerButton::Left, x, y));
  }
  void drag(int x, int y) {
    handle_pointer(scene.app(), scene.console(),
                   pointer_event(PointerKind::Drag, PointerButton::NoButton, x, y));
  }
  void release(int x, int y) {
    handle_pointer(scene.app(), scene.console(),
                   pointer_event(PointerKind::Release, PointerButton::Left, x, y));
  }
  void click(int x, int y) {
    press(x, y);
    release(x, y);
  }
};

std::string status(const AppState& app) { return std::string(status_text(app.session.ui.status)); }

void special(Scene& s, int key) { handle_special_key(s.app(), s.console(), key); }

// The start scene's obstacles: 1 the ellipse at (-4, -2.2), 2 the inverted T at (2, 3.4), 3 the rectangle
// at (0, -1). F7 enters mode 'O' with them kept.
TEST(ObstacleSelection, AClickPicksTheObstacleUnderThePointerOrNearestWithinAFewPixels) {
  struct Case {
    const char* what;
    double x, y;  // world point clicked
    int selected;
  };
  const Case cases[] = {
      {"inside the T's base", 2.0, 3.0, 2},
      {"inside the T's stem", 2.0, 4.2, 2},
      {"inside the ellipse", -4.0, -2.0, 1},
      {"inside the rectangle", 0.3, -1.5, 3},
      {"3 px right of the rectangle", 0.5 + 3.0 / 40, -1.0, 3},
      {"8 px right of the rectangle", 0.5 + 8.0 / 40, -1.0, 0},
      {"beside the stem, in the T's corner", 2.6, 4.0, 0},
      {"open floor", 5.0, -5.0, 0},
  };
  for (const Case& c : cases) {
    Scene s;
    special(s, SPECIAL_KEY_F7);
    ASSERT_EQ(s.app().session.ui.mode, MODE_OBSTACLES);
    ASSERT_EQ(s.app().scene().obstacle_count, 3);
    Mouse{s}.click(pixel_x(c.x), pixel_y(c.y));
    const InteractionState& ui = s.app().session.ui;
    if (c.selected == 0) {
      EXPECT_EQ(ui.obstacle_step, CHOOSING_SHAPE) << c.what;
      EXPECT_EQ(status(s.app()), "") << c.what;
      continue;
    }
    EXPECT_EQ(ui.obstacle_step, MOVING_OBSTACLE) << c.what;
    EXPECT_EQ(ui.edited_slot, c.selected) << c.what;
    EXPECT_EQ(status(s.app()).rfind("Obstacle " + std::to_string(c.selected) + " selected", 0), 0u)
        << c.what << ": " << status(s.app());
    // A click alone moves nothing: the scene has no new undo level.
    EXPECT_EQ(s.app().session.history.count, 1) << c.what;
  }
}

TEST(ObstacleSelection, DragKeysEnterUndoAndRedoOnAnObstacleThatIsNotTheLast) {
  Scene s;
  AppState& app = s.app();
  const Pose before = app.scene().records.obstacles[2].pose;
  const ContourTable contour_before = app.scene().world.slots[2].contour;
  special(s, SPECIAL_KEY_F7);
  Mouse m{s};
  // Grab the T 0.4 m below its origin and carry it 2 m right and 1 m down (80 and 40 pixels): the grab
  // point stays under the pointer.
  const int px = pixel_x(2.0), py = pixel_y(3.0);
  m.press(px, py);
  m.drag(px + 40, py + 20);
  m.drag(px + 80, py + 40);
  m.release(px + 80, py + 40);
  const Pose dragged = app.scene().records.obstacles[2].pose;
  EXPECT_NEAR(dragged.x, before.x + 2.0, 1e-9);
  EXPECT_NEAR(dragged.y, before.y - 1.0, 1e-9);
  EXPECT_EQ(dragged.theta, before.theta);
  EXPECT_EQ(app.session.ui.edited_slot, 2);
  EXPECT_EQ(app.scene().obstacle_count, 3);
  // The world slot follows; obstacles 1 and 3 are untouched.
  EXPECT_NEAR(app.scene().world.slots[2].contour.points[0].x, contour_before.points[0].x + 2.0, 1e-9);
  EXPECT_EQ(app.scene().records.obstacles[3].pose.x, 0.0);
  // Keys move and turn it as they move a new one; Enter fixes it.
  s.type("XR\n");
  EXPECT_EQ(app.session.ui.obstacle_step, OBSTACLE_PLACED);
  const Pose keyed = app.scene().records.obstacles[2].pose;
  EXPECT_EQ(keyed.x, dragged.x + POSE_STEP);
  EXPECT_EQ(keyed.theta, dragged.theta + ROTATE_STEP);
  EXPECT_EQ(testing::check_state(app, true), "");

  // Three changes: the drag (one level for all its events), X, R.
  s.type("\x1a\x1a");
  EXPECT_TRUE(testing::same_pose(app.scene().records.obstacles[2].pose, dragged));
  s.type("\x1a");
  EXPECT_TRUE(testing::same_pose(app.scene().records.obstacles[2].pose, before));
  EXPECT_TRUE(testing::same_contour(app.scene().world.slots[2].contour, contour_before));
  EXPECT_EQ(app.session.ui.mode, MODE_OBSTACLES);
  s.type("\x19\x19\x19");
  EXPECT_TRUE(testing::same_pose(app.scene().records.obstacles[2].pose, keyed));
  EXPECT_EQ(status(app), "Redone");
}

TEST(ObstacleSelection, UndoWhileMovingASelectedObstacleGoesOnMovingIt) {
  Scene s;
  AppState& app = s.app();
  special(s, SPECIAL_KEY_F7);
  Mouse{s}.click(pixel_x(-4.0), pixel_y(-2.0));
  s.type("XX\x1a");
  EXPECT_EQ(app.session.ui.obstacle_step, MOVING_OBSTACLE);
  EXPECT_EQ(app.session.ui.edited_slot, 1);
  s.type("Y");
  EXPECT_EQ(app.scene().records.obstacles[1].pose.x, -4.0 + POSE_STEP);
  EXPECT_EQ(app.scene().records.obstacles[1].pose.y, -2.2 + POSE_STEP);
  EXPECT_EQ(app.scene().records.obstacles[3].pose.x, 0.0);  // the last obstacle stays where it is
}

TEST(ObstacleSelection, DeleteRemovesTheSelectedObstacleAndTheOthersKeepTheirNumbers) {
  Scene s;
  AppState& app = s.app();
  const ContourTable third = app.scene().world.slots[3].contour;
  const ContourTable second = app.scene().world.slots[2].contour;
  special(s, SPECIAL_KEY_F7);
  Mouse{s}.click(pixel_x(2.0), pixel_y(3.0));
  s.type("\x7f");
  EXPECT_EQ(app.scene().obstacle_count, 3);
  EXPECT_FALSE(obstacle_placed(app, 2));
  EXPECT_TRUE(obstacle_placed(app, 3));
  EXPECT_TRUE(testing::same_contour(app.scene().world.slots[3].contour, third));
  EXPECT_EQ(app.session.ui.obstacle_step, CHOOSING_SHAPE);
  EXPECT_EQ(status(app).rfind("Obstacle 2 removed", 0), 0u) << status(app);
  EXPECT_EQ(testing::check_state(app, true), "");

  // Pairs name the obstacles by their kept numbers; 2 is refused as unknown.
  s.type("TS 2\n");
  EXPECT_EQ(app.session.ui.tangent_state, ENTERING_PAIR);
  EXPECT_EQ(status(app), "Pair S 2 refused: there is no contour 2 (S, F, obstacles 1 3, wall 8)");
  s.type("\b\b\b\bS 3\n");
  EXPECT_EQ(app.session.ui.tangent_state, CHOOSING_CANDIDATE);
  // F2 routes among the obstacles left.
  s.type("\b\b\b\b\b");
  special(s, SPECIAL_KEY_F2);
  EXPECT_EQ(app.session.ui.route_status, RouteStatus::FOUND);
  for (int j = 0; j < app.scratch.route.route_steps; ++j) {
    const int m = app.scratch.route.route[j];
    if (m < 0) continue;
    EXPECT_NE(app.scratch.route.moves[m].first_slot, 2);
    EXPECT_NE(app.scratch.route.moves[m].second_slot, 2);
  }

  // A new obstacle takes the vacant number.
  s.type("\x1a");  // the route
  special(s, SPECIAL_KEY_F7);
  s.type("2\n");
  EXPECT_EQ(app.scene().obstacle_count, 3);
  EXPECT_EQ(app.scene().records.obstacles[2].shape, SHAPE_RECTANGLE);
  // Undo brings the removed T back bit for bit.
  s.type("\x1a\x1a");
  EXPECT_TRUE(testing::same_contour(app.scene().world.slots[2].contour, second));
  EXPECT_EQ(app.scene().records.obstacles[2].shape, SHAPE_INVERTED_T);
}

TEST(ObstacleSelection, RemovingTheLastNumbersShortensTheList) {
  Scene s;
  AppState& app = s.app();
  special(s, SPECIAL_KEY_F7);
  Mouse m{s};
  m.click(pixel_x(2.0), pixel_y(3.0));
  s.type("\x7f");
  m.click(pixel_x(0.3), pixel_y(-1.5));
  s.type("\x7f");
  // 3 went and 2 was vacant: the scene holds obstacle 1 only.
  EXPECT_EQ(app.scene().obstacle_count, 1);
  EXPECT_EQ(testing::check_state(app, true), "");
  s.type("i");
  EXPECT_EQ(app.scene().obstacle_count, 0);
}

TEST(ObstacleSelection, TheEighthPlacementSaysSo) {
  Scene s;
  AppState& app = s.app();
  s.type(testing::seven_obstacles());
  ASSERT_EQ(app.scene().obstacle_count, 7);
  const int levels = app.session.history.count;
  s.type("c3");
  EXPECT_EQ(app.scene().obstacle_count, 7);
  EXPECT_EQ(app.session.ui.obstacle_step, CHOOSING_SHAPE);
  EXPECT_EQ(status(app), "No room for an 8th obstacle: a scene holds 7 (Delete removes a selected one)");
  EXPECT_EQ(app.session.history.count, levels);  // nothing placed, nothing to undo
}

TEST(ObstacleSelection, AVacantNumberSurvivesSaveAndLoadAndItsPathsAreLeftOut) {
  Scene s;
  AppState& app = s.app();
  // A path through obstacle 2, kept when 2 is removed (as O and P keep paths).
  s.type("TS 2\ny2 F\ny");
  ASSERT_EQ(app.session.ui.tangent_state, STEP_CONFIRMED);
  special(s, SPECIAL_KEY_F7);
  Mouse{s}.click(pixel_x(2.0), pixel_y(3.0));
  s.type("\x7f");
  const SceneSave save = prepare_scene_save(app);
  EXPECT_NE(save.text.find("null"), std::string::npos) << save.text;
  EXPECT_EQ(save.left_out, std::vector<int>{1});
  Scene loaded;
  const SceneLoad load = load_scene_text(loaded.app(), loaded.console(), save.text);
  ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
  EXPECT_EQ(loaded.app().scene().obstacle_count, 3);
  EXPECT_FALSE(obstacle_placed(loaded.app(), 2));
  EXPECT_TRUE(
      testing::same_contour(loaded.app().scene().world.slots[3].contour, app.scene().world.slots[3].contour));
  // A path whose step names the vacant number is left out, the builder's reason naming that member.
  nlohmann::json named = nlohmann::json::parse(save.text);
  named["paths"] = nlohmann::json::parse(R"([{"steps": [{"pair": ["S", "2"], "candidate": 0}]}])");
  Scene refused;
  const SceneLoad bad = load_scene(refused.app(), refused.console(), named);
  ASSERT_TRUE(bad.loaded);
  EXPECT_EQ(bad.warnings, (std::vector<std::string>{
                              "path 1 left out: it no longer builds on this scene",
                              "path 1: /paths/0/steps/0/pair: obstacle 2 was removed (its entry is null)"}));
}

TEST(ObstacleSelection, F7KeepsTheObstaclesAndOIsUnchanged) {
  Scene s;
  AppState& app = s.app();
  s.type("\r\rT");
  special(s, SPECIAL_KEY_F7);
  EXPECT_EQ(app.session.ui.mode, MODE_OBSTACLES);
  EXPECT_EQ(app.scene().obstacle_count, 3);
  EXPECT_EQ(app.session.ui.obstacle_step, CHOOSING_SHAPE);
  EXPECT_EQ(app.session.ui.obstacles_done, OBSTACLES_PLACING);
  const int levels = app.session.history.count;
  s.type("O");
  EXPECT_EQ(app.scene().obstacle_count, 0);
  EXPECT_EQ(app.session.history.count, levels + 1);
  // While an obstacle is being placed a click moves it there, as before: no selection.
  s.type("2");
  Mouse{s}.click(pixel_x(-4.0), pixel_y(-2.0));
  EXPECT_EQ(app.session.ui.edited_slot, 1);
  EXPECT_NEAR(app.scene().records.obstacles[1].pose.x, -4.0, 0.025);
}

}  // namespace
}  // namespace agv
