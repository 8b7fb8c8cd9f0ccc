// F3 on a built run path: its heading and curvature against s with the cusps marked in red; the vehicle
// models stay with the free-space path, whose panel is shown as before when it is the run path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/input/keys.h"
#include "app/paths/cusps.h"
#include "app/scene_fixture.h"
#include "record_query.h"
#include "render/frame.h"
#include "render/plot_panel.h"
#include "render/recording_canvas.h"

namespace agv {
namespace {

// Full-height vertical marks of the given colour in the panel, by x.
std::vector<double> vertical_marks(const RecordedFrame& f, Color colour) {
  std::vector<double> xs;
  for (const RecordedShape& s : f.shapes) {
    if (s.primitive == Primitive::Lines && s.vertices.size() == 2 && testing::same_colour(s.color, colour) &&
        s.line_width == 2.0 && s.vertices[0].x == s.vertices[1].x &&
        std::max(s.vertices[0].y, s.vertices[1].y) < PLOT_PANEL_TOP &&
        std::min(s.vertices[0].y, s.vertices[1].y) > PLOT_PANEL_BOTTOM &&
        std::fabs(s.vertices[0].y - s.vertices[1].y) > 0.3) {
      xs.push_back(s.vertices[0].x);
    }
  }
  return xs;
}

RecordedFrame frame_of(const AppState& app) {
  RecordingCanvas canvas;
  draw_frame(app, canvas);
  return canvas.frame();
}

TEST(RunPathPanel, HeadingAndCurvatureOfABuiltPathWithItsCusps) {
  struct Case {
    const char* name;
    const char* keys;  // a path built and run, the AGV some steps along
  };
  const Case cases[] = {
      {"with a cusp", "\r\rTS 3\r   y3 F\ryfssssssssss"},
      {"drivable", "\r\rTS 3\r  y3 F\r  yfssssssssss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Scene scene;
    scene.type(c.keys);
    AppState& app = scene.app();
    ASSERT_EQ(app.session.ui.run_path, 1);
    handle_special_key(app, scene.console(), SPECIAL_KEY_F3);
    const RecordedFrame f = frame_of(app);
    EXPECT_EQ(testing::count_text(f, "heading [rad]"), 1);
    EXPECT_EQ(testing::count_text(f, "curvature [1/m]"), 1);
    EXPECT_EQ(testing::count_text(f, PLOT_MODEL_NAMES[0]), 0);  // no model plots for a built path

    std::array<int, MAX_PATH_SAMPLES> cusps{};
    const int n = path_cusps(app.scene().paths[1], cusps);
    const std::vector<double> red = vertical_marks(f, COLOR_RED);
    ASSERT_EQ(red.size(), static_cast<std::size_t>(2 * n));
    const std::vector<double> agv = vertical_marks(f, COLOR_BLACK);
    ASSERT_EQ(agv.size(), 2u);  // the AGV's sample, in both plots
    // The two plots share the s axis: each mark stands at the same place in both halves.
    EXPECT_NEAR(agv[1] - agv[0], 1.0, 1e-12);
    if (n > 0) {
      EXPECT_NEAR(red[1] - red[0], 1.0, 1e-12);
      // The cusp lies further along than the AGV's sample, as s does.
      EXPECT_EQ(red[0] > agv[0], cusps[0] > app.session.ui.run_sample);
    }
    // Both curves run through every sample.
    const int curves = testing::count_shapes(f, [&](const RecordedShape& s) {
      return s.primitive == Primitive::Lines && testing::same_colour(s.color, COLOR_BLUE) &&
             s.vertices.size() == static_cast<std::size_t>(2 * app.scene().paths[1].sample_count);
    });
    EXPECT_EQ(curves, 2);

    // 'h': on to path 0, the free-space path, and the models' panel.
    scene.type("h");
    ASSERT_EQ(app.session.ui.run_path, 0);
    const RecordedFrame free = frame_of(app);
    EXPECT_EQ(testing::count_text(free, "heading [rad]"), 0);
    EXPECT_EQ(testing::count_text(free, PLOT_MODEL_NAMES[0]), 1);
  }
}

}  // namespace
}  // namespace agv
