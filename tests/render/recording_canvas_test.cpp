/*
 * Checks the recording canvas first and then the pictures made from its frames. The canvas tests
 * issue drawing calls and read back the frame: transformed vertices, the state latched at begin,
 * the draw order, and what clear resets or keeps. The picture tests share one sample frame with a
 * square, a line and a text, and export it as SVG text and as a PNG file that is decoded again to
 * probe single pixels. Both pictures map view units to an 800 by 800 image with y pointing up.
 */
#include "render/recording_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "render/image_export.h"
#include "render/text_colour.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace agv {
namespace {

// One large shape passing through every place of the draw order, frame after frame: the canvas keeps room
// for about the last frames' vertices, not a buffer of the large shape's size at every place.
TEST(RecordingCanvas, MemoryFollowsTheLastFramesNotTheirHistory) {
  constexpr int SHAPES = 60;
  constexpr int LARGE = 1000;
  // One large shape and 59 single-vertex ones: 1059 vertices in every frame.
  constexpr std::size_t FRAME_VERTICES = LARGE + SHAPES - 1;
  RecordingCanvas c;
  std::size_t most = 0;
  // 180 frames take the large shape through each of the 60 places three times.
  for (int f = 0; f < 3 * SHAPES; ++f) {
    c.clear();
    for (int i = 0; i < SHAPES; ++i) {
      c.begin(Primitive::LineLoop);
      const int n = i == f % SHAPES ? LARGE : 1;
      for (int k = 0; k < n; ++k) c.vertex(k, i);
      c.end();
    }
    c.present();
    // The frame stays readable after present, and reusing storage must not cut the large shape
    // short.
    ASSERT_EQ(c.frame().shapes[static_cast<std::size_t>(f % SHAPES)].vertices.size(),
              static_cast<std::size_t>(LARGE));
    most = std::max(most, c.vertex_capacity());
  }
  // The bound is 6 * 1059 = 6354 vertices. Keeping a large buffer at every place would need about
  // 60000.
  EXPECT_LE(most, 6 * FRAME_VERTICES);
}

TEST(RecordingCanvas, AppliesTheMatrixStackToVerticesAndRasterPositions) {
  RecordingCanvas c;
  c.push_matrix();
  c.translate(0.5, 0.25);
  // The canvas takes degrees, unlike the primitives, whose angles are in radians.
  c.rotate(90.0);
  c.begin(Primitive::Lines);
  c.vertex(0.1, 0.0);  // rotated onto +y, then moved
  c.vertex(0.0, 0.2);  // rotated onto -x
  c.end();
  c.text(0.1, 0.0, "a");
  c.pop_matrix();
  c.begin(Primitive::Polygon);
  c.vertex(0.3, 0.4);  // identity again after the pop
  c.end();

  const RecordedFrame& f = c.frame();
  ASSERT_EQ(f.shapes.size(), 2u);
  // The latest matrix call acts on the vertex first: (0.1, 0) turns to (0, 0.1), then moves to
  // (0.5, 0.35). Moving before turning would put it elsewhere.
  EXPECT_NEAR(f.shapes[0].vertices[0].x, 0.5, 1e-15);
  EXPECT_NEAR(f.shapes[0].vertices[0].y, 0.35, 1e-15);
  EXPECT_NEAR(f.shapes[0].vertices[1].x, 0.3, 1e-15);
  EXPECT_NEAR(f.shapes[0].vertices[1].y, 0.25, 1e-15);
  EXPECT_NEAR(f.texts[0].position.x, 0.5, 1e-15);
  EXPECT_NEAR(f.texts[0].position.y, 0.35, 1e-15);
  EXPECT_EQ(f.shapes[1].vertices[0].x, 0.3);
  EXPECT_EQ(f.shapes[1].vertices[0].y, 0.4);
  // Draw order interleaves both lists.
  ASSERT_EQ(f.order.size(), 3u);
  // The flag is true for a text and false for a shape, so this reads shape, text, shape.
  EXPECT_FALSE(f.order[0].first);
  EXPECT_TRUE(f.order[1].first);
  EXPECT_FALSE(f.order[2].first);
}

TEST(RecordingCanvas, RecordsColourWidthAndLightingAtBeginAndLatchesTheTextColour) {
  RecordingCanvas c;
  c.text(0, 0, "first");  // GL's start state: lighting off, current colour white
  c.set_color(COLOR_BLUE);
  c.set_line_width(3.0);
  c.begin(Primitive::LineLoop);
  c.set_line_width(9.0);  // ignored inside begin/end, as GL does
  c.vertex(0, 0);
  c.end();
  c.text(0, 0, "unlit");
  c.set_lighting(true);
  c.text(0, 0, "lit");

  const RecordedFrame& f = c.frame();
  EXPECT_EQ(f.shapes[0].color.b, 1.0f);
  EXPECT_EQ(f.shapes[0].line_width, 3.0);
  // Lighting goes on only after this shape, and a later switch must not change what is already
  // recorded.
  EXPECT_FALSE(f.shapes[0].lighting);
  EXPECT_EQ(f.texts[0].color.r, 1.0f);  // white on white
  EXPECT_EQ(f.texts[1].color.b, 1.0f);
  EXPECT_EQ(f.texts[1].color.r, 0.0f);
  EXPECT_TRUE(f.texts[2].lighting);
  // Lit text takes the ambient colour and not the current one, which is still blue here.
  EXPECT_EQ(f.texts[2].color.r, LIT_AMBIENT.r);
}

TEST(RecordingCanvas, ClearEmptiesTheRecordButKeepsTheRenderState) {
  RecordingCanvas c;
  c.set_lighting(true);
  c.set_line_width(2.0);
  c.push_matrix();
  // Left in force without a pop, so the origin would be recorded at (1, 1) if clear did not reset
  // the matrix.
  c.translate(1, 1);
  c.begin(Primitive::Polygon);
  c.vertex(0, 0);
  c.end();
  c.present();
  c.clear();
  EXPECT_TRUE(c.frame().shapes.empty());
  // The count of presented frames is not part of the record and survives clear.
  EXPECT_EQ(c.frames_presented(), 1);
  c.begin(Primitive::Lines);
  c.vertex(0, 0);
  c.end();
  EXPECT_EQ(c.frame().shapes[0].vertices[0].x, 0.0);  // identity model-view after clear
  EXPECT_TRUE(c.frame().shapes[0].lighting);
  EXPECT_EQ(c.frame().shapes[0].line_width, 2.0);
}

RecordedFrame sample_frame() {
  RecordingCanvas c;
  c.set_color(COLOR_RED);
  c.begin(Primitive::Polygon);  // a square around the window centre, 80 pixels wide
  c.vertex(-0.1, -0.1);
  c.vertex(0.1, -0.1);
  c.vertex(0.1, 0.1);
  c.vertex(-0.1, 0.1);
  c.end();
  c.set_color(COLOR_BLUE);
  c.set_line_width(4.0);
  c.begin(Primitive::Lines);  // a horizontal line at y = 0.5, that is pixel row 200
  c.vertex(-0.5, 0.5);
  c.vertex(0.5, 0.5);
  c.end();
  // Switched on just before the text, so the text ignores the current blue while both shapes stay
  // unlit.
  c.set_lighting(true);
  c.text(-0.9, -0.9, "If 'a' < b & c");
  // Returned by value, so the frame outlives the local canvas.
  return c.frame();
}

TEST(SvgPicture, MapsViewUnitsToPixelsWithYUpAndEscapesText) {
  const std::string svg = frame_to_svg(sample_frame());
  EXPECT_NE(svg.find("width=\"800\" height=\"800\""), std::string::npos);
  // One view unit is 400 pixels from the centre (400, 400), with y flipped: (-0.1, -0.1) becomes
  // (360, 440).
  EXPECT_NE(svg.find("<polygon points=\"360.00,440.00 440.00,440.00 440.00,360.00 360.00,360.00\" "
                     "fill=\"#ff0000\""),
            std::string::npos);
  EXPECT_NE(svg.find("d=\"M200.00 200.00 L600.00 200.00\" fill=\"none\" stroke=\"#0000ff\" "
                     "stroke-width=\"4.00\""),
            std::string::npos);
  // The position (-0.9, -0.9) becomes (40, 760), and the fill is the lit text colour. Unescaped,
  // the < and & would break the XML.
  EXPECT_NE(
      svg.find("<text x=\"40.00\" y=\"760.00\" fill=\"#0a0a0a\">If &apos;a&apos; &lt; b &amp; c</text>"),
      std::string::npos);
  EXPECT_NE(svg.find("font-family=\"Helvetica"), std::string::npos);
  EXPECT_NE(svg.find("font-size=\"18\""), std::string::npos);
}

struct Rgb {
  int r, g, b;
};

TEST(PngPicture, RasterisesPolygonsLinesAndTextAndRefusesAnUnwritablePath) {
  const auto path = std::filesystem::temp_directory_path() / "agvsim_render_png_test.png";
  ASSERT_TRUE(write_png(sample_frame(), path.string()));
  int w = 0, h = 0, n = 0;
  // Asking for 3 channels fixes the layout at 3 bytes per pixel whatever the file stores, which
  // the index arithmetic in at relies on.
  unsigned char* px = stbi_load(path.string().c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 800);
  auto at = [&](int x, int y) {
    const unsigned char* p = px + (y * 800 + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  };
  auto is = [](Rgb c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; };
  EXPECT_TRUE(is(at(400, 400), 255, 0, 0));      // inside the square
  // The square ends at column 440, so 450 must still be background.
  EXPECT_TRUE(is(at(450, 400), 255, 255, 255));  // outside it
  EXPECT_TRUE(is(at(300, 200), 0, 0, 255));      // on the 4-pixel line
  // A 4-pixel line centred on row 200 reaches about 2 rows to each side; row 197 lies beyond it
  // and must be pure white.
  EXPECT_TRUE(is(at(300, 197), 255, 255, 255));
  int dark = 0;  // the text glyphs: near-black pixels just above the baseline at (40, 760)
  for (int y = 745; y < 760; ++y) {
    // Counts only pixels of the exact text colour, so blended glyph edges do not add to the total.
    for (int x = 40; x < 200; ++x) dark += is(at(x, y), 10, 10, 10) ? 1 : 0;
  }
  EXPECT_GT(dark, 50);
  // The at lambda reads from this buffer, so it is released only after the last probe.
  stbi_image_free(px);
  std::filesystem::remove(path);

  // The directory does not exist, so the file cannot be opened, and both writers must report that
  // by returning false.
  EXPECT_FALSE(write_png(sample_frame(), "/nonexistent-dir/x.png"));
  EXPECT_FALSE(write_svg(sample_frame(), "/nonexistent-dir/x.svg"));
}

}  // namespace
}  // namespace agv
