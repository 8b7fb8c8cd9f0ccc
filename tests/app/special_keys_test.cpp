// F2 and F3 reach their features only in their own modes, through the same dispatch the window uses.
#include <gtest/gtest.h>

#include "app/input/keys.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::Scene;

TEST(SpecialKeys, F3TogglesThePlotPanelInRunModeOnly) {
  Scene scene;
  Console& console = scene.console();
  AppState& app = scene.app();
  scene.type("\r\rT");
  EXPECT_FALSE(handle_special_key(app, console, SPECIAL_KEY_F3).redraw);
  EXPECT_FALSE(app.session.ui.plot_panel);
  scene.type("A");
  EXPECT_TRUE(handle_special_key(app, console, SPECIAL_KEY_F3).redraw);
  EXPECT_TRUE(app.session.ui.plot_panel);
  EXPECT_TRUE(handle_special_key(app, console, SPECIAL_KEY_F3).redraw);
  EXPECT_FALSE(app.session.ui.plot_panel);
  // Keys without a meaning change nothing and do not redraw.
  EXPECT_FALSE(handle_special_key(app, console, 5).redraw);
  EXPECT_FALSE(handle_special_key(app, console, 101).redraw);  // Up
}

TEST(SpecialKeys, F2BuildsTheRouteInTangentModeOnly) {
  Scene scene;
  Console& console = scene.console();
  AppState& app = scene.app();
  scene.type("\r\rA");
  EXPECT_FALSE(handle_special_key(app, console, SPECIAL_KEY_F2).redraw);
  EXPECT_EQ(app.scene().paths[1].sample_count, 0);

  scene.type("T");
  EXPECT_TRUE(handle_special_key(app, console, SPECIAL_KEY_F2).redraw);
  const PathSlot& route = app.scene().paths[1];
  EXPECT_EQ(app.session.ui.tangent_state, 2);
  EXPECT_EQ(route.steps[route.chain_length].second_slot, FINAL_CIRCLES_SLOT);
  EXPECT_FALSE(app.scene().collides[1]);
  // The default free-space path runs through obstacle 3: marked, and so not the route.
  EXPECT_TRUE(app.scene().collides[FREE_SPACE_PATH]);
  EXPECT_GT(route.length, app.scene().paths[FREE_SPACE_PATH].length);
  // 'f' runs it, as after a path typed by hand.
  scene.type("f");
  EXPECT_EQ(app.session.ui.mode, 'A');
  EXPECT_EQ(app.session.ui.run_path, 1);
}

TEST(SpecialKeys, TheNoRouteMessageLastsUntilTheNextKey) {
  Scene scene;
  AppState& app = scene.app();
  scene.type("\r\rT");
  app.session.ui.route_status = RouteStatus::NO_ROUTE;  // as a failed search leaves it
  scene.type("S");
  EXPECT_FALSE(app.session.ui.route_status.has_value());
  app.session.ui.route_status = RouteStatus::NO_ROUTE;
  handle_special_key(app, scene.console(), SPECIAL_KEY_F1);
  EXPECT_FALSE(app.session.ui.route_status.has_value());
}

// Ctrl+Z in mode 'A' after 'f' ran F2's route takes the route away: the AGV runs the free-space path
// rather than an empty path drawn at the world origin.
TEST(SpecialKeys, UndoingTheRunRouteRunsTheFreeSpacePath) {
  Scene scene;
  AppState& app = scene.app();
  scene.type("\r\rT");
  handle_special_key(app, scene.console(), SPECIAL_KEY_F2);
  scene.type("f");
  ASSERT_EQ(app.session.ui.run_path, 1);
  scene.type("\x1a");
  EXPECT_EQ(status_text(app.session.ui.status), "Undone");
  EXPECT_EQ(app.session.ui.mode, MODE_RUN);
  EXPECT_EQ(app.scene().paths[1].sample_count, 0);
  EXPECT_EQ(app.session.ui.run_path, FREE_SPACE_PATH);
  EXPECT_GT(app.scene().paths[app.session.ui.run_path].sample_count, 0);
  // Redo brings the route back; the AGV stays on the path it runs until 'h'.
  scene.type("\x19h");
  EXPECT_EQ(app.session.ui.run_path, 1);
  EXPECT_GT(app.scene().paths[1].sample_count, 0);
}

}  // namespace
}  // namespace agv
