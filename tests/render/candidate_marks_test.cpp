// Mode 'T': the candidates whose acceptance would give the current path a cusp get purple dashes over their
// blue line, the highlighted one is red on top; the mark agrees with what accepting really builds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/paths/cusps.h"
#include "render/frame.h"
#include "render/recording_canvas.h"
#include "tests/support/record_query.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

constexpr Color PURPLE{0.7f, 0.0f, 0.9f, 0.0f};

int segments(const RecordedFrame& f, Color colour) {
  return testing::count_shapes(f, [&](const RecordedShape& s) {
    return s.primitive == Primitive::Lines && s.vertices.size() == 2 && testing::same_colour(s.color, colour);
  });
}

TEST(CandidateMarks, CuspCreatingCandidatesAreDrawnApart) {
  struct Case {
    const char* name;
    const char* keys;  // ends with a pair entered: its candidates are offered
  };
  const Case cases[] = {
      {"first step", "\r\rTS 3\r"},
      {"after a tangent arriving at obstacle 3", "\r\rTS 3\r   y3 F\r"},
      {"after another one", "\r\rTS 3\r  y3 F\r"},
      {"self tangents", "\r\rTS 2\r y2 2\r"},
  };
  int reversing_seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Scene scene;
    scene.type(c.keys);
    const AppState& app = scene.app();
    ASSERT_EQ(app.session.ui.tangent_state, CHOOSING_CANDIDATE);
    const int count = app.scene().tangents.at(app.session.ui.pair_first, app.session.ui.pair_second).count;
    ASSERT_GT(count, 1);
    int reversing = 0;
    for (int j = 0; j < count; ++j) {
      // Accepting candidate j for real, on a copy of the scene.
      testing::Scene other;
      other.type(c.keys);
      other.type(std::string(static_cast<std::size_t>(j), ' ') + "y");
      ASSERT_EQ(other.app().session.ui.tangent_state, STEP_CONFIRMED);
      const PathSlot& before = app.scene().paths[app.session.ui.current_path];
      const bool had_cusp = app.session.ui.chain_step > 0 && path_has_cusp(before);
      const bool adds_cusp =
          path_has_cusp(other.app().scene().paths[app.session.ui.current_path]) && !had_cusp;
      EXPECT_EQ(app.session.candidate_reverses[j], adds_cusp) << "candidate " << j;
      reversing += app.session.candidate_reverses[j] ? 1 : 0;
    }
    reversing_seen += reversing;
    RecordingCanvas canvas;
    draw_frame(app, canvas);
    const RecordedFrame& f = canvas.frame();
    EXPECT_EQ(segments(f, PURPLE), 10 * reversing);  // ten dashes over each such candidate
    // The highlighted candidate is drawn once more, in red, on top of its own colour.
    EXPECT_GE(segments(f, COLOR_RED), 1);
    // Marks hold only while candidates are offered.
    scene.type("y");
    for (int j = 0; j < MAX_PAIR_TANGENTS; ++j) EXPECT_FALSE(scene.app().session.candidate_reverses[j]);
  }
  EXPECT_GT(reversing_seen, 0);
}

}  // namespace
}  // namespace agv
