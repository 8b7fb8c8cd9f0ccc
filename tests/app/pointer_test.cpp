// Window pixels to view units and world metres, the reshaped window, and one button at a time.
#include "app/input/pointer.h"

#include <gtest/gtest.h>

#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::pointer_event;
using testing::Scene;

TEST(Pointer, PixelCentresMapToViewUnitsWithTheOriginTopLeft) {
  struct Case {
    int width, height;
    double px, py;
    double vx, vy;
  };
  const Case cases[] = {
      {800, 800, 0, 0, -1.0 + 1.0 / 800, 1.0 - 1.0 / 800},      // the top left pixel
      {800, 800, 799, 799, 1.0 - 1.0 / 800, -1.0 + 1.0 / 800},  // the bottom right one
      {800, 800, 399, 400, -1.0 / 800, -1.0 / 800},             // beside the centre
      {800, 400, 400, 100, 1.0 / 800, 0.4975},                  // a reshaped window: y stretched
      {1000, 500, -10, 600, -1.019, -1.402},                    // a drag beyond the window
  };
  for (const Case& c : cases) {
    PointerState p;
    p.window_width = c.width;
    p.window_height = c.height;
    const Vec2 v = pixel_to_view(p, c.px, c.py);
    EXPECT_NEAR(v.x, c.vx, 1e-15) << c.px;
    EXPECT_NEAR(v.y, c.vy, 1e-15) << c.py;
    const Vec2 back = view_to_pixel(p, v);
    EXPECT_NEAR(back.x, c.px + 0.5, 1e-9);
    EXPECT_NEAR(back.y, c.py + 0.5, 1e-9);
  }
}

TEST(Pointer, AClickInAReshapedWindowLandsWhereThePictureShowsThePoint) {
  Scene scene;
  AppState& app = scene.app();
  set_window_size(app, 800, 400);
  // World (2, 3) is drawn at view (0.2, 0.3): pixel x = 1.2 * 400, y = 0.7 * 200 in an 800 x 400 window.
  handle_pointer(app, scene.console(), pointer_event(PointerKind::Press, PointerButton::Left, 480, 140));
  EXPECT_NEAR(app.scene().P0.x, 2.0, 1.0 / 40);  // within a pixel: 1 m is 40 pixels across
  EXPECT_NEAR(app.scene().P0.y, 3.0, 1.0 / 20);  // and 20 down
  set_window_size(app, 0, -5);                   // a degenerate reshape keeps the mapping finite
  EXPECT_TRUE(std::isfinite(pixel_to_world(app, 10, 10).x));
}

TEST(Pointer, OneButtonAtATime) {
  Scene scene;
  AppState& app = scene.app();
  Console& console = scene.console();
  const Pose start = app.scene().P0;
  // A right drag pans; a left press meanwhile is ignored, and so is the release of a button not held.
  handle_pointer(app, console, pointer_event(PointerKind::Press, PointerButton::Right, 400, 400));
  handle_pointer(app, console, pointer_event(PointerKind::Press, PointerButton::Left, 480, 280));
  handle_pointer(app, console, pointer_event(PointerKind::Release, PointerButton::Left, 480, 280));
  handle_pointer(app, console, pointer_event(PointerKind::Drag, PointerButton::NoButton, 440, 400));
  EXPECT_EQ(app.scene().P0.x, start.x);
  EXPECT_EQ(app.scene().P0.y, start.y);
  EXPECT_NEAR(app.session.view.pan_x, 0.1, 1e-12);
  handle_pointer(app, console, pointer_event(PointerKind::Release, PointerButton::Right, 440, 400));
  EXPECT_EQ(app.session.pointer.held, PointerButton::NoButton);
  // A drag with no button held only reports the pointer.
  const ViewTransform view = app.session.view;
  handle_pointer(app, console, pointer_event(PointerKind::Drag, PointerButton::NoButton, 100, 100));
  EXPECT_EQ(app.session.view.pan_x, view.pan_x);
  EXPECT_EQ(app.scene().P0.theta, start.theta);
  EXPECT_EQ(app.session.pointer.x, 100);
}

}  // namespace
}  // namespace agv
