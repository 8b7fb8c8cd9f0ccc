#include "app/paths/piece_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace agv {
namespace {

ContourTable table(int count, ContourForm form) {
  ContourTable c;
  c.count = count;
  c.form = form;
  return c;
}

// Closed and doubled contours wrap an index modulo the count; the merged circles clamp it to 0..count.
TEST(PieceMeasures, IndicesAreReducedByTheTablesForm) {
  struct Case {
    ContourForm form;
    int i;
    int reduced;
  };
  const std::vector<Case> cases = {
      {CLOSED_FORM, 0, 0},
      {CLOSED_FORM, 99, 99},
      {CLOSED_FORM, 100, 0},
      {CLOSED_FORM, 205, 5},
      {CLOSED_FORM, -1, 99},
      {DOUBLED_FORM, 150, 50},
      {DOUBLED_FORM, 200, 0},
      {DOUBLED_FORM, -101, 99},
      {MERGED_CIRCLES_FORM, 100, 100},
      {MERGED_CIRCLES_FORM, 150, 100},
      {MERGED_CIRCLES_FORM, -3, 0},
      {MERGED_CIRCLES_FORM, 60, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reduced_index(table(100, c.form), c.i), c.reduced) << c.form << " " << c.i;
  }
  EXPECT_EQ(reduced_index(table(0, CLOSED_FORM), 7), 0);  // an empty table reads its entry 0
}

TEST(PieceMeasures, ArcIntervalsWrapOnlyOnContours) {
  const ContourTable doubled = table(100, DOUBLED_FORM);
  EXPECT_EQ(arc_interval_count(doubled, 10, 30, 1), 20);
  EXPECT_EQ(arc_interval_count(doubled, 30, 10, 1), 80);
  EXPECT_EQ(arc_interval_count(doubled, 30, 10, -1), 20);
  EXPECT_EQ(arc_interval_count(doubled, 95, 105, 1), 10);  // 105 is point 5
  EXPECT_EQ(arc_interval_count(doubled, 40, 40, -1), 0);
}

// The arcs between a pose and a touching index on the merged circles of count 2h: the start arc leaves
// P0 (entry 0 forward, entry 2h backward), the closing arc ends at Pf (entry h).
TEST(PieceMeasures, MergedArcsRunBetweenThePoseAndTheIndex) {
  const int h = 314;
  const ContourTable merged = table(2 * h, MERGED_CIRCLES_FORM);
  struct Case {
    std::string name;
    bool start;
    int i;
    MergedArc want;
  };
  const std::vector<Case> cases = {
      {"start, first circle", true, 40, {40, 40, true, 0, 40}},
      {"start, at the pose between the circles", true, h, {h, h, true, 0, h}},
      {"start, second circle", true, 2 * h - 7, {2 * h - 7, 7, false, 2 * h - 7, 2 * h}},
      {"start, beyond the table", true, 2 * h + 5, {2 * h, 0, false, 2 * h, 2 * h}},
      {"start, negative", true, -4, {0, 0, true, 0, 0}},
      {"final, first circle", false, h - 12, {h - 12, 12, true, h - 12, h}},
      {"final, second circle", false, h + 9, {h + 9, 9, false, h, h + 9}},
      {"final, at Pf", false, h, {h, 0, true, h, h}},
      {"final, entry 0", false, 0, {0, h, true, 0, h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MergedArc got = c.start ? start_arc(merged, c.i) : final_arc(merged, c.i);
    EXPECT_EQ(got.index, c.want.index);
    EXPECT_EQ(got.n, c.want.n);
    EXPECT_EQ(got.forward, c.want.forward);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.last, c.want.last);
    EXPECT_EQ(got.last - got.first, got.n);  // the arc passes exactly its samples' entries
  }
}

TEST(PieceMeasures, TangentIsCutWithTheTangentEpsilon) {
  struct Case {
    double d;
    int n;
  };
  // Without the epsilon 0.01995 m and 0.99995 m would lose their last step.
  for (const Case& c : {Case{0.0, 0}, Case{0.0198, 0}, Case{0.01995, 1}, Case{1.0, 50}, Case{0.99995, 50}}) {
    const TangentMeasure t = measure_tangent(Vec2{0.0, 0.0}, Vec2{c.d, 0.0});
    EXPECT_EQ(t.n, c.n) << c.d;
    EXPECT_EQ(t.d, c.d);
  }
  const TangentMeasure up = measure_tangent(Vec2{0.0, 0.0}, Vec2{0.0, 3.0});
  EXPECT_EQ(up.heading, std::atan2(1.0, 0.0));
  EXPECT_EQ(up.u.y, 1.0);
  const TangentMeasure none = measure_tangent(Vec2{0.5, 0.5}, Vec2{0.5, 0.5});
  EXPECT_EQ(none.heading, 0.0);  // no direction: the builder keeps the heading it had
}

}  // namespace
}  // namespace agv
