#include "planning/tangents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "planning/tangent_list.h"
#include "tests/support/reference_tangents.h"
#include "tests/support/tangent_scenes.h"

namespace agv {
namespace {

using testing::default_scene;
using testing::TangentScene;

using Candidates = std::vector<std::pair<int, int>>;

Candidates listed(const TangentTable& t, int k, int l) {
  Candidates out;
  for (int c = 0; c < t.at(k, l).count; ++c) {
    out.emplace_back(t.at(k, l).candidates[c].first_index, t.at(k, l).candidates[c].second_index);
  }
  return out;
}

Candidates exchanged(Candidates c) {
  for (auto& p : c) std::swap(p.first, p.second);
  return c;
}

// Whether the chord from a to b runs with the direction of travel `heading` rather than against it: an
// acute angle between them. A candidate's chord is within the tangency threshold of the contour's line at
// its touching points, so it runs nearly along or nearly against the heading, never near the right angle
// where this test and the scan's own could disagree.
bool runs_along(double heading, Vec2 a, Vec2 b) {
  return std::cos(heading) * (b.x - a.x) + std::sin(heading) * (b.y - a.y) > 0.0;
}

// The reference figures of the default scene, computed independently of this code.
TEST(TangentFigures, DefaultSceneCandidatesInOrder) {
  enum class Call { Common, Start, Final, Placement };
  struct Case {
    Call call;
    int k, l;
    Candidates expected;
  };
  const std::vector<Case> cases = {
      {Call::Start, 14, 1, {{276, 24}, {304, 386}, {579, 16}, {618, 385}}},
      {Call::Common, 1, 3, {{6, 59}, {42, 348}, {282, 497}, {308, 321}}},
      {Call::Common, 3, 2, {{84, 184}, {227, 656}, {318, 158}, {355, 574}}},
      {Call::Final, 2, 15, {{186, 51}, {439, 10}, {195, 378}, {439, 324}}},
      {Call::Final, 3, 15, {{85, 50}, {332, 32}, {88, 369}, {334, 348}}},
      // Near-duplicates from consecutive rows both survive: only the last entry and marks are compared.
      {Call::Common, 1, 2, {{18, 173}, {51, 570}, {307, 160}, {323, 556}, {324, 557}}},
      {Call::Placement, 2, 2, {{286, 383}, {456, 553}}},
      {Call::Common, 8, 1, {}},
  };
  for (const Case& c : cases) {
    auto s = default_scene();
    switch (c.call) {
      case Call::Common:
        common_tangents(s->world, s->tangents, c.k, c.l);
        break;
      case Call::Start:
        start_circle_tangents(s->world, s->tangents, c.l);
        break;
      case Call::Final:
        final_circle_tangents(s->world, s->tangents, c.k);
        break;
      case Call::Placement:
        break;
    }
    EXPECT_EQ(listed(s->tangents, c.k, c.l), c.expected) << "(" << c.k << ", " << c.l << ")";
    if (c.k != c.l) {
      EXPECT_EQ(listed(s->tangents, c.l, c.k), exchanged(c.expected))
          << "(" << c.k << ", " << c.l << ") mirrored";
    }
  }
}

// The plain scan reproduces the independent evaluation counts, so it reads the walk as the figures do;
// the program's scan needs a small fraction of them.
TEST(TangentFigures, EvaluationCountsOfThePlainScan) {
  struct Case {
    int k, l;
    long long literal;
  };
  const Case cases[] = {{8, 1, 1761363}, {10, 1, 185730}, {11, 1, 183943}, {1, 3, 311172}};
  auto s = default_scene();
  for (const Case& c : cases) {
    auto table = std::make_unique<TangentTable>();
    EXPECT_EQ(reference::plain_common_tangents(s->world, *table, c.k, c.l), c.literal) << c.k << "," << c.l;
    TangentScanStats stats;
    common_tangents(s->world, s->tangents, c.k, c.l, &stats);
    EXPECT_LT(stats.evaluations * 10, c.literal) << c.k << "," << c.l;
  }
}

TEST(CommonTangents, SameSlotLeavesTheTableUntouched) {
  auto s = default_scene();
  s->tangents.at(5, 5).count = 3;
  s->tangents.at(5, 5).candidates[2] = {7, 9};
  auto before = std::make_unique<TangentTable>(s->tangents);
  for (int k : {2, 5, 8, 10, 12}) common_tangents(s->world, s->tangents, k, k);
  EXPECT_EQ(std::memcmp(before.get(), &s->tangents, sizeof(TangentTable)), 0);
  EXPECT_EQ(listed(s->tangents, 2, 2), (Candidates{{286, 383}, {456, 553}}));
}

// Recomputing a pair replaces both entries; (l, k) is (k, l) with the indices exchanged.
TEST(CommonTangents, MirrorEntryListsTheSameSegments) {
  auto s = default_scene();
  const int slots[] = {1, 2, 3, 8, 10, 11, 12, 13};
  for (int k : slots) {
    for (int l : slots) {
      if (k == l) continue;
      s->tangents.at(l, k).count = 20;  // stale content must go
      common_tangents(s->world, s->tangents, k, l);
      EXPECT_EQ(listed(s->tangents, l, k), exchanged(listed(s->tangents, k, l))) << k << "," << l;
    }
  }
}

// Slot 9 holds a copy of a circle with none of the circle rules; in slot 10 only forward tangents stay.
TEST(CommonTangents, StartCircleKeepsOnlyTangentsLeavingForward) {
  auto s = default_scene();
  for (int a : {1, 2, 3}) {
    s->world.slots[9] = s->world.slots[START_LEFT_SLOT];
    common_tangents(s->world, s->tangents, 9, a);
    common_tangents(s->world, s->tangents, START_LEFT_SLOT, a);
    const ContourTable& circle = s->world.slots[START_LEFT_SLOT].contour;
    const ContourTable& other = s->world.slots[a].contour;
    int forward = 0;
    for (auto [i, j] : listed(s->tangents, 9, a)) {
      if (runs_along(circle.angles[i], circle.points[i], other.points[j])) ++forward;
    }
    EXPECT_LT(forward, s->tangents.at(9, a).count) << "some tangents of the copy leave backwards";
    EXPECT_EQ(s->tangents.at(START_LEFT_SLOT, a).count, forward);
    for (auto [i, j] : listed(s->tangents, START_LEFT_SLOT, a)) {
      EXPECT_LT(i, circle.count);
      EXPECT_TRUE(runs_along(circle.angles[i], circle.points[i], other.points[j]));
    }
  }
}

TEST(CommonTangents, FinalCircleKeepsOnlyTangentsArrivingForward) {
  auto s = default_scene();
  for (int a : {1, 2, 3}) {
    s->world.slots[9] = s->world.slots[FINAL_RIGHT_SLOT];
    common_tangents(s->world, s->tangents, a, 9);
    common_tangents(s->world, s->tangents, a, FINAL_RIGHT_SLOT);
    const ContourTable& circle = s->world.slots[FINAL_RIGHT_SLOT].contour;
    const ContourTable& other = s->world.slots[a].contour;
    int forward = 0;
    for (auto [i, j] : listed(s->tangents, a, 9)) {
      if (runs_along(circle.angles[j], other.points[i], circle.points[j])) ++forward;
    }
    EXPECT_LT(forward, s->tangents.at(a, 9).count);
    EXPECT_EQ(s->tangents.at(a, FINAL_RIGHT_SLOT).count, forward);
    for (auto [i, j] : listed(s->tangents, a, FINAL_RIGHT_SLOT)) {
      EXPECT_LT(j, circle.count);
      EXPECT_TRUE(runs_along(circle.angles[j], other.points[i], circle.points[j]));
    }
  }
}

// A concave contour copied into slot 9 (an ordinary slot) and into a circle slot, without runs, so both
// scans find the same raw tangents: the circle slot drops none for crossing itself, slot 9 does.
TEST(CommonTangents, CircleSlotsAreNeverTestedForCrossing) {
  struct Case {
    int circle;
    Pose u_shape;
    Pose rectangle;
  };
  const double step = PI * 0.05;
  const Case cases[] = {{START_LEFT_SLOT, {3.8, -2.0, 4 * step}, {-0.2, -2.8, 118 * step}},
                        {FINAL_LEFT_SLOT, {1.8, 0.4, 19 * step}, {-0.2, 1.4, 56 * step}}};
  for (const Case& c : cases) {
    auto s = testing::empty_scene();
    // Placement fills obstacle slots only: the contour is placed in slot 7 and moved to slot 9.
    const auto unused = std::make_unique<WorldSlot>(s->world.slots[7]);
    testing::place(*s, {7, SHAPE_U, c.u_shape});
    s->world.slots[9] = s->world.slots[7];
    s->world.slots[7] = *unused;
    testing::place(*s, {1, SHAPE_RECTANGLE, c.rectangle});
    s->world.slots[9].runs.count = 0;
    s->world.slots[9].pinned_points.count = 0;
    s->world.slots[c.circle] = s->world.slots[9];
    const bool start = c.circle == START_LEFT_SLOT;
    const int k9 = start ? 9 : 1, l9 = start ? 1 : 9;
    const int kc = start ? c.circle : 1, lc = start ? 1 : c.circle;
    common_tangents(s->world, s->tangents, k9, l9);
    common_tangents(s->world, s->tangents, kc, lc);
    const ContourTable& ck = s->world.slots[k9].contour;
    const ContourTable& cl = s->world.slots[l9].contour;
    const Candidates ordinary = listed(s->tangents, k9, l9);
    const Candidates circle = listed(s->tangents, kc, lc);
    for (auto [i, j] : ordinary) {
      const bool forward = runs_along(start ? ck.angles[i] : cl.angles[j], ck.points[i], cl.points[j]);
      if (forward) {
        EXPECT_NE(std::find(circle.begin(), circle.end(), std::pair{i, j}), circle.end());
      }
    }
    int crossing_only = 0;
    for (auto p : circle) crossing_only += std::find(ordinary.begin(), ordinary.end(), p) == ordinary.end();
    EXPECT_GT(crossing_only, 0) << "slot " << c.circle;
  }
}

bool inside_a_run(const WorldSlot& s, int index) {
  for (int r = 0; r < s.runs.count; ++r) {
    if (s.runs.items[r].first < index && index < s.runs.items[r].last) return true;
  }
  return false;
}

bool pinned(const WorldSlot& s, int index) {
  for (int p = 0; p < s.pinned_points.count; ++p) {
    if (s.pinned_points.items[p] == index) return true;
  }
  return false;
}

// A touching point found in the middle of a straight side ends at one of the side's ends.
TEST(SnapToRuns, StraightSideIndexMovesToARunEnd) {
  auto s = default_scene();
  // Obstacle 3 is the rectangle: run (105, 205) is its right side (x = 1.2), seen from obstacle 1.
  const SnapResult r = snap_to_runs(s->world, 3, 1, 150, 10);
  EXPECT_TRUE(r.I == 105 || r.I == 205) << r.I;
  EXPECT_EQ(r.RI, 205);
  EXPECT_EQ(r.J, 10);
  EXPECT_DOUBLE_EQ(r.error, tangency_error(s->world, 3, 1, r.I, r.J));
  // The same index one turn on: reduced for the run test, resume index one turn on as well.
  const SnapResult turned = snap_to_runs(s->world, 3, 1, 150 + 520, 10);
  EXPECT_EQ(turned.I, r.I);
  EXPECT_EQ(turned.RI, 205 + 520);
  // As the second contour.
  const SnapResult second = snap_to_runs(s->world, 1, 3, 10, 150);
  EXPECT_TRUE(second.J == 105 || second.J == 205) << second.J;
  EXPECT_EQ(second.RJ, 205);
}

TEST(SnapToRuns, PinnedPointsStay) {
  auto s = default_scene();
  // Obstacle 2 (inverted T): 337 is a concave kink and the end of runs (310, 337) and (337, 352).
  const SnapResult r = snap_to_runs(s->world, 2, 1, 337, 10);
  EXPECT_EQ(r.I, 337);
  EXPECT_EQ(r.RI, 337);
  const SnapResult second = snap_to_runs(s->world, 1, 2, 10, 502);
  EXPECT_EQ(second.J, 502);
  EXPECT_EQ(second.RJ, 502);
}

// Circle slots take no part in snapping even when they carry runs; the same contour elsewhere does.
TEST(SnapToRuns, CircleSlotsAreNeverSnapped) {
  auto s = default_scene();
  for (int circle : {START_LEFT_SLOT, START_RIGHT_SLOT}) {
    s->world.slots[circle] = s->world.slots[3];
    const SnapResult r = snap_to_runs(s->world, circle, 1, 150 + 520, 10);
    EXPECT_EQ(r.I, 150);
    EXPECT_EQ(r.RI, 150 + 520);
  }
  for (int circle : {FINAL_LEFT_SLOT, FINAL_RIGHT_SLOT}) {
    s->world.slots[circle] = s->world.slots[3];
    const SnapResult r = snap_to_runs(s->world, 1, circle, 10, 150);
    EXPECT_EQ(r.J, 150);
    EXPECT_EQ(r.RJ, 150);
  }
  // A final circle as first contour or a start circle as second is snapped like any contour.
  const SnapResult k12 = snap_to_runs(s->world, FINAL_LEFT_SLOT, 1, 150, 10);
  EXPECT_TRUE(k12.I == 105 || k12.I == 205);
  const SnapResult l10 = snap_to_runs(s->world, 1, START_LEFT_SLOT, 10, 150);
  EXPECT_TRUE(l10.J == 105 || l10.J == 205);
}

// Over the default scene, no stored touching index lies inside a straight side unless pinned.
TEST(SnapToRuns, StoredTouchingPointsAreNotInsideASide) {
  auto s = default_scene();
  const int slots[] = {1, 2, 3, 8, 10, 11, 12, 13};
  int checked = 0;
  for (int k : slots) {
    for (int l : slots) {
      if (k == l) continue;
      common_tangents(s->world, s->tangents, k, l);
      for (auto [i, j] : listed(s->tangents, k, l)) {
        EXPECT_TRUE(pinned(s->world.slots[k], i) || !inside_a_run(s->world.slots[k], i)) << k << "," << l;
        EXPECT_TRUE(pinned(s->world.slots[l], j) || !inside_a_run(s->world.slots[l], j)) << k << "," << l;
        if (s->world.slots[k].runs.count > 0 || s->world.slots[l].runs.count > 0) ++checked;
      }
    }
  }
  EXPECT_GT(checked, 40);  // tangents touching contours that have straight sides
}

// Descent into a table whose every cell is a perfect tangent: it must stop at the last entry.
TEST(DescendTangency, WalkStopsAtTheTablesLastEntry) {
  auto w = std::make_unique<WorldContours>();
  ContourTable& line = w->slots[16].contour;
  line.count = 1499;
  for (int i = 0; i < MAX_CONTOUR_POINTS; ++i) line.points[i] = {-1.0, 0.0};
  // slot 17 stays zero: every point at the origin with angle 0, in line with slot 16's points
  w->slots[17].contour.count = 1499;
  const DescentResult d = descend_tangency(*w, 16, 17, 5, 7);
  EXPECT_EQ(d.error, 0.0);
  EXPECT_EQ(d.bi, MAX_CONTOUR_POINTS - 1);
  EXPECT_EQ(d.bj, MAX_CONTOUR_POINTS - 1);
}

// The descent and the snapping give what the plain scan's own steps give, from many starting cells.
TEST(DescendTangency, AgreesWithThePlainStepsEverywhere) {
  auto s = default_scene();
  const std::pair<int, int> pairs[] = {{10, 1}, {1, 3}, {2, 8}, {3, 2}, {8, 12}};
  int walked = 0;
  for (auto [k, l] : pairs) {
    reference::Scan plain{s->world, k, l};
    const int nk = s->world.slots[k].contour.count;
    const int nl = s->world.slots[l].contour.count;
    for (int i = 0; i <= nk; i += 37) {
      for (int j = 0; j <= nl + 1; j += 41) {
        int bi = 0, bj = 0;
        double best = 0;
        plain.descend(i, j, bi, bj, best);
        const DescentResult d = descend_tangency(s->world, k, l, i, j);
        ASSERT_EQ(d.error, best) << k << "," << l << " from " << i << "," << j;
        ASSERT_EQ(d.bi, bi);
        ASSERT_EQ(d.bj, bj);
        walked += bi - i;
        const auto snapped = plain.snap(bi, bj);
        const SnapResult r = snap_to_runs(s->world, k, l, bi, bj);
        ASSERT_EQ(r.I, snapped.I);
        ASSERT_EQ(r.J, snapped.J);
        ASSERT_EQ(r.RI, snapped.RI);
        ASSERT_EQ(r.RJ, snapped.RJ);
        ASSERT_EQ(r.error, snapped.error);
      }
    }
  }
  EXPECT_GT(walked, 100);  // the descents do walk over rows
}

TEST(LineAngleSpread, UndirectedLinesAndLargestPairSum) {
  struct Case {
    double u1, u2, u3, spread;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0.0},
      {0.0, PI, 0.0, 0.0},               // opposite directions are the same line
      {0.1, 0.1 + 3 * PI, 0.1, 0.0},     // several half turns apart
      {0.0, 0.3, 0.0, 0.6},              // 0.3 + 0.3
      {0.0, HALF_PI, 0.0, PI},           // perpendicular: HALF_PI twice
      {0.0, PI - 0.2, 0.1, 0.5},         // line differences 0.2, 0.3, 0.1
      {-7.0, -7.0 + 3 * PI, -7.0, 0.0},  // negative angles, half turns apart
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(line_angle_spread(c.u1, c.u2, c.u3), c.spread, 1e-12);
  }
}

// ---- working list -------------------------------------------------------------------------------

struct ListFixture : ::testing::Test {
  std::unique_ptr<ContourTable> a = std::make_unique<ContourTable>();
  std::unique_ptr<ContourTable> b = std::make_unique<ContourTable>();
  tangent_detail::WorkingList list;

