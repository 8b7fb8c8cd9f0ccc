/*
 * Records the vehicle drawing on a canvas instead of a window and compares its vertices, colours
 * and line widths with values worked out from metres, heading, zoom and pan. Parts are found by
 * their place in the drawing order, so a change to the order in which draw_agv emits shapes must
 * be matched in Part. Most checks go through drawn(), which uses the footprint draw_agv takes when
 * none is passed.
 */
#include "render/agv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/constants.h"
#include "base/vehicle_profile.h"
#include "tests/support/record_query.h"

namespace agv {
namespace {

using testing::same_colour;

// Starts inverted, so the first vertex sets all four bounds.
struct Extent {
  double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
};
Extent extent(const RecordedShape& s) {
  Extent e;
  for (const Vec2& v : s.vertices) {
    e.xmin = std::min(e.xmin, v.x);
    e.xmax = std::max(e.xmax, v.x);
    e.ymin = std::min(e.ymin, v.y);
    e.ymax = std::max(e.ymax, v.y);
  }
  return e;
}
// Centre of the bounding box, not the mean of the vertices, so a vertex listed twice does not
// shift it.
Vec2 middle(const RecordedShape& s) {
  const Extent e = extent(s);
  return {(e.xmin + e.xmax) / 2, (e.ymin + e.ymax) / 2};
}

// Shapes of draw_agv in drawing order.
enum Part {
  BODY,
  LEFT_WHEEL,
  RIGHT_WHEEL,
  LEFT_STUB,
  LEFT_MOTOR_FILL,
  LEFT_MOTOR_FRAME,
  RIGHT_STUB,
  RIGHT_MOTOR_FILL,
  RIGHT_MOTOR_FRAME,
  // CASTER_FILL to RIGHT_PRONG must stay contiguous: the caster angle test takes this range as the
  // parts that turn.
  CASTER_FILL,
  CASTER_FRAME,
  STEM,
  LEFT_PRONG,
  CROSSBAR,
  RIGHT_PRONG,
  PIVOT_FILL,
  PIVOT_RIM,
  REFERENCE_MARKER,
  PART_COUNT
};

// theta is the heading and phi the caster angle, both in radians. The frame is returned by value,
// so it outlives the local canvas.
RecordedFrame drawn(const ViewTransform& view, Vec2 at, double theta, double phi) {
  RecordingCanvas c;
  draw_agv(c, view, at, theta, phi, COLOR_RED);
  return c.frame();
}

TEST(Agv, HeadingZeroPointsAlongXWithTheLeftWheelAboveAndTheCasterBehindThePivot) {
  const ViewTransform view{0.1, 0.0, 0.0};
  const RecordedFrame f = drawn(view, {0.0, 0.0}, 0.0, 0.0);
  // Fatal on purpose: the indexing below would run past the end of a shorter frame.
  ASSERT_EQ(f.shapes.size(), static_cast<std::size_t>(PART_COUNT));
  const auto& s = f.shapes;
  const Extent body = extent(s[BODY]);
  // Zoom 0.1 turns metres into view units: the rear edge lies 0.2 m behind the axle, and the nose
  // 1 + tan(30 deg) * 0.5 = 1.289 m ahead of it.
  EXPECT_NEAR(body.xmin, -0.02, 1e-12);
  EXPECT_NEAR(body.xmax, 0.1 + std::tan(0.5235988) * 0.05, 1e-12);
  EXPECT_NEAR(body.xmax - body.xmin, 0.149, 0.0005);  // about 60 pixels nose to tail
  EXPECT_NEAR(middle(s[LEFT_WHEEL]).y, 0.06, 1e-12);
  EXPECT_NEAR(middle(s[RIGHT_WHEEL]).y, -0.06, 1e-12);
  EXPECT_NEAR(middle(s[CASTER_FILL]).x, 0.1 - 0.02, 1e-12);  // 0.2 m behind the pivot at 1 m
  EXPECT_NEAR(middle(s[CASTER_FILL]).y, 0.0, 1e-12);
  EXPECT_NEAR(middle(s[PIVOT_FILL]).x, 0.1, 1e-12);
  // Motor boxes 0.22 to 0.38 m beside the centre line and +-0.08 m along the axle.
  const Extent left_motor = extent(s[LEFT_MOTOR_FILL]);
  EXPECT_NEAR(left_motor.ymin, 0.022, 1e-12);
  EXPECT_NEAR(left_motor.ymax, 0.038, 1e-12);
  EXPECT_NEAR(left_motor.xmin, -0.008, 1e-12);
  const Extent right_motor = extent(s[RIGHT_MOTOR_FILL]);
  EXPECT_NEAR(right_motor.ymin, -0.038, 1e-12);
  EXPECT_NEAR(right_motor.ymax, -0.022, 1e-12);

  for (Part p : {BODY, LEFT_WHEEL, RIGHT_WHEEL}) EXPECT_TRUE(same_colour(s[p].color, COLOR_RED)) << p;
  for (Part p : {LEFT_MOTOR_FILL, RIGHT_MOTOR_FILL, CASTER_FILL, PIVOT_FILL, REFERENCE_MARKER}) {
    EXPECT_TRUE(same_colour(s[p].color, COLOR_WHITE)) << p;
  }
  for (Part p : {LEFT_STUB, LEFT_MOTOR_FRAME, RIGHT_STUB, CASTER_FRAME, STEM, CROSSBAR, PIVOT_RIM}) {
    EXPECT_TRUE(same_colour(s[p].color, COLOR_BLACK)) << p;
  }
}

// The default vehicle profile's footprint is what the window draws as the body, vertex for vertex.
TEST(Agv, TheDrawnBodyIsTheDefaultFootprint) {
  const Footprint fp = default_footprint();
  for (const double theta : {0.0, 0.7, -2.5}) {
    const ViewTransform view{0.1, 0.05, -0.02};
    const Vec2 at{1.0, 2.0};
    const RecordedFrame f = drawn(view, at, theta, 0.3);
    const auto& body = f.shapes[BODY].vertices;
    // The default body has one vertex per footprint point, unlike the line loop of other
    // footprints, which repeats points.
    ASSERT_EQ(body.size(), static_cast<std::size_t>(fp.count));
    for (int i = 0; i < fp.count; ++i) {
      const Vec2 p = fp.points[static_cast<std::size_t>(i)];
      // Expected mapping: rotate by the heading, move to the position, then apply zoom and pan.
      const double x = at.x + p.x * std::cos(theta) - p.y * std::sin(theta);
      const double y = at.y + p.x * std::sin(theta) + p.y * std::cos(theta);
      EXPECT_NEAR(body[static_cast<std::size_t>(i)].x, x * view.zoom + view.pan_x, 1e-12)
          << theta << " " << i;
      EXPECT_NEAR(body[static_cast<std::size_t>(i)].y, y * view.zoom + view.pan_y, 1e-12)
          << theta << " " << i;
    }
  }
}

// Another footprint is drawn as its outline in the body's place; the default's drawing is today's.
TEST(Agv, AnotherFootprintIsDrawnAsItsOutline) {
  const ViewTransform view{0.1, 0.05, -0.02};
  const Vec2 at{1.0, 2.0};
  const double theta = 0.7;
  {
    RecordingCanvas c;
    draw_agv(c, view, at, theta, 0.3, COLOR_RED, default_footprint());
    const RecordedFrame today = drawn(view, at, theta, 0.3);
    ASSERT_EQ(c.frame().shapes.size(), today.shapes.size());
    for (std::size_t i = 0; i < today.shapes.size(); ++i) {
      EXPECT_EQ(c.frame().shapes[i].primitive, today.shapes[i].primitive) << i;
      const auto& a = c.frame().shapes[i].vertices;
      const auto& b = today.shapes[i].vertices;
      ASSERT_EQ(a.size(), b.size()) << i;
      // Compared exactly, without a tolerance: passing the default footprint must give the very
      // same coordinates as leaving it out.
      for (std::size_t j = 0; j < a.size(); ++j) EXPECT_TRUE(a[j].x == b[j].x && a[j].y == b[j].y) << i;
    }
  }
  Footprint fp;  // a 1.6 x 1.1 m body, an L cut out of it at the rear left
  fp.count = 6;
  fp.points[0] = {-0.3, -0.55};
  fp.points[1] = {1.3, -0.55};
  fp.points[2] = {1.3, 0.55};
  fp.points[3] = {0.2, 0.55};
  fp.points[4] = {0.2, 0.2};
  fp.points[5] = {-0.3, 0.2};
  RecordingCanvas c;
  draw_agv(c, view, at, theta, 0.3, COLOR_RED, fp);
  const auto& s = c.frame().shapes;
  ASSERT_EQ(s.size(), static_cast<std::size_t>(PART_COUNT));
  EXPECT_EQ(s[BODY].primitive, Primitive::LineLoop);
  EXPECT_TRUE(same_colour(s[BODY].color, COLOR_RED));
  EXPECT_DOUBLE_EQ(s[BODY].line_width, 2.0);
  // A line loop as every outline is drawn: vertex 0, then each edge's two ends.
  ASSERT_EQ(s[BODY].vertices.size(), 11u);
  // Six points give 1 + 2 * 5 = 11 vertices, the closing edge being left to the loop. Point i is
  // therefore at index 2 * i, and the odd entries repeat the point before.
  for (int i = 0; i < fp.count; ++i) {
    const Vec2 p = fp.points[static_cast<std::size_t>(i)];
    // For point 1, (1.3, -0.55), at heading 0.7: x = 1 + 0.994 + 0.354 = 2.349 m, which the view
    // maps to 0.2349 + 0.05 = 0.2849.
    const double x = at.x + p.x * std::cos(theta) - p.y * std::sin(theta);
    const double y = at.y + p.x * std::sin(theta) + p.y * std::cos(theta);
    const Vec2 v = s[BODY].vertices[static_cast<std::size_t>(2 * i)];
    EXPECT_NEAR(v.x, x * view.zoom + view.pan_x, 1e-12) << i;
    EXPECT_NEAR(v.y, y * view.zoom + view.pan_y, 1e-12) << i;
  }
}

TEST(Agv, AxleLinesScaleWithTheZoomAndForkLinesStayThreePointTwoPixels) {
  struct Case {
    double zoom;
    double stub_pixels;
  };
  // The expected axle width is 16 pixels times the zoom, so 0.1 gives 1.6; only at zoom 0.2 does
  // it equal the fork's 3.2.
  for (const Case& k : {Case{0.1, 1.6}, Case{0.2, 3.2}, Case{0.05, 0.8}}) {
    const RecordedFrame f = drawn({k.zoom, 0.0, 0.0}, {1.0, 2.0}, 0.7, 0.0);
    EXPECT_NEAR(f.shapes[LEFT_STUB].line_width, k.stub_pixels, 1e-12) << k.zoom;
    EXPECT_NEAR(f.shapes[STEM].line_width, k.stub_pixels, 1e-12) << k.zoom;
    for (Part p : {LEFT_PRONG, CROSSBAR, RIGHT_PRONG}) {
      EXPECT_NEAR(f.shapes[p].line_width, 3.2, 1e-12) << k.zoom;
    }
  }
}

TEST(Agv, CasterAngleTurnsOnlyTheCasterAndForkAboutThePivot) {
  const ViewTransform view{0.1, 0.05, -0.02};
  const RecordedFrame straight = drawn(view, {-3.0, 2.0}, 1.1, 0.0);
  // Only the caster angle differs between the two frames, so the parts that do not turn can be
  // required to match exactly below.
  const RecordedFrame turned = drawn(view, {-3.0, 2.0}, 1.1, 0.6);
  const Vec2 pivot = middle(straight.shapes[PIVOT_FILL]);
  for (int p = 0; p < PART_COUNT; ++p) {
    const bool turns = p >= CASTER_FILL && p <= RIGHT_PRONG;
    const auto& a = straight.shapes[p].vertices;
    const auto& b = turned.shapes[p].vertices;
    ASSERT_EQ(a.size(), b.size());
    double moved = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Keeps the largest shift of a part, since a vertex near the pivot may hardly move while
      // others do.
      moved = std::max(moved, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y));
      // Turning about the pivot keeps every distance to it.
      EXPECT_NEAR(std::hypot(a[i].x - pivot.x, a[i].y - pivot.y),
                  std::hypot(b[i].x - pivot.x, b[i].y - pivot.y), turns ? 1e-12 : 1.0);
    }
    // The caster's centre is 0.02 view units from the pivot, so 0.6 rad shifts it by 2 * 0.02 *
    // sin(0.3) = 0.012, well over the threshold.
    if (turns) {
      EXPECT_GT(moved, 1e-3) << p;
    } else {
      EXPECT_EQ(moved, 0.0) << p;
    }
  }
}

TEST(Agv, ReferencePointIsTheMappedPositionUnderPanAndZoom) {
  const ViewTransform view{0.3, -0.2, 0.1};
  const RecordedFrame f = drawn(view, {1.0, -1.0}, 2.0, 0.0);
  // The vehicle turns about its reference point, so the heading of 2.0 does not enter the expected
  // centre, (0.1, -0.2).
  const Vec2 r = middle(f.shapes[REFERENCE_MARKER]);
  EXPECT_NEAR(r.x, 1.0 * 0.3 - 0.2, 1e-12);
  EXPECT_NEAR(r.y, -1.0 * 0.3 + 0.1, 1e-12);
  EXPECT_NEAR(testing::max_distance(f.shapes[REFERENCE_MARKER], r), 0.04 * 0.3, 1e-12);
}

}  // namespace
}  // namespace agv
