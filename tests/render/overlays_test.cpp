/*
 * Has the overlay helpers draw onto a RecordingCanvas, then compares the recorded shapes and texts
 * with view coordinates worked out by hand. The glyph and number formatting tests need no canvas
 * and compare return values or buffers. World points reach the view as world * scale + offset, so
 * expected positions are written in that form. Shapes are looked up by index, which makes the
 * drawing order part of what is tested.
 */
#include "render/overlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/constants.h"
#include "tests/support/record_query.h"

namespace agv {
namespace {

using testing::near;

// Building the string from data() stops at the first zero byte, so whatever follows the terminator
// is ignored. The text must hold at least one character, since back() and pop_back() need one.
std::string shown(const LengthText& t) {
  std::string s(t.data());
  EXPECT_EQ(s.back(), '\n');  // the buffer ends in a line feed, which draws nothing
  s.pop_back();
  return s;
}

TEST(Overlays, GlyphsAreDigitsThenSsFAndAMarkOutsideTheString) {
  struct Case {
    int n;
    char glyph;
  };
  // 12 is the last number with a glyph; 13, -1 and 100 probe just past each end and far beyond.
  for (const Case& k : {Case{0, '0'}, Case{1, '1'}, Case{9, '9'}, Case{10, 'S'}, Case{11, 's'}, Case{12, 'F'},
                        Case{13, NO_GLYPH}, Case{-1, NO_GLYPH}, Case{100, NO_GLYPH}}) {
    EXPECT_EQ(glyph_for(k.n), k.glyph) << k.n;
  }
}

TEST(Overlays, LengthsAreTruncatedToTwoDecimalsAndLongOnesShownInFull) {
  struct Case {
    double v;
    const char* text;
  };
  // 99.999 tells truncation from rounding, which would give 100.00. Values below ten are padded to
  // two integer digits, while negative, NaN and huge ones become dashes.
  const std::vector<Case> cases{
      {12.345, "12.34"}, {7.5, "07.50"},    {0.0, "00.00"},     {99.999, "99.99"},
      {26.9, "26.89"},   {100.0, "100.00"}, {123.45, "123.45"}, {1234.5, "1234.50"},
      {-0.5, "--.--"},   {NAN, "--.--"},    {1e12, "--.--"},
  };
  for (const Case& k : cases) {
    LengthText t = LENGTH_TEXT_START;
    format_length(k.v, t);
    EXPECT_EQ(shown(t), k.text) << k.v;
  }
  // 26.9 - 20 - 6 is 0.8999999999999986: truncation keeps what the double holds.
}

TEST(Overlays, TextDropsLineFeedsAndStopsAtTheTerminator) {
  RecordingCanvas c;
  const char buffer[] = {'1', '\n', '\0', 'x'};
  // The explicit length makes the view reach past the terminator to the 'x'; a view built from the
  // pointer alone would end before it and prove nothing.
  draw_text(c, 0.1, 0.2, HELVETICA_18, std::string_view(buffer, sizeof buffer));
  draw_title(c);
  ASSERT_EQ(c.frame().texts.size(), 2u);
  EXPECT_EQ(c.frame().texts[0].text, "1");
  EXPECT_EQ(c.frame().texts[1].text, "Path Generation of Collision Avoidance    1grid=[100, 100][cm]");
  EXPECT_EQ(c.frame().texts[1].position.x, -0.99);
  EXPECT_EQ(c.frame().texts[1].position.y, 0.95);
}

TEST(Overlays, DiskLabelGlyphSitsSixPixelsLeftAndBelowAtZoomPointOne) {
  struct Case {
    int n;
    const char* glyph;
  };
  for (const Case& k : {Case{3, "3"}, Case{10, "S"}, Case{12, "F"}}) {
    RecordingCanvas c;
    draw_disk_label(c, {0.2, 0.3}, 0.1, k.n, COLOR_BLACK);
    const RecordedFrame& f = c.frame();
    ASSERT_EQ(f.shapes.size(), 2u);
    EXPECT_TRUE(testing::same_colour(f.shapes[0].color, COLOR_WHITE));
    EXPECT_EQ(f.shapes[0].primitive, Primitive::Polygon);
    EXPECT_NEAR(testing::max_distance(f.shapes[1], {0.2, 0.3}), 0.025, 1e-12);
    ASSERT_EQ(f.texts.size(), 1u);
    EXPECT_EQ(f.texts[0].text, k.glyph);
    // Six pixels at 400 pixels per view unit are 0.015.
    EXPECT_NEAR(f.texts[0].position.x, 0.2 - 0.015, 1e-15);
    EXPECT_NEAR(f.texts[0].position.y, 0.3 - 0.015, 1e-15);
    EXPECT_TRUE(f.texts[0].lighting);  // after a primitive: near-black
  }
}

TEST(Overlays, SquareLabelBoxIsFilledLowerThanItsFrame) {
  RecordingCanvas c;
  draw_square_label(c, {0.0, 0.64}, 0.1, 4, COLOR_BLACK);
  const RecordedFrame& f = c.frame();
  ASSERT_EQ(f.shapes.size(), 2u);
  // The text starts at t = (-0.009, 0.631) and the box corner q is (-0.011, 0.628). The fill then
  // reaches up to 0.668 and the frame to 0.673.
  const Vec2 t{0.0 - 0.009, 0.64 - 0.009};
  const Vec2 q{t.x - 0.002, t.y - 0.003};
  EXPECT_NEAR(f.shapes[0].vertices[0].x, q.x, 1e-15);
  EXPECT_NEAR(f.shapes[0].vertices[2].y, q.y + 0.04, 1e-12);
  EXPECT_NEAR(f.shapes[1].vertices[2].y, q.y + 0.045, 1e-12);
  EXPECT_EQ(f.texts[0].text, "4");
  EXPECT_NEAR(f.texts[0].position.x, t.x, 1e-15);
}

TEST(Overlays, MarkerAndTurningCirclesFollowTheView) {
  const ViewTransform view{0.2, 0.1, -0.1};
  RecordingCanvas c;
  fill_marker(c, view, {2.0, 1.0}, 0.04, COLOR_BLUE);
  // The centre is 2.0 * 0.2 + 0.1 = 0.5 and 1.0 * 0.2 - 0.1 = 0.1; the radius scales too, 0.04 *
  // 0.2 = 0.008.
  EXPECT_NEAR(testing::max_distance(c.frame().shapes[0], {0.5, 0.1}), 0.008, 1e-12);

  const Pose P0{-6.0, -6.0, 90 * DEG_FACTOR};
  const Pose Pf{6.0, 6.0, 0.0};
  struct Case {
    int which;
    int circles;
    Vec2 left;  // world centre of the left circle
  };
  // 10 selects P0 and 12 selects Pf. The left centre lies one unit to the left of the heading:
  // facing 90 degrees at (-6, -6) gives (-7, -6), facing 0 at (6, 6) gives (6, 7).
  for (const Case& k :
       {Case{10, 2, {-7.0, -6.0}}, Case{12, 2, {6.0, 7.0}}, Case{11, 0, {}}, Case{13, 0, {}}}) {
    RecordingCanvas r;
    draw_turning_circles(r, k.which, P0, Pf, {0.1, -0.1}, 0.2);
    ASSERT_EQ(static_cast<int>(r.frame().shapes.size()), k.circles) << k.which;
    if (k.circles == 0) continue;
    const Vec2 centre{k.left.x * 0.2 + 0.1, k.left.y * 0.2 - 0.1};
    EXPECT_NEAR(testing::max_distance(r.frame().shapes[0], centre), 0.2, 1e-9);
    EXPECT_TRUE(testing::same_colour(r.frame().shapes[1].color, COLOR_BLUE));
  }
}

TEST(Overlays, PathSamplesAreOneSegmentPerIntervalAndNothingForAnEmptySlot) {
  PathSlot path;
  RecordingCanvas c;
  draw_path_samples(c, path, {0, 0}, 0.1, 0.006, COLOR_GREEN);
  EXPECT_TRUE(c.frame().shapes.empty());
  // The count is the index of the last sample, so 3 means four samples and three segments.
  path.sample_count = 3;
  for (int j = 0; j <= 3; ++j) path.samples[j] = {1.0 * j, -1.0 * j, 0.0};
  draw_path_samples(c, path, {0.1, 0.0}, 0.1, 0.006, COLOR_GREEN);
  const auto& shapes = c.frame().shapes;
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(testing::count_shapes(c.frame(), testing::segment_of(COLOR_GREEN, 0.006 * 400)), 3);
  // The last segment ends at sample 3, (3, -3), which maps to 3 * 0.1 + 0.1 = 0.4 and -3 * 0.1 =
  // -0.3.
  EXPECT_NEAR(shapes[2].vertices[1].x, 0.4, 1e-15);
  EXPECT_NEAR(shapes[2].vertices[1].y, -0.3, 1e-15);
}

}  // namespace
}  // namespace agv
