// Every byte 0..255 through every text path of the pictures: the record, the SVG and the PNG raster show
// a text as the window's canvas draws it (drawable_text), the SVG stays well-formed UTF-8 XML.
#include <gtest/gtest.h>

#include <string>

#include "render/image_export.h"
#include "render/recording_canvas.h"
#include "tests/support/xml_check.h"

namespace agv {
namespace {

RecordedFrame frame_with_text(const std::string& s) {
  RecordedFrame f;
  f.texts.push_back(RecordedText{{-0.5, 0.0}, s, false, COLOR_BLACK});
  f.order.emplace_back(true, 0);
  return f;
}

TEST(TextPaths, EveryByteIsDrawnAsTheWindowDrawsIt) {
  const std::vector<std::uint8_t> placeholder = frame_to_pixels(frame_with_text("A?&Z"));
  const std::vector<std::uint8_t> without = frame_to_pixels(frame_with_text("A&Z"));
  ASSERT_NE(placeholder, without);
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    const char byte = static_cast<char>(b);
    const std::string typed = std::string("A") + byte + "&Z";
    const bool printable = b >= 0x20 && b <= 0x7E;
    const std::string shown = b == 0 ? "A" : std::string("A") + (printable ? byte : '?') + "&Z";
    EXPECT_EQ(drawable_text(typed), shown);

    RecordingCanvas canvas;
    canvas.clear();
    canvas.text(-0.5, 0.0, typed);
    canvas.present();
    ASSERT_EQ(canvas.frame().texts.size(), 1u);
    EXPECT_EQ(canvas.frame().texts[0].text, shown);

    // The writers take a record with any bytes as well (one not made by the recording canvas).
    const RecordedFrame raw = frame_with_text(typed);
    for (const RecordedFrame* f : {&canvas.frame(), &raw}) {
      const testing::ParsedXml svg = testing::parse_xml(frame_to_svg(*f));
      ASSERT_TRUE(svg.well_formed);
      ASSERT_EQ(svg.texts.size(), 1u);
      EXPECT_EQ(svg.texts[0], shown);
    }
    const std::vector<std::uint8_t> pixels = frame_to_pixels(raw);
    EXPECT_EQ(pixels, frame_to_pixels(frame_with_text(shown)));
    if (!printable && b != 0) {
      EXPECT_EQ(pixels, placeholder);
    }
  }
}

}  // namespace
}  // namespace agv