  void enter(int i, int j, double error, int ri = -1, int rj = -1) {
    list.enter(*a, *b, SnapResult{i, j, ri < 0 ? i : ri, rj < 0 ? j : rj, error});
  }
  Candidates entries() const {
    Candidates out;
    for (int m = 0; m < list.count; ++m) out.emplace_back(list.items[m].I, list.items[m].J);
    return out;
  }
};

TEST_F(ListFixture, DuplicateReplacesTheLastEntryOnlyWhenBetter) {
  enter(100, 200, 0.05, 100, 200);  // resume mark (101, 210)
  enter(103, 196, 0.07);            // near the last entry, worse: dropped
  EXPECT_EQ(entries(), (Candidates{{100, 200}}));
  enter(96, 204, 0.01);  // near the last entry again, and better
  EXPECT_EQ(entries(), (Candidates{{96, 204}}));
  EXPECT_DOUBLE_EQ(list.items[0].error, 0.01);
  enter(96, 204, 0.01);  // equal error is no improvement
  EXPECT_EQ(list.items[0].error, 0.01);
  enter(105, 200, 0.001);  // 5 apart on the first contour: a new tangent
  EXPECT_EQ(entries(), (Candidates{{96, 204}, {105, 200}}));
}

TEST_F(ListFixture, ResumeMarkAndLastDuplicateAlsoCount) {
  enter(10, 10, 0.05, 40, 60);  // resume mark (41, 70)
  enter(43, 73, 0.02);          // far from the last entry, near the mark: replaces
  EXPECT_EQ(entries(), (Candidates{{43, 73}}));
  enter(200, 300, 0.03, 200, 300);  // new
  enter(203, 303, 0.09, 400, 400);  // duplicate of the last entry (not better); mark now (401, 410)
  enter(206, 306, 0.01, 206, 306);  // 6 from the last entry, 3 from the last duplicate pair: replaces
  EXPECT_EQ(entries(), (Candidates{{43, 73}, {206, 306}}));
  enter(500, 500, 0.05);  // new: resets the last duplicate pair
  enter(209, 309, 0.0);   // near only the old duplicate pair, now forgotten: new
  EXPECT_EQ(entries(), (Candidates{{43, 73}, {206, 306}, {500, 500}, {209, 309}}));
}

TEST_F(ListFixture, FullListDropsNewTangentsButDuplicatesStillImprove) {
  for (int m = 0; m < MAX_RAW_TANGENTS; ++m) enter(20 * m, 20 * m, 0.05);
  ASSERT_EQ(list.count, MAX_RAW_TANGENTS);
  enter(2000, 2000, 0.0);  // no duplicate: dropped
  EXPECT_EQ(list.count, MAX_RAW_TANGENTS);
  EXPECT_EQ(list.items[MAX_RAW_TANGENTS - 1].I, 20 * (MAX_RAW_TANGENTS - 1));
  enter(20 * (MAX_RAW_TANGENTS - 1) + 2, 20 * (MAX_RAW_TANGENTS - 1) + 2, 0.01);  // duplicate, better
  EXPECT_EQ(list.count, MAX_RAW_TANGENTS);
  EXPECT_EQ(list.items[MAX_RAW_TANGENTS - 1].I, 20 * (MAX_RAW_TANGENTS - 1) + 2);
  EXPECT_DOUBLE_EQ(list.items[MAX_RAW_TANGENTS - 1].error, 0.01);
}

// ---- circle merges ------------------------------------------------------------------------------

TEST(CircleMerge, MergedSlotJoinsBothCirclesAroundThePose) {
  auto s = default_scene();
  struct Case {
    int merged, left, right;
    Pose pose;
  };
  const Case cases[] = {{START_CIRCLES_SLOT, START_LEFT_SLOT, START_RIGHT_SLOT, testing::DEFAULT_START},
                        {FINAL_CIRCLES_SLOT, FINAL_LEFT_SLOT, FINAL_RIGHT_SLOT, testing::DEFAULT_FINAL}};
  start_circle_tangents(s->world, s->tangents, 1);
  final_circle_tangents(s->world, s->tangents, 1);
  for (const Case& c : cases) {
    const ContourTable& m = s->world.slots[c.merged].contour;
    const ContourTable& left = s->world.slots[c.left].contour;
    const ContourTable& right = s->world.slots[c.right].contour;
    const int n = left.count;
    ASSERT_EQ(m.count, 2 * n);
    for (int idx : {0, n, 2 * n}) {
      EXPECT_NEAR(m.points[idx].x, c.pose.x, 1e-12) << idx;
      EXPECT_NEAR(m.points[idx].y, c.pose.y, 1e-12) << idx;
      EXPECT_EQ(m.angles[idx], left.angles[0]) << idx;
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(m.points[i].x, left.points[i].x);
      EXPECT_EQ(m.angles[i], left.angles[i]);
      EXPECT_EQ(m.points[n + 1 + i].y, right.points[1 + i].y);
      EXPECT_EQ(m.angles[n + 1 + i], right.angles[1 + i]);
    }
  }
}

TEST(CircleMerge, LeftCircleFirstRightCircleShifted) {
  auto s = default_scene();
  for (int a : {1, 2, 3, 8}) {
    start_circle_tangents(s->world, s->tangents, a);
    final_circle_tangents(s->world, s->tangents, a);
    const int n = s->world.slots[START_LEFT_SLOT].contour.count;
    Candidates start = listed(s->tangents, START_LEFT_SLOT, a);
    for (auto [i, j] : listed(s->tangents, START_RIGHT_SLOT, a)) start.emplace_back(i + n, j);
    EXPECT_EQ(listed(s->tangents, START_CIRCLES_SLOT, a), start) << a;
    EXPECT_EQ(listed(s->tangents, a, START_CIRCLES_SLOT), exchanged(start)) << a;
    Candidates final = listed(s->tangents, a, FINAL_LEFT_SLOT);
    for (auto [i, j] : listed(s->tangents, a, FINAL_RIGHT_SLOT)) final.emplace_back(i, j + n);
    EXPECT_EQ(listed(s->tangents, a, FINAL_CIRCLES_SLOT), final) << a;
    EXPECT_EQ(listed(s->tangents, FINAL_CIRCLES_SLOT, a), exchanged(final)) << a;
    // Each merged index names the same point as the circle's own index.
    for (auto [i, j] : start) {
      const Vec2 p = s->world.slots[START_CIRCLES_SLOT].contour.points[i];
      const Vec2 q = i < n ? s->world.slots[START_LEFT_SLOT].contour.points[i]
                           : s->world.slots[START_RIGHT_SLOT].contour.points[i - n];
      EXPECT_EQ(p.x, q.x);
      EXPECT_EQ(p.y, q.y);
    }
  }
}

TEST(CircleMerge, MoreThanTwentyKeepsTheFirstTwentyInMergedOrder) {
  TangentPair left, right, merged, mirror;
  left.count = 15;
  right.count = 9;
  for (int c = 0; c < 15; ++c) left.candidates[c] = {c, 100 + c};
  for (int c = 0; c < 9; ++c) right.candidates[c] = {c, 200 + c};
  mirror.count = 20;
  merge_circle_candidates(left, right, 314, 0, merged, mirror);
  ASSERT_EQ(merged.count, MAX_PAIR_TANGENTS);
  ASSERT_EQ(mirror.count, MAX_PAIR_TANGENTS);
  EXPECT_EQ(merged.candidates[14].first_index, 14);
  EXPECT_EQ(merged.candidates[15].first_index, 314);
  EXPECT_EQ(merged.candidates[19].first_index, 318);
  EXPECT_EQ(merged.candidates[19].second_index, 204);
  EXPECT_EQ(mirror.candidates[19].first_index, 204);
  EXPECT_EQ(mirror.candidates[19].second_index, 318);

  TangentPair none, final_merged, final_mirror;
  final_mirror.count = 7;
  merge_circle_candidates(none, none, 0, 314, final_merged, final_mirror);
  EXPECT_EQ(final_merged.count, 0);
  EXPECT_EQ(final_mirror.count, 0);
}

}  // namespace
}  // namespace agv
