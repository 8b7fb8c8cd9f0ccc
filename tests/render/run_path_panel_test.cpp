// F3 on a built run path: the vehicle models' deviations from it and its speed against s, with the cusps
// marked in red; the free-space path's panel is shown as before when it is the run path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/input/keys.h"
#include "app/paths/cusps.h"
#include "render/frame.h"
#include "render/plot_panel.h"
#include "render/recording_canvas.h"
#include "tests/support/record_query.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::frame_of;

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

TEST(RunPathPanel, ModelsAndSpeedOfABuiltPathWithItsCusps) {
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
    EXPECT_EQ(testing::count_text(f, "position deviation [m]"), 1);
    EXPECT_EQ(testing::count_text(f, "heading deviation [rad]"), 1);
    for (const char* name : PLOT_MODEL_NAMES) EXPECT_EQ(testing::count_text(f, name), 1) << name;
    EXPECT_EQ(testing::count_text(f, "phi [rad], grey: phi_ref"), 0);

    std::array<int, MAX_PATH_SAMPLES> cusps{};
    const int n = path_cusps(app.scene().paths[1], cusps);
    const std::vector<double> red = vertical_marks(f, COLOR_RED);
    ASSERT_EQ(red.size(), static_cast<std::size_t>(3 * n));
    const std::vector<double> agv = vertical_marks(f, COLOR_BLACK);
    ASSERT_EQ(agv.size(), 3u);  // the AGV's sample, in the three plots
    // The plots share the s axis: each mark stands at the same place in each column.
    EXPECT_NEAR(agv[1] - agv[0], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(agv[2] - agv[1], 2.0 / 3.0, 1e-12);
    if (n > 0) {
      EXPECT_NEAR(red[1] - red[0], 2.0 / 3.0, 1e-12);
      // The cusp lies further along than the AGV's sample, as s does.
      EXPECT_EQ(red[0] > agv[0], cusps[0] > app.session.ui.run_sample);
    }
    // Every curve runs through every sample: two per model, the speed (black) and the lateral limit.
    const auto through_every_sample = [&](Color colour) {
      return testing::count_shapes(f, [&](const RecordedShape& s) {
        return s.primitive == Primitive::Lines && testing::same_colour(s.color, colour) &&
               s.vertices.size() == static_cast<std::size_t>(2 * app.scene().paths[1].sample_count);
      });
    };
    for (Color colour : PLOT_MODEL_COLORS) EXPECT_EQ(through_every_sample(colour), 2);
    EXPECT_EQ(through_every_sample(COLOR_BLACK), 1);
    EXPECT_EQ(through_every_sample(PLOT_TARGET_COLOR), 1);
    // The speed never rises above the max_speed line.
    double top = -2.0, highest = -2.0;
    for (const RecordedShape& s : f.shapes) {
      if (s.primitive != Primitive::Lines || s.vertices.size() < 2) continue;
      if (testing::same_colour(s.color, PLOT_TARGET_COLOR) && s.vertices.size() == 2 &&
          s.vertices[0].y == s.vertices[1].y) {
        top = s.vertices[0].y;
      }
      if (testing::same_colour(s.color, COLOR_BLACK) &&
          s.vertices.size() == static_cast<std::size_t>(2 * app.scene().paths[1].sample_count)) {
        for (const auto& v : s.vertices) highest = std::max(highest, v.y);
      }
    }
    EXPECT_GT(top, PLOT_PANEL_BOTTOM);
    EXPECT_LE(highest, top + 1e-12);
    EXPECT_GT(highest, top - 0.3);  // and comes near it

    // 'h': on to path 0, the free-space path, and the models' panel of the design's tables.
    scene.type("h");
    ASSERT_EQ(app.session.ui.run_path, 0);
    const RecordedFrame free = frame_of(app);
    EXPECT_EQ(testing::count_text(free, "phi [rad], grey: phi_ref"), 1);
    EXPECT_EQ(testing::count_text(free, PLOT_MODEL_NAMES[0]), 1);
  }
}

// F6 in mode 'A': each path's travel time beside its length and the AGV's time and speed at its
// sample; without it the table is the design's.
TEST(RunPathPanel, F6ShowsTravelTimesAndTheAgvsTimeAndSpeed) {
  testing::Scene scene;
  scene.type("\r\rTS 3\r  y3 F\r  yfssssssssss");
  AppState& app = scene.app();
  const auto times_shown = [&](const RecordedFrame& f) {
    int n = 0;
    for (int p = 0; p <= 1; ++p) {
      char line[32];
      std::snprintf(line, sizeof line, "%.1f s", app.session.travel.travel_time[p]);
      n += testing::count_text(f, line);
    }
    return n;
  };
  const RecordedFrame plain = frame_of(app);
  EXPECT_EQ(times_shown(plain), 0);
  handle_special_key(app, scene.console(), SPECIAL_KEY_F6);
  ASSERT_TRUE(app.session.ui.show_times);
  const RecordedFrame timed = frame_of(app);
  EXPECT_GE(times_shown(timed), 2);
  const int j = app.session.ui.run_sample;
  char agv[64];
  std::snprintf(agv, sizeof agv, "AGV t= %.1f s  v= %.2f m/s", app.session.travel.run_speed.t[j],
                app.session.travel.run_speed.v[j]);
  EXPECT_EQ(testing::count_text(timed, agv), 1);
  EXPECT_GT(app.session.travel.run_speed.v[j], 0.0);
  // Only the texts change: the same shapes.
  EXPECT_EQ(timed.shapes.size(), plain.shapes.size());
  handle_special_key(app, scene.console(), SPECIAL_KEY_F6);
  EXPECT_EQ(times_shown(frame_of(app)), 0);
}

}  // namespace
}  // namespace agv
