/*
 * Checks the outlines and fill pieces that build_shape_library writes for the six shapes and the
 * frame. Each test builds a fresh Library and compares it with vertices and areas worked out by
 * hand. Fill pieces are tested through piece_area, which follows a piece round the outline: the
 * sum of the areas shows that the pieces cover the shape, and for the polygons the sign shows
 * their direction. The ellipse is tested against its equation instead.
 */
#include "geometry/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace agv {
namespace {

// Runs the first build step alone, without the limit contours, and captures the console so that
// the printed text can be compared.
struct Library {
  std::unique_ptr<ShapeLibrary> lib = std::make_unique<ShapeLibrary>();
  std::unique_ptr<WorldContours> world = std::make_unique<WorldContours>();
  CaptureConsole console;
  Library() { build_shape_library(*lib, *world, console); }
};

// Signed area of the polygon through outline entries first..first+edges (indices wrap at n).
template <typename Table>
double piece_area(const Table& outline, int n, FillPiece piece) {
  // Shoelace sum: positive for a counter-clockwise piece, negative for a clockwise one.
  double twice = 0.0;
  for (int j = 0; j < piece.edges + 1; ++j) {
    const Vec2 a = outline.points[static_cast<std::size_t>((piece.first + j) % n)];
    // The inner modulus closes the piece back to its first vertex, the outer one wraps at the end
    // of the outline. For {6, 5} with n = 8 the vertices are 6, 7, 0, 1, 2, 3 and then 6 again. If
    // edges equals n, the first vertex comes twice and the extra edge of length 0 adds nothing.
    const Vec2 b = outline.points[static_cast<std::size_t>((piece.first + (j + 1) % (piece.edges + 1)) % n)];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

TEST(ShapeLibrary, PrintsTheHeadingWithoutTrailingNewline) {
  Library l;
  EXPECT_EQ(l.console.text(), "\n用意した障害物形状6種");
}

struct PolygonCase {
  int shape;
  std::vector<Vec2> vertices;
  std::vector<FillPiece> pieces;
  double area;  // of the solid shape
};

TEST(ShapeLibrary, PolygonOutlinesAndFillPieces) {
  // Areas are a bounding box less what is cut out, or a sum of boxes. The notch takes 0.8 * 0.8 =
  // 0.64 from 3 * 2, and the U loses 2 * 1.5 = 3. The staircase lacks 3 + 2 + 1 = 6 cells of 0.75
  // by 0.5.
  const std::vector<PolygonCase> cases = {
      {SHAPE_RECTANGLE, {{-0.5, -1}, {0.5, -1}, {0.5, 1}, {-0.5, 1}}, {{0, 4}}, 2.0},
      {SHAPE_NOTCHED_RECTANGLE,
       {{-1.5, -1.2}, {1.5, -1.2}, {1.5, 0.8}, {-0.7, 0.8}, {-0.7, 0}, {-1.5, 0}},
       {{4, 6}},
       6.0 - 0.64},
      {SHAPE_INVERTED_T,
       {{-1.5, -1}, {1.5, -1}, {1.5, 0}, {0.25, 0}, {0.25, 1}, {-0.25, 1}, {-0.25, 0}, {-1.5, 0}},
       {{3, 3}, {6, 5}},
       3.0 + 0.5},
      {SHAPE_U,
       {{-1.5, -1}, {1.5, -1}, {1.5, 1}, {1, 1}, {1, -0.5}, {-1, -0.5}, {-1, 1}, {-1.5, 1}},
       {{1, 4}, {5, 4}},
       6.0 - 3.0},
      {SHAPE_STAIRCASE,
       {{-1.5, -0.5},
        {1.5, -0.5},
        {1.5, 1.5},
        {0.75, 1.5},
        {0.75, 1},
        {0, 1},
        {0, 0.5},
        {-0.75, 0.5},
        {-0.75, 0},
        {-1.5, 0}},
       {{1, 9}},
       6.0 - 0.75 * 0.5 * 6},
  };
  Library l;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const ShapeEntry& s = l.lib->shapes[static_cast<std::size_t>(c.shape)];
    const int n = static_cast<int>(c.vertices.size());
    ASSERT_EQ(s.outline.count, n);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(s.outline.points[static_cast<std::size_t>(i)].x, c.vertices[static_cast<std::size_t>(i)].x,
                  1e-15);
      EXPECT_NEAR(s.outline.points[static_cast<std::size_t>(i)].y, c.vertices[static_cast<std::size_t>(i)].y,
                  1e-15);
    }
    // Entry n repeats vertex 0 exactly, so the outline can be drawn closed without a wrap.
    EXPECT_EQ(s.outline.points[static_cast<std::size_t>(n)].x, s.outline.points[0].x);
    EXPECT_EQ(s.outline.points[static_cast<std::size_t>(n)].y, s.outline.points[0].y);
    ASSERT_EQ(s.fill_pieces.count, static_cast<int>(c.pieces.size()));
    double covered = 0.0;
    for (int j = 0; j < s.fill_pieces.count; ++j) {
      const FillPiece p = s.fill_pieces.items[static_cast<std::size_t>(j)];
      EXPECT_EQ(p.first, c.pieces[static_cast<std::size_t>(j)].first);
      EXPECT_EQ(p.edges, c.pieces[static_cast<std::size_t>(j)].edges);
      // The cut between two pieces is walked once in each direction and cancels in the sum. The U
      // is cut between vertices 1 and 5: {1, 4} covers 1 to 5, and {5, 4} covers 5, 6, 7, 0, 1.
      const double a = piece_area(s.outline, n, p);
      EXPECT_GT(a, 0.0) << "piece " << j << " is not counter-clockwise";
      covered += a;
    }
    // The pieces tile the shape: together they cover exactly its area.
    EXPECT_NEAR(covered, c.area, 1e-12);
    EXPECT_EQ(s.reference_point.x, 0.0);
    EXPECT_EQ(s.reference_point.y, 0.0);
  }
}

TEST(ShapeLibrary, InvertedTStemPieceContinuesPastTheLastVertex) {
  Library l;
  const ShapeEntry& s = l.lib->shapes[SHAPE_INVERTED_T];
  const FillPiece base = s.fill_pieces.items[1];
  // This piece is the base of the T. It ends at 6 + 5 = 11, beyond the closing entry 8, so whoever
  // walks it must take indices modulo the count, which leads to vertex 3.
  EXPECT_EQ(base.first + base.edges, 11);
  EXPECT_EQ(11 % s.outline.count, 3);
}

TEST(ShapeLibrary, EllipseOutline) {
  Library l;
  const ContourTable& o = l.lib->shapes[SHAPE_ELLIPSE].outline;
  ASSERT_EQ(o.count, 600);
  struct Mark {
    int index;
    double x, y;
  };
  // Quarter marks, starting at the bottom: 150 of 600 steps reach the right end of the short half
  // axis, 0.5.
  for (const Mark m : {Mark{0, 0.0, -1.0}, Mark{150, 0.5, 0.0}, Mark{300, 0.0, 1.0}, Mark{450, -0.5, 0.0},
                       Mark{600, 0.0, -1.0}}) {
    SCOPED_TRACE(m.index);
    EXPECT_NEAR(o.points[static_cast<std::size_t>(m.index)].x, m.x, 1e-8);
    EXPECT_NEAR(o.points[static_cast<std::size_t>(m.index)].y, m.y, 1e-8);
  }
  EXPECT_NEAR(o.angles[0], 0.0, 1e-12);
  EXPECT_NEAR(o.angles[150], HALF_PI, 1e-9);  // TWO_PI / 4 differs from HALF_PI as stored
  // The closing entry keeps its own angle just below TWO_PI and is not a copy of angle 0, so the
  // angles rise through index 600 as well.
  EXPECT_LT(o.angles[600], TWO_PI);
  EXPECT_NEAR(o.angles[600], 6.283185291, 1e-9);
  for (int i = 0; i <= 600; ++i) {
    const auto j = static_cast<std::size_t>(i);
    const Vec2 p = o.points[j];
    // On the ellipse x²/0.25 + y² = 1, with the angle along its tangent (normal to the gradient).
    EXPECT_NEAR(p.x * p.x / 0.25 + p.y * p.y, 1.0, 1e-12) << i;
    // Half the gradient of the ellipse equation; the dropped factor 2 does not change its
    // direction.
    const double gx = p.x / 0.25, gy = p.y;
    EXPECT_NEAR(std::cos(o.angles[j]) * gx + std::sin(o.angles[j]) * gy, 0.0, 1e-9) << i;
    // Counter-clockwise: the outward normal lies to the right of the direction of travel.
    EXPECT_LT(std::cos(o.angles[j]) * gy - std::sin(o.angles[j]) * gx, 0.0) << i;
    if (i > 0) {
      EXPECT_GT(o.angles[j], o.angles[j - 1]) << i;
    }
  }
  ASSERT_EQ(l.lib->shapes[SHAPE_ELLIPSE].fill_pieces.count, 1);
  EXPECT_EQ(l.lib->shapes[SHAPE_ELLIPSE].fill_pieces.items[0].first, 0);
  EXPECT_EQ(l.lib->shapes[SHAPE_ELLIPSE].fill_pieces.items[0].edges, 600);
}

TEST(ShapeLibrary, FrameOutlineIsFourWallTrapezoids) {
  Library l;
  const WorldSlot& f = l.world->slots[FRAME_SLOT];
  ASSERT_EQ(f.outline.count, 10);
  // The points alternate in pairs between the outer square at 8.5 and the inner one at 8. The
  // first two are repeated at the end, so the last wall, entries 6 to 9, needs no wrap.
  const Vec2 expected[] = {{-8.5, -8.5}, {-8, -8}, {8, -8},     {8.5, -8.5},  {8.5, 8.5},
                           {8, 8},       {-8, 8},  {-8.5, 8.5}, {-8.5, -8.5}, {-8, -8}};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(f.outline.points[static_cast<std::size_t>(i)].x, expected[i].x) << i;
    EXPECT_EQ(f.outline.points[static_cast<std::size_t>(i)].y, expected[i].y) << i;
  }
  ASSERT_EQ(f.fill_pieces.count, 4);
  double covered = 0.0;
  for (int j = 0; j < 4; ++j) {
    const FillPiece p = f.fill_pieces.items[static_cast<std::size_t>(j)];
    EXPECT_EQ(p.first, 2 * j);
    EXPECT_EQ(p.edges, 3);
    EXPECT_LE(p.first + p.edges, 9);  // no piece needs to wrap
    // The walls alternate in direction, the bottom one clockwise and the right one
    // counter-clockwise, hence the absolute value. Each is a trapezoid with sides 16 and 17 and
    // height 0.5, so 8.25.
    const double a = std::fabs(piece_area(f.outline, 10, p));
    EXPECT_NEAR(a, 33.0 / 4, 1e-12);
    covered += a;
  }
  EXPECT_NEAR(covered, 17.0 * 17.0 - 16.0 * 16.0, 1e-12);
  // Only the outline: the frame's contour is the limit builder's.
  EXPECT_EQ(f.contour.count, 0);
}

}  // namespace
}  // namespace agv
