// What F4, F6 and F8 add above the field (the SF line, the times, the AGV's time and speed, the verdicts)
// never runs into another text, in any mode and with any of them on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/input/keys.h"
#include "render/frame.h"
#include "render/recording_canvas.h"
#include "render/text_fit.h"
#include "tests/support/record_query.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::frame_of;

constexpr double PIXELS_PER_UNIT = 400.0;  // an 800-pixel window spans two view units
constexpr double ROW = 0.05;               // the texts' line spacing

bool same_text(const RecordedText& a, const RecordedText& b) {
  return a.text == b.text && a.position.x == b.position.x && a.position.y == b.position.y;
}

// Two texts of the header band that share a line and whose drawn widths meet, one of them not in
// `plain` (the frame with F4, F6 and F8 off, whose layout is the mode's own).
std::string first_overlap(const RecordedFrame& f, const RecordedFrame& plain) {
  std::vector<const RecordedText*> header;
  for (const RecordedText& t : f.texts) {
    // Single glyphs are the labels inside circles and disks of the field.
    if (t.position.y > 0.3 && t.text.size() > 1) header.push_back(&t);
  }
  const auto added = [&](const RecordedText& t) {
    for (const RecordedText& p : plain.texts) {
      if (same_text(p, t)) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < header.size(); ++i) {
    for (std::size_t j = i + 1; j < header.size(); ++j) {
      const RecordedText& a = *header[i];
      const RecordedText& b = *header[j];
      if (std::fabs(a.position.y - b.position.y) >= 0.8 * ROW || (!added(a) && !added(b))) continue;
      const double a_end = a.position.x + text_pixels(a.text) / PIXELS_PER_UNIT;
      const double b_end = b.position.x + text_pixels(b.text) / PIXELS_PER_UNIT;
      if (a.position.x < b_end && b.position.x < a_end) return "\"" + a.text + "\" and \"" + b.text + "\"";
    }
  }
  return "";
}

TEST(HeaderTexts, NoTwoMeetWhateverIsShown) {
  struct Scene {
    const char* name;
    const char* keys;
  };
  const Scene scenes[] = {
      {"no path built", "\r\rTfA"},
      {"one path run", "\r\rTS 3\r  y3 F\r  yfsssssssssssssssssssss"},
      {"three paths", "\r\rTS 3\r  y3 F\r  ycS 1\r y1 F\r ycS 2\r y2 F\r yfsssss"},
      {"choosing from S", "\r\rTS 3\r "},
      {"choosing the last step", "\r\rTS 3\r  y3 F\r "},
      {"a path ended", "\r\rTS 3\r  y3 F\r  y"},
      {"poses", ""},
      {"obstacles", "\r\rO"},
  };
  for (const Scene& s : scenes) {
    for (int shown = 0; shown < 8; ++shown) {
      SCOPED_TRACE(std::string(s.name) + ((shown & 1) ? " F4" : "") + ((shown & 2) ? " F6" : "") +
                   ((shown & 4) ? " F8" : ""));
      testing::Scene scene;
      scene.type(s.keys);
      AppState& app = scene.app();
      const RecordedFrame plain = frame_of(app);
      if (shown & 1) handle_special_key(app, scene.console(), SPECIAL_KEY_F4);
      if (shown & 2) handle_special_key(app, scene.console(), SPECIAL_KEY_F6);
      if (shown & 4) handle_special_key(app, scene.console(), SPECIAL_KEY_F8);
      EXPECT_EQ(first_overlap(frame_of(app), plain), "");
    }
  }
}

}  // namespace
}  // namespace agv
