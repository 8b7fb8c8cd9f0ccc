// The collision marks and the pose checks keep the scene's vehicle clearance.
#include "app/paths/collision_marks.h"

#include <gtest/gtest.h>

#include "app/input/notices.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::Scene;

TEST(CollisionMarks, TheMarksAndThePoseChecksKeepTheVehiclesClearance) {
  Scene scene;
  AppState& app = scene.app();
  // F2's route keeps the default clearance and runs along the contours drawn for it.
  scene.type("T");
  handle_special_key(app, scene.console(), SPECIAL_KEY_F2);
  ASSERT_GT(app.scene().paths[1].sample_count, 0);
  // 1 m beside obstacle 3's outline (the rectangle at (0, -1), 1 m wide).
  const Vec2 beside{1.5, -1.0};
  struct Case {
    double clearance;
    bool path_collides;
    int blocking;
  };
  const Case cases[] = {{DEFAULT_CLEARANCE, false, 0}, {0.5, false, 0}, {0.9, true, 0}, {1.2, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clearance);
    app.scene().vehicle.clearance = c.clearance;
    update_collision_marks(app);
    EXPECT_EQ(app.scene().collides[1], c.path_collides);
    EXPECT_EQ(blocking_contour(app, beside), c.blocking);
  }
}

}  // namespace
}  // namespace agv
