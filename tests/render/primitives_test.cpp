/*
 * Draws each primitive on a recording canvas and checks what was recorded: vertex positions, shape
 * counts, line widths and lighting switches. Two recorders serve this. LightingLog only counts
 * calls, so one table can hold every primitive to the same lighting and matrix rules, while
 * RecordingCanvas keeps the shapes for exact geometry checks. Each case starts on a fresh canvas,
 * because line width carries over from one primitive to the next, and some tests rely on that
 * carry-over within a canvas. WorldSlot values are filled by hand with just the outline, fill
 * pieces or contour that a test needs.
 */
#include "render/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/constants.h"
#include "tests/support/record_query.h"

namespace agv {
namespace {

using testing::max_distance;
using testing::min_distance;
using testing::near;

// The canvas calls of one primitive, in order, reduced to the lighting switches.
class LightingLog final : public Canvas {
 public:
  std::vector<int> switches;  // 0 off, 1 on
  int pushes = 0, pops = 0, shapes = 0;
  // Sticky: once a shape has begun with lighting on it stays true, so a later unlit shape cannot
  // hide an earlier lit one.
  bool lit_inside = false;
  // Starts on, so a primitive that begins a shape without first switching lighting off sets
  // lit_inside.
  bool lighting = true;
  void clear() override {}
  void present() override {}
  void set_color(Color) override {}
  void set_line_width(double) override {}
  void set_lighting(bool on) override {
    switches.push_back(on ? 1 : 0);
    lighting = on;
  }
  void push_matrix() override { ++pushes; }
  void pop_matrix() override { ++pops; }
  void translate(double, double) override {}
  void rotate(double) override {}
  void begin(Primitive) override {
    ++shapes;
    lit_inside = lit_inside || lighting;
  }
  void vertex(double, double) override {}
  void end() override {}
  void text(double, double, std::string_view) override {}
};

TEST(Primitives, EveryOneDrawsUnlitAndLeavesLightingOnWithTheMatrixRestored) {
  const std::vector<Vec2> square{{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}};
  WorldSlot slot;
  slot.outline.count = 4;
  // Index 4 wraps to point 0, which gives the closed form: count is 4 but five entries are filled.
  for (int i = 0; i <= 4; ++i) slot.outline.points[i] = square[i % 4];
  slot.fill_pieces.count = 1;
  // A piece is a start index and a number of edges, so 3 edges from point 0 cover points 0 to 3,
  // the whole square.
  slot.fill_pieces.items[0] = {0, 3};
  slot.contour.count = 4;
  for (int i = 0; i < 4; ++i) slot.contour.points[i] = square[i];

  struct Case {
    const char* name;
    // The lambdas that capture do so by reference, so square and slot have to outlive the table.
    std::function<void(Canvas&)> draw;
    // Expected number of begin calls, not of vertices.
    int shapes;
  };
  const std::vector<Case> cases{
      {"fill_polygon", [&](Canvas& c) { fill_polygon(c, square, COLOR_RED); }, 1},
      {"draw_outline", [&](Canvas& c) { draw_outline(c, square, 0.005, COLOR_RED); }, 1},
      {"draw_segment",
       [](Canvas& c) {
         draw_segment(c, {0, 0}, {1, 1}, 0.005, COLOR_RED);
       },
       1},
      {"fill_disk",
       [](Canvas& c) {
         fill_disk(c, {0.2, 0.1}, 0.05, COLOR_RED);
       },
       1},
      {"draw_circle",
       [](Canvas& c) {
         draw_circle(c, {0.2, 0.1}, 0.05, COLOR_RED);
       },
       1},
      {"fill_capsule",
       [](Canvas& c) {
         fill_capsule(c, {0, 0}, 0.1, 0.05, 1.0, COLOR_RED);
       },
       1},
      {"draw_capsule",
       [](Canvas& c) {
         draw_capsule(c, {0, 0}, 0.1, 0.05, 1.0, COLOR_RED);
       },
       1},
      {"fill_rectangle",
       [](Canvas& c) {
         fill_rectangle(c, {0, 0}, 0.1, 0.05, 1.0, COLOR_RED);
       },
       1},
      {"draw_rectangle",
       [](Canvas& c) {
         draw_rectangle(c, {0, 0}, 0.1, 0.05, 1.0, COLOR_RED);
       },
       1},
      {"fill_pointed_body",
       [](Canvas& c) {
         fill_pointed_body(c, {0, 0}, 0.12, 0.1, 0.02, 0.5235988, 1.0, COLOR_RED);
       },
       1},
      {"fill_arrow",
       [](Canvas& c) {
         // The length 0.1 exceeds the head length 0.04 that goes with size 0.4, so there is a
         // shaft as well as the two head triangles: 3 shapes.
         fill_arrow(c, 0.4, {0, 0}, 0.1, 1.0, COLOR_RED);
       },
       3},
      {"draw_grid",
       [](Canvas& c) {
         // 2 cells to each side of the origin need 2 * 2 + 1 = 5 lines each way, 10 in all.
         draw_grid(c, {0, 0}, 0.0, 2, 0.1, 0.1);
       },
       10},
      {"fill_obstacle",
       [&](Canvas& c) {
         fill_obstacle(c, slot, {0, 0}, 1.0, COLOR_RED);
       },
       1},
      {"draw_contour",
       [&](Canvas& c) {
         draw_contour(c, slot, {0, 0}, 1.0, COLOR_BLUE);
       },
       1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LightingLog log;
    k.draw(log);
    // Has to stop the test on failure, since front() and back() on an empty vector are undefined.
    ASSERT_GE(log.switches.size(), 2u);
    EXPECT_EQ(log.switches.front(), 0);
    EXPECT_EQ(log.switches.back(), 1);
    EXPECT_FALSE(log.lit_inside);
    // Compares the counts only, so a primitive that never touches the matrix stack passes with 0
    // and 0.
    EXPECT_EQ(log.pushes, log.pops);
    EXPECT_EQ(log.shapes, k.shapes);
  }
}

TEST(Primitives, LineWidthsAreViewUnitsTimes400AndOutlinesLeaveTwoPixels) {
  struct Case {
    double width;
    double pixels;
  };
  for (const Case& k : {Case{0.005, 2.0}, Case{0.007, 2.8}, Case{0.004, 1.6}, Case{0.008, 3.2}}) {
    RecordingCanvas c;
    // The width is in view units: 0.005 * 400 = 2 pixels.
    draw_segment(c, {0, 0}, {0.5, 0}, k.width, COLOR_RED);
    draw_circle(c, {0, 0}, 0.1, COLOR_RED);  // uses the width in force
    EXPECT_NEAR(c.frame().shapes[0].line_width, k.pixels, 1e-12) << k.width;
    // The circle sets no width of its own, so it shows that draw_segment put the default back
    // after using k.width.
    EXPECT_EQ(c.frame().shapes[1].line_width, DEFAULT_LINE_WIDTH);
  }
  RecordingCanvas c;
  draw_grid(c, {0, 0}, 0.0, 1, 0.1, 0.1);
  draw_rectangle(c, {0, 0}, 0.1, 0.1, 0, COLOR_RED);
  // The rectangle comes last and inherits its width, which makes it a probe for the state the grid
  // leaves behind.
  EXPECT_EQ(c.frame().shapes.back().line_width, 1.0);  // the grid leaves 1 pixel
}

TEST(Primitives, GridOf40HasEightyOneLinesEachWayWithTheOriginLinesTwoPixels) {
  RecordingCanvas c;
  const double zoom = 0.1;
  draw_grid(c, {0.2, -0.1}, 0.0, 40, zoom, zoom);
  const auto& shapes = c.frame().shapes;
  ASSERT_EQ(shapes.size(), 162u);
  int vertical = 0, horizontal = 0, wide = 0;
  for (const RecordedShape& s : shapes) {
    ASSERT_EQ(s.primitive, Primitive::Lines);
    ASSERT_EQ(s.vertices.size(), 2u);
    EXPECT_TRUE(testing::same_colour(s.color, COLOR_BLACK));
    // A line counts as vertical when both x values are exactly equal; everything else counts as
    // horizontal.
    const bool v = s.vertices[0].x == s.vertices[1].x;
    vertical += v;
    horizontal += !v;
    if (s.line_width == 2.0) {
      ++wide;
      // A wide line must lie on the origin passed in: x = 0.2 if vertical, y = -0.1 if horizontal.
      EXPECT_NEAR(v ? s.vertices[0].x : s.vertices[0].y, v ? 0.2 : -0.1, 1e-15);
    } else {
      EXPECT_EQ(s.line_width, 1.0);
    }
  }
  EXPECT_EQ(vertical, 81);
  EXPECT_EQ(horizontal, 81);
  EXPECT_EQ(wide, 2);
  // 40 cells to each side of the origin.
  EXPECT_NEAR(shapes[0].vertices[0].x, 0.2 - 4.0, 1e-12);
  // The first line recorded is the leftmost vertical one, x = -3.8, and its second vertex is the
  // top end, y = 3.9.
  EXPECT_NEAR(shapes[0].vertices[1].y, -0.1 + 4.0, 1e-12);
}

TEST(Primitives, OutlinesEmitPointZeroThenThePairsAndCloseBack) {
  RecordingCanvas c;
  const std::vector<Vec2> tri{{0, 0}, {0.5, 0}, {0, 0.5}};
  draw_outline(c, tri, 0.005, COLOR_BLUE);
  const auto& v = c.frame().shapes[0].vertices;
  // n points give 1 + 2 * (n - 1) vertices, here 1 + 2 * 2 = 5. Inner points appear twice, so
  // index 3 is point 1 and index 4 is point 2; the line loop adds the closing edge.
  ASSERT_EQ(v.size(), 5u);  // 0, (0, 1), (1, 2)
  EXPECT_EQ(c.frame().shapes[0].primitive, Primitive::LineLoop);
  EXPECT_EQ(v[0].x, 0.0);
  EXPECT_EQ(v[3].x, 0.5);
  EXPECT_EQ(v[4].y, 0.5);
}

TEST(Primitives, CirclesAreOneHundredTwentyGonsOfTheRadius) {
  RecordingCanvas c;
  const Vec2 centre{0.3, -0.2};
  fill_disk(c, centre, 0.05, COLOR_RED);
  draw_circle(c, centre, 0.05, COLOR_BLUE);
  const RecordedShape& disk = c.frame().shapes[0];
  const RecordedShape& ring = c.frame().shapes[1];
  EXPECT_EQ(disk.vertices.size(), 120u);
  // The ring uses the outline's pair pattern, so its 120 points become 239 vertices, while the
  // disk lists each point once.
  EXPECT_EQ(ring.vertices.size(), 1u + 2u * 119u);
  for (const RecordedShape* s : {&disk, &ring}) {
    // Checking the largest and the smallest distance together pins every vertex to the radius.
    EXPECT_NEAR(max_distance(*s, centre), 0.05, 1e-12);
    EXPECT_NEAR(min_distance(*s, centre), 0.05, 1e-12);
  }
  EXPECT_NEAR(disk.vertices[0].x, 0.35, 1e-15);   // starts at (r, 0)
  // One step is 360 / 120 = 3 degrees, so vertex 30 sits straight above the centre at -0.2 + 0.05.
  EXPECT_NEAR(disk.vertices[30].y, -0.15, 1e-9);  // a quarter turn after 30 steps
}

TEST(Primitives, CapsuleIsLPlusWLongAndADiskWhenLIsZero) {
  struct Case {
    double L;
  };
  for (const Case& k : {Case{0.0}, Case{0.2}}) {
    RecordingCanvas c;
    const double W = 0.1;
    fill_capsule(c, {0, 0}, k.L, W, 0.0, COLOR_RED);
    const RecordedShape& s = c.frame().shapes[0];
    // The count is the same for both lengths: L = 0 still emits the full vertex list, with the two
    // ends falling on one circle.
    ASSERT_EQ(s.vertices.size(), 242u);
    double xmin = 1, xmax = -1, ymax = -1;
    for (const Vec2& v : s.vertices) {
      xmin = std::min(xmin, v.x);
      xmax = std::max(xmax, v.x);
      ymax = std::max(ymax, v.y);
    }
    // L is the straight part only, and the round ends add W / 2 each: 0.2 + 0.1 = 0.3 overall, or
    // just 0.1 when L is 0.
    EXPECT_NEAR(xmax - xmin, k.L + W, 1e-9);
    EXPECT_NEAR(ymax, W / 2, 1e-12);
    if (k.L == 0.0) {
      // Every vertex on the circle of diameter W around the centre.
      EXPECT_NEAR(max_distance(s, {0, 0}), W / 2, 1e-12);
      EXPECT_NEAR(min_distance(s, {0, 0}), W / 2, 1e-12);
    }
  }
}

TEST(Primitives, ArrowEndsAtTheTipAndBelowTheHeadLengthIsHeadOnly) {
  struct Case {
    const char* name;
    double L;
    int polygons;
    double tail;  // x of the rearmost vertex, tip at 0 along +x
  };
  const double s = 0.4;  // head length 0.04, shaft width 0.008
  const std::vector<Case> cases{
      {"long", 0.1, 3, -0.1},
      {"exactly the head", 0.04, 2, -0.06},  // the barbs reach 1.5 head lengths back
      {"shorter than the head", 0.01, 2, -0.06},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecordingCanvas c;
    fill_arrow(c, s, {0.5, 0.5}, k.L, 0.0, COLOR_RED);
    const auto& shapes = c.frame().shapes;
    ASSERT_EQ(static_cast<int>(shapes.size()), k.polygons);
    // Starts at the tip, so only vertices behind it can move the value.
    double tail = 0;
    for (const RecordedShape& p : shapes) {
      // Subtracts the tip's x, 0.5, to make the result relative to the tip. With L = 0.01 the
      // barbs still reach 1.5 * 0.04 = 0.06 back, further than L itself.
      for (const Vec2& v : p.vertices) tail = std::min(tail, v.x - 0.5);
    }
    EXPECT_NEAR(tail, k.tail, 1e-12);
    // The head triangles start at the tip.
    EXPECT_EQ(shapes[shapes.size() - 1].vertices[0].x, 0.5);
  }
  // Rotated by theta: a quarter turn points the arrow up, the shaft below the tip.
  RecordingCanvas c;
  fill_arrow(c, s, {0, 0}, 0.1, HALF_PI, COLOR_RED);
  EXPECT_NEAR(c.frame().shapes[0].vertices[1].y, -0.1, 1e-9);
  // The shaft is drawn first. Its vertex 1 is a rear corner, L below the tip and half the shaft
  // width, 0.008 / 2, to the side.
  EXPECT_NEAR(c.frame().shapes[0].vertices[1].x, 0.004, 1e-9);
}

TEST(Primitives, RectangleAndPointedBodyLieWhereTheirLocalFrameSays) {
  RecordingCanvas c;
  fill_rectangle(c, {0.1, 0.1}, 0.2, 0.1, HALF_PI, COLOR_RED);  // w along +y, h to the left (-x)
  const auto& r = c.frame().shapes[0].vertices;
  // The given point is a corner, not the centre. Vertex 1 is w = 0.2 along the turned axis, at
  // (0.1, 0.3), and vertex 3 is h = 0.1 to its left, at (0, 0.1).
  EXPECT_NEAR(r[1].x, 0.1, 1e-9);
  EXPECT_NEAR(r[1].y, 0.3, 1e-9);
  EXPECT_NEAR(r[3].x, 0.0, 1e-9);
  EXPECT_NEAR(r[3].y, 0.1, 1e-9);
  fill_pointed_body(c, {0, 0}, 1.2, 1.0, 0.2, 0.5235988, 0.0, COLOR_RED);
  const auto& b = c.frame().shapes[1].vertices;
  ASSERT_EQ(b.size(), 5u);
  // The body starts 0.2 behind the origin and is 1.2 long, so its front corners are at x = 1.0.
  // The nose is vertex 2, between those corners.
  EXPECT_DOUBLE_EQ(b[0].x, -0.2);
  EXPECT_NEAR(b[2].x, 1.0 + std::tan(0.5235988) * 0.5, 1e-12);  // nose 0.2887 beyond the corners
  EXPECT_EQ(b[2].y, 0.0);
}

TEST(Primitives, FillPiecesPastTheCountContinueFromPointZero) {
  // A closed outline of 6 points on a hexagon; a piece from 4 over 4 edges uses 4, 5, 0, 1, 2.
  WorldSlot slot;
  slot.outline.count = 6;
  for (int i = 0; i < 6; ++i) {
    const double a = i * (TWO_PI / 6);
    slot.outline.points[i] = {std::cos(a), std::sin(a)};
  }
  slot.outline.points[6] = slot.outline.points[0];  // closed form
  slot.fill_pieces.count = 2;
  slot.fill_pieces.items[0] = {0, 2};
  slot.fill_pieces.items[1] = {4, 4};
  RecordingCanvas c;
  fill_obstacle(c, slot, {0.5, 0.0}, 0.1, COLOR_RED);
  const auto& shapes = c.frame().shapes;
  ASSERT_EQ(shapes.size(), 2u);
  ASSERT_EQ(shapes[0].vertices.size(), 3u);
  ASSERT_EQ(shapes[1].vertices.size(), 5u);
  // Index 6 repeats point 0, and nothing here sets the entries after it. Wrapping at count gives
  // 4, 5, 0, 1, 2, where plain counting would give 4 to 8.
  const int expected[] = {4, 5, 0, 1, 2};
  for (int j = 0; j < 5; ++j) {
    const Vec2 p = slot.outline.points[expected[j]];
    // Exact equality works because the expected value scales, shifts and converts in this order;
    // another order could differ in the last bit.
    EXPECT_EQ(shapes[1].vertices[j].x, to_view_units(0.1 * p.x + 0.5)) << j;
    EXPECT_EQ(shapes[1].vertices[j].y, to_view_units(0.1 * p.y + 0.0)) << j;
  }
  // No polygon beyond the pieces (the slot-9 extra is not drawn): no pieces, nothing filled.
  slot.fill_pieces.count = 0;
  RecordingCanvas empty;
  fill_obstacle(empty, slot, {0, 0}, 1.0, COLOR_RED);
  EXPECT_TRUE(empty.frame().shapes.empty());
}

TEST(Primitives, ContourIsTheClosedTwoPixelOutlineOfItsCountPoints) {
  WorldSlot slot;
  slot.contour.count = 4;  // doubled form: entries past the count repeat and must not be drawn
  const Vec2 pts[] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int i = 0; i < 9; ++i) slot.contour.points[i] = pts[i % 4];
  RecordingCanvas c;
  draw_contour(c, slot, {0.1, 0.2}, 0.5, COLOR_BLUE);
  const RecordedShape& s = c.frame().shapes[0];
  EXPECT_EQ(s.primitive, Primitive::LineLoop);
  EXPECT_EQ(s.line_width, 2.0);
  // 4 points give 1 + 2 * 3 = 7 vertices; drawing all nine stored entries would give 17.
  EXPECT_EQ(s.vertices.size(), 7u);
  // 0, (0, 1), (1, 2), (2, 3): the loop ends on point 3 and closes by itself.
  EXPECT_NEAR(s.vertices.back().x, 0.5 + 0.1, 1e-15);
  EXPECT_NEAR(s.vertices.back().y, -0.5 + 0.2, 1e-15);
}

}  // namespace
}  // namespace agv
