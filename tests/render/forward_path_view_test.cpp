// The shortest forward path in the window: computed when Pf is confirmed, drawn with F4 wherever the
// free-space path is drawn, and listed under the length table of mode 'A'.
#include <gtest/gtest.h>

#include <string>

#include "app/input/keys.h"
#include "render/frame.h"
#include "render/recording_canvas.h"
#include "tests/support/record_query.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::frame_of;

constexpr Color ORANGE{1.0f, 0.5f, 0.0f, 0.0f};

int orange_shapes(const RecordedFrame& f) {
  return testing::count_shapes(f,
                               [](const RecordedShape& s) { return testing::same_colour(s.color, ORANGE); });
}

TEST(ForwardPathView, ComputedOnConfirmationAndToggledByF4) {
  testing::Scene scene;
  AppState& app = scene.app();
  EXPECT_EQ(app.scene().forward_path.word, -1);  // not before Pf is confirmed
  handle_special_key(app, scene.console(), SPECIAL_KEY_F4);
  EXPECT_EQ(orange_shapes(frame_of(app)), 0);
  handle_special_key(app, scene.console(), SPECIAL_KEY_F4);

  // Pf moved and turned, then confirmed.
  scene.type("\rXXXXRRRRR\r");
  const ForwardPath expected =
      shortest_forward_path(app.scene().P0, app.scene().Pf, app.scene().free_path.radius);
  ASSERT_GE(expected.word, 0);
  EXPECT_EQ(app.scene().forward_path.word, expected.word);
  EXPECT_EQ(app.scene().forward_path.total_length, expected.total_length);
  EXPECT_LE(app.scene().forward_path.total_length, app.scene().free_path.total_length + 1e-7);
  const PathSample& last = app.scene().forward_samples.samples[app.scene().forward_samples.sample_count];
  EXPECT_NEAR(last.x, app.scene().Pf.x, 1e-6);
  EXPECT_NEAR(last.y, app.scene().Pf.y, 1e-6);
  const int segments = app.scene().forward_samples.sample_count;
  ASSERT_GT(segments, 100);

  struct Step {
    const char* keys;  // typed before the frame is looked at
    char mode;
  };
  const Step steps[] = {{"", 'P'}, {"O", 'O'}, {"T", 'T'}, {"A", 'A'}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    scene.type(s.keys);
    ASSERT_EQ(static_cast<char>(app.session.ui.mode), s.mode);
    EXPECT_FALSE(app.session.ui.show_forward_path);  // off until F4
    EXPECT_EQ(orange_shapes(frame_of(app)), 0);
    EXPECT_EQ(testing::count_text(frame_of(app), "SF="), 0);
    EXPECT_TRUE(handle_special_key(app, scene.console(), SPECIAL_KEY_F4).redraw);
    const RecordedFrame on = frame_of(app);
    EXPECT_EQ(orange_shapes(on), segments);
    const std::string line = std::string(": Shortest Forward Path ") +
                             std::string(FORWARD_WORD_NAMES[static_cast<std::size_t>(expected.word)]);
    // Listed in mode 'A' only, on the line under the last path's length.
    const double y = 0.85 - 0.05 * (app.scene().path_number + 1);
    const RecordedText* label = testing::text_at(on, -0.9, y);
    const RecordedText* word = testing::text_at(on, -0.65, y);
    if (s.mode == 'A') {
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text, "SF=");
      ASSERT_NE(word, nullptr);
      EXPECT_EQ(word->text, line);
    } else {
      EXPECT_EQ(testing::count_text(on, line), 0);
    }
    handle_special_key(app, scene.console(), SPECIAL_KEY_F4);
    EXPECT_EQ(orange_shapes(frame_of(app)), 0);
  }
}

}  // namespace
}  // namespace agv
