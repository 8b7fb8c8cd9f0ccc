// Distance and curvature per sample: the free-space path from its words, built paths piece by piece.
#include "app/paths/path_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::Scene;

double turn(const PathSlot& p, int a, int b) {
  return std::remainder(p.samples[b].heading - p.samples[a].heading, 2 * PI);
}

TEST(PathProfile, FreeSpacePathFollowsItsWords) {
  Scene scene;
  scene.type("\rXXXXXXXXRRRRR\r");  // Pf moved and turned: a word with two arcs and a straight
  const AppState& app = scene.app();
  const auto profile = std::make_unique<PathProfile>();
  path_profile(app, FREE_SPACE_PATH, *profile);
  const FreeSpacePath& f = app.scene().free_path;
  ASSERT_EQ(profile->last, app.scene().paths[0].sample_count);
  int row = 0;
  double before = 0.0;
  for (int i = 0; i < 3; ++i) {
    const int n = app.scene().free_steps.count[0][i];
    for (int k = 0; k < n; ++k, ++row) {
      EXPECT_EQ(profile->curvature[row], f.kind[i] / f.radius) << row;
      EXPECT_NEAR(profile->s[row], before + k * f.length[i] / n, 1e-12) << row;
    }
    before += f.length[i];
  }
  EXPECT_EQ(row, profile->last);
  EXPECT_NEAR(profile->s[profile->last], f.total_length, 1e-9);
}

// A built path: the start arc, tangents, arcs along an obstacle's contour and the closing arc. On every
// piece the curvature integrated over s gives the heading change, and its sign is the way it turns.
TEST(PathProfile, BuiltPathPieceByPiece) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case cases[] = {
      {"around the rectangle 3", "\r\rTS 3\r  y3 F\r  y"},
      {"along the ellipse 1", "\r\rTS 1\ry1 F\ry"},
      {"a self tangent of the inverted T", "\r\rTS 2\ry2 2\ry2 F\ry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.type(c.keys);
    const AppState& app = scene.app();
    const int p = app.session.ui.current_path;
    const PathSlot& path = app.scene().paths[p];
    ASSERT_EQ(path.steps[path.chain_length].second_slot, FINAL_CIRCLES_SLOT);
    const auto profile = std::make_unique<PathProfile>();
    path_profile(app, p, *profile);
    ASSERT_EQ(profile->last, path.sample_count);
    EXPECT_EQ(profile->s[0], 0.0);
    EXPECT_NEAR(profile->s[profile->last], path.length, 1e-9);

    int at = 0;
    int contour_samples = 0;
    for (int s = 0; s <= path.chain_length + 1; ++s) {
      const ChainStep& step = path.steps[s];
      const bool closing = s == path.chain_length + 1;
      const bool circle = s == 0 || closing;
      // The arc: samples at..at+n-1 are its own (the last is the next piece's first).
      const int n = step.arc_samples;
      double integral = 0.0;
      for (int j = at; j < at + n; ++j) {
        // Circles run 0.02 m per sample; a contour's samples are apart by their chords.
        const double chord =
            std::hypot(path.samples[j + 1].x - path.samples[j].x, path.samples[j + 1].y - path.samples[j].y);
        EXPECT_NEAR(profile->s[j + 1] - profile->s[j], circle ? SAMPLE_STEP : chord, 1e-9) << j;
        if (circle) {
          EXPECT_EQ(std::fabs(profile->curvature[j]), 1.0 / TURNING_RADIUS) << j;
        } else {
          ++contour_samples;
        }
        integral += profile->curvature[j] * SAMPLE_STEP;
      }
      if (n > 2) {
        double change = 0.0;  // summed sample by sample: an arc can turn more than half a turn
        for (int j = at; j + 1 < at + n; ++j) change += turn(path, j, j + 1);
        // Circles are stored in steps a little over 0.02 rad; along a contour the estimate is local.
        EXPECT_NEAR(integral, change, 0.05 * std::fabs(change) + 0.02) << "arc of step " << s;
      }
      at += n;
      if (closing) break;
      // The tangent: straight, s in its own even steps up to its length.
      for (int j = at; j < at + step.tangent_samples; ++j) {
        EXPECT_EQ(profile->curvature[j], 0.0) << j;
        EXPECT_NEAR(profile->s[j + 1] - profile->s[j], step.tangent_length / step.tangent_samples, 1e-9);
      }
      at += step.tangent_samples;
    }
    EXPECT_EQ(at, path.sample_count);
    EXPECT_GT(contour_samples, 0);
  }
}

}  // namespace
}  // namespace agv
