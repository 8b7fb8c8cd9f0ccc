// Notices that keys alone reach only slowly: a step past the sample limit, and where the pose checks look.
#include "app/input/notices.h"

#include <gtest/gtest.h>

#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::Scene;

TEST(Notices, AStepPastTheSampleLimitIsRefusedWithANotice) {
  Scene scene;
  AppState& app = scene.app();
  scene.type("\r\rTS 1\ry1 F\r");
  ASSERT_EQ(app.session.ui.tangent_state, CHOOSING_CANDIDATE);
  PathSlot& path = app.scene().paths[app.session.ui.current_path];
  path.sample_count = MAX_PATH_SAMPLES - 10;  // as a long chain before this step leaves it
  const PathSlot before = path;
  scene.type("y");
  EXPECT_EQ(status_text(app.session.ui.status), "Step refused: the path would have more than 3000 samples");
  EXPECT_EQ(app.session.ui.tangent_state, CHOOSING_CANDIDATE);
  EXPECT_EQ(path.sample_count, before.sample_count);
  EXPECT_EQ(path.length, before.length);
}

TEST(Notices, BlockingContourNamesTheObstacleOrTheWall) {
  Scene scene;
  AppState& app = scene.app();
  const Vec2 anchor = app.scene().world.slots[2].label_anchor;  // inside obstacle 2's outline
  EXPECT_EQ(blocking_contour(app, anchor), 2);
  EXPECT_EQ(blocking_contour(app, {0.0, -6.0}), 0);
  EXPECT_EQ(blocking_contour(app, {7.9, 0.0}), FRAME_SLOT);
  EXPECT_EQ(blocking_contour(app, {-20.0, 3.0}), FRAME_SLOT);
  // Dropped obstacles no longer block.
  scene.type("O");
  EXPECT_EQ(blocking_contour(app, anchor), 0);
}

}  // namespace
}  // namespace agv
