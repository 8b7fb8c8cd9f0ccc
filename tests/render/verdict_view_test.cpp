// F8: the verdicts in the window. The words of a verdict; in mode 'A' the run path's first failure with
// the footprint there; in mode 'T' the candidates that would collide, judged as the accepted path is.
// Without F8 every frame is as before.
#include "render/verdict_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "allocation_count.h"
#include "app/input/keys.h"
#include "app/paths/shown_verdicts.h"
#include "app/paths/verdicts.h"
#include "render/frame.h"
#include "render/plot_panel.h"
#include "render/recording_canvas.h"
#include "tests/support/record_query.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::frame_of;

constexpr Color PURPLE{0.7f, 0.0f, 0.9f, 0.0f};

bool same_frame(const RecordedFrame& a, const RecordedFrame& b) {
  if (a.shapes.size() != b.shapes.size() || a.texts.size() != b.texts.size()) return false;
  for (std::size_t i = 0; i < a.texts.size(); ++i) {
    if (a.texts[i].text != b.texts[i].text || a.texts[i].position.x != b.texts[i].position.x ||
        a.texts[i].position.y != b.texts[i].position.y)
      return false;
  }
  for (std::size_t i = 0; i < a.shapes.size(); ++i) {
    if (a.shapes[i].vertices.size() != b.shapes[i].vertices.size() ||
        !testing::same_colour(a.shapes[i].color, b.shapes[i].color))
      return false;
    for (std::size_t k = 0; k < a.shapes[i].vertices.size(); ++k) {
      if (a.shapes[i].vertices[k].x != b.shapes[i].vertices[k].x ||
          a.shapes[i].vertices[k].y != b.shapes[i].vertices[k].y)
        return false;
    }
  }
  return true;
}

// Centres of the verdict crosses: pairs of black 3-pixel segments crossing at their middles.
std::vector<Vec2> crosses(const RecordedFrame& f) {
  std::vector<Vec2> centres;
  const auto is_arm = testing::segment_of(VERDICT_MARK_COLOUR, VERDICT_MARK_WIDTH * 400.0);
  for (std::size_t i = 0; i + 1 < f.shapes.size(); ++i) {
    const RecordedShape& a = f.shapes[i];
    const RecordedShape& b = f.shapes[i + 1];
    if (!is_arm(a) || !is_arm(b)) continue;
    const Vec2 ca{(a.vertices[0].x + a.vertices[1].x) / 2, (a.vertices[0].y + a.vertices[1].y) / 2};
    const Vec2 cb{(b.vertices[0].x + b.vertices[1].x) / 2, (b.vertices[0].y + b.vertices[1].y) / 2};
    if (testing::near(ca.x, cb.x, 1e-9) && testing::near(ca.y, cb.y, 1e-9)) {
      centres.push_back(ca);
      ++i;
    }
  }
  return centres;
}

Vec2 mapped(const AppState& app, double x, double y) {
  const ViewTransform& v = app.session.view;
  return {v.zoom * x + v.pan_x, v.zoom * y + v.pan_y};
}

bool has_cross_at(const RecordedFrame& f, Vec2 p) {
  for (const Vec2& c : crosses(f))
    if (testing::near(c.x, p.x, 1e-6) && testing::near(c.y, p.y, 1e-6)) return true;
  return false;
}

// A black outline through the footprint placed at pose, vertex for vertex.
bool has_footprint_at(const AppState& app, const RecordedFrame& f, Pose pose) {
  const Footprint& fp = app.scene().vehicle.footprint;
  for (const RecordedShape& s : f.shapes) {
    if (s.primitive != Primitive::LineLoop || !testing::same_colour(s.color, VERDICT_MARK_COLOUR) ||
        s.vertices.size() != static_cast<std::size_t>(2 * fp.count - 1))
      continue;
    bool all = true;
    for (int i = 0; i < fp.count && all; ++i) {
      const Vec2 q = fp.points[i];
      const Vec2 p = mapped(app, pose.x + std::cos(pose.theta) * q.x - std::sin(pose.theta) * q.y,
                            pose.y + std::sin(pose.theta) * q.x + std::cos(pose.theta) * q.y);
      all = std::any_of(s.vertices.begin(), s.vertices.end(), [&](Vec2 v) {
        return testing::near(v.x, p.x, 1e-6) && testing::near(v.y, p.y, 1e-6);
      });
    }
    if (all) return true;
  }
  return false;
}

TEST(VerdictWords, EachLimitAsTheWindowWritesIt) {
  const auto reason = [](VerdictKind kind, double s, double value, int slot = 0) {
    VerdictReason r;
    r.kind = kind;
    r.s = s;
    r.value = value;
    r.slot = slot;
    return r;
  };
  const auto failing = [](std::initializer_list<VerdictReason> reasons) {
    PathVerdict v;
    v.judged = true;
    v.feasible = false;
    for (const VerdictReason& r : reasons) v.reasons[static_cast<std::size_t>(v.reason_count++)] = r;
    return v;
  };
  PathVerdict feasible;
  feasible.judged = true;
  feasible.min_clearance = 0.70049;
  feasible.min_body_clearance = 0.2136;
  struct Case {
    const char* name;
    PathVerdict verdict;
    const char* words;
  };
  const Case cases[] = {
      {"no path", PathVerdict{}, "L3: no samples"},
      {"feasible", feasible, "L3: feasible, clearance 0.7 m, body 0.214 m"},
      // The first failure along the path leads, whatever the kind order.
      {"body first",
       failing(
           {reason(VerdictKind::CLEARANCE, 12.8168, 0.03936, 2), reason(VerdictKind::BODY, 12.3046, 0.0, 2)}),
       "L3: body 0 m at s 12.305; clearance 0.039 m"},
      {"kink in degrees, curvature per metre",
       failing({reason(VerdictKind::CURVATURE, 3.0, 1.4286), reason(VerdictKind::KINK, 3.0, 1.5707963)}),
       "L3: curvature 1.429/m at s 3; kink 90 deg"},
      {"crossing an obstacle and the wall",
       failing({reason(VerdictKind::CLEARANCE, 0.5, 0.0, 8), reason(VerdictKind::CUSP, 7.0, 2.0)}),
       "L3: crosses the wall at s 0.5; cusps 2"},
      {"crossing obstacle 3", failing({reason(VerdictKind::CLEARANCE, 2.0, -0.0, 3)}),
       "L3: crosses obstacle 3 at s 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VerdictText out{};
    EXPECT_EQ(verdict_words(c.verdict, "L3: ", out), c.words);
  }
}

TEST(VerdictView, WithoutF8EveryFrameIsAsBefore) {
  const char* const keys[] = {"\r\rTS 3\r  y3 F\r ", "\r\rTS 3\r  y3 F\r  yfsssss"};
  for (const char* k : keys) {
    SCOPED_TRACE(k);
    testing::Scene scene;
    scene.type(k);
    AppState& app = scene.app();
    const RecordedFrame plain = frame_of(app);
    EXPECT_TRUE(handle_special_key(app, scene.console(), SPECIAL_KEY_F8).redraw);
    EXPECT_FALSE(same_frame(plain, frame_of(app)));
    handle_special_key(app, scene.console(), SPECIAL_KEY_F8);
    EXPECT_TRUE(same_frame(plain, frame_of(app)));
  }
}

// Mode 'A': the cross and the footprint where the run path first fails, at the sample the verdict names.
TEST(VerdictView, RunPathsFirstFailureWithTheFootprint) {
  testing::Scene scene;
  scene.type("\r\rTS 3\r  y3 F\r  yfsssss");
  AppState& app = scene.app();
  ASSERT_EQ(app.session.ui.run_path, 1);
  const auto scratch = std::make_unique<VerdictScratch>();
  prepare_verdicts(app, *scratch);
  const PathVerdict v = judge_stored_path(app, 1, *scratch);
  ASSERT_FALSE(v.feasible);
  const VerdictReason* first = &v.reasons[0];
  for (int i = 1; i < v.reason_count; ++i)
    if (v.reasons[i].s < first->s) first = &v.reasons[i];
  const PathSample& q = app.scene().paths[1].samples[first->sample];
  const Pose at{q.x, q.y, q.heading};
  EXPECT_FALSE(has_footprint_at(app, frame_of(app), at));
  handle_special_key(app, scene.console(), SPECIAL_KEY_F8);
  const RecordedFrame f = frame_of(app);
  EXPECT_TRUE(has_footprint_at(app, f, at));
  EXPECT_TRUE(has_cross_at(f, mapped(app, q.x, q.y)));
  // 'h' runs the next path (the free-space path, 0): its own first failure.
  scene.type("h");
  ASSERT_EQ(app.session.ui.run_path, 0);
  EXPECT_FALSE(has_footprint_at(app, frame_of(app), at));
}

// Mode 'T': every candidate whose acceptance makes the point or the body collide is crossed at its
// middle, judged here on the path accepting it really builds; the highlighted one's cusp dashes are drawn
// over its red line.
TEST(VerdictView, CandidatesThatWouldCollide) {
  const char* const keys = "\r\rTS 3\r  y3 F\r";
  testing::Scene scene;
  scene.type(keys);
  AppState& app = scene.app();
  ASSERT_EQ(app.session.ui.tangent_state, CHOOSING_CANDIDATE);
  // The path so far keeps its clearances: a collision in a candidate's verdict is the candidate's own.
  {
    const auto scratch = std::make_unique<VerdictScratch>();
    prepare_verdicts(app, *scratch);
    const PathVerdict before = judge_stored_path(app, 1, *scratch);
    ASSERT_EQ(find_reason(before, VerdictKind::CLEARANCE), nullptr);
    ASSERT_EQ(find_reason(before, VerdictKind::BODY), nullptr);
  }
  handle_special_key(app, scene.console(), SPECIAL_KEY_F8);
  const RecordedFrame f = frame_of(app);
  const int I1 = app.session.ui.pair_first;
  const int I2 = app.session.ui.pair_second;
  const TangentPair& pair = app.scene().tangents.at(I1, I2);
  ASSERT_GT(pair.count, 1);
  int colliding = 0;
  for (int j = 0; j < pair.count; ++j) {
    testing::Scene other;
    other.type(keys);
    other.type(std::string(static_cast<std::size_t>(j), ' ') + "y");
    const auto scratch = std::make_unique<VerdictScratch>();
    prepare_verdicts(other.app(), *scratch);
    const PathVerdict v = judge_stored_path(other.app(), 1, *scratch);
    const bool collides = find_reason(v, VerdictKind::CLEARANCE) || find_reason(v, VerdictKind::BODY);
    colliding += collides ? 1 : 0;
    const Vec2 A = app.scene().world.slots[I1].contour.points[pair.candidates[j].first_index];
    const Vec2 B = app.scene().world.slots[I2].contour.points[pair.candidates[j].second_index];
    const Vec2 a = mapped(app, A.x, A.y);
    const Vec2 b = mapped(app, B.x, B.y);
    EXPECT_EQ(has_cross_at(f, {(a.x + b.x) / 2, (a.y + b.y) / 2}), collides) << "candidate " << j;
    EXPECT_EQ(app.session.verdicts.candidates[j].collides, collides) << "candidate " << j;
  }
  EXPECT_GT(colliding, 0);
}

// The highlighted candidate keeps its marks over the red line: its cusp dashes come after it, its verdict
// is written under the prompts, and the footprint stands where it first fails.
TEST(VerdictView, HighlightedCandidateShowsItsVerdict) {
  testing::Scene scene;
  scene.type("\r\rTS 3\r   y3 F\r");
  AppState& app = scene.app();
  ASSERT_TRUE(app.session.candidate_reverses[0]);
  ASSERT_EQ(app.session.ui.candidate_index, 0);
  const auto order = [](const RecordedFrame& f) {
    int last_red = -1, last_purple = -1;
    for (int i = 0; i < static_cast<int>(f.shapes.size()); ++i) {
      const RecordedShape& s = f.shapes[i];
      if (s.primitive != Primitive::Lines || s.vertices.size() != 2) continue;
      if (testing::same_colour(s.color, COLOR_RED)) last_red = i;
      if (testing::same_colour(s.color, PURPLE)) last_purple = i;
    }
    return last_purple > last_red;
  };
  EXPECT_FALSE(order(frame_of(app)));  // without F8 the red line covers them, as the design draws it
  handle_special_key(app, scene.console(), SPECIAL_KEY_F8);
  const RecordedFrame f = frame_of(app);
  EXPECT_TRUE(order(f));
  const CandidateVerdict& h = app.session.verdicts.candidates[0];
  ASSERT_NE(find_reason(h.verdict, VerdictKind::CUSP), nullptr);
  const RecordedText* words = testing::text_at(f, CANDIDATE_VERDICT_X, CANDIDATE_VERDICT_Y);
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->text.rfind("Red line: ", 0), 0u);
  EXPECT_NE(words->text.find("cusps 1"), std::string::npos);
  ASSERT_NE(first_failure(h.verdict), nullptr);
  EXPECT_TRUE(has_footprint_at(app, f, h.first_failure));
}

}  // namespace
}  // namespace agv

namespace agv {
namespace {

// F3 on a built path with F8: a fourth column of the reference point's and the body's clearance against
// s, sample for sample as the exports give them, under the profile's limits (grey); without F8 the panel
// is as before.
TEST(VerdictView, PanelShowsTheClearancesAgainstS) {
  testing::Scene scene;
  scene.type("\r\rTS 3\r  y3 F\r  yfssssssssss");
  AppState& app = scene.app();
  handle_special_key(app, scene.console(), SPECIAL_KEY_F3);
  const RecordedFrame plain = frame_of(app);
  EXPECT_EQ(testing::count_text(plain, "clearance [m]"), 0);
  handle_special_key(app, scene.console(), SPECIAL_KEY_F8);
  const RecordedFrame f = frame_of(app);
  EXPECT_EQ(testing::count_text(f, "clearance [m]"), 1);

  const PathSlot& path = app.scene().paths[1];
  const int n = path.sample_count;
  std::vector<double> point(static_cast<std::size_t>(n + 1)), body(point.size());
  const auto scratch = std::make_unique<VerdictScratch>();
  prepare_verdicts(app, *scratch);
  judge_stored_path(app, 1, *scratch, point, body);
  // The two curves through every sample in the last column (x beyond 0.5).
  const auto curve = [&](Color colour) -> const RecordedShape* {
    for (const RecordedShape& s : f.shapes) {
      if (s.primitive == Primitive::Lines && testing::same_colour(s.color, colour) &&
          s.vertices.size() == static_cast<std::size_t>(2 * n) && s.vertices[0].x > 0.5)
        return &s;
    }
    return nullptr;
  };
  const RecordedShape* blue = curve(COLOR_BLUE);
  const RecordedShape* black = curve(COLOR_BLACK);
  ASSERT_NE(blue, nullptr);
  ASSERT_NE(black, nullptr);
  // The grey limits: horizontal lines at the clearance and at 0 across the column.
  std::vector<double> grey;
  for (const RecordedShape& s : f.shapes) {
    if (s.primitive == Primitive::Lines && s.vertices.size() == 2 &&
        testing::same_colour(s.color, PLOT_TARGET_COLOR) && s.vertices[0].x > 0.5 &&
        s.vertices[0].y == s.vertices[1].y)
      grey.push_back(s.vertices[0].y);
  }
  ASSERT_EQ(grey.size(), 2u);
  const double y0 = std::min(grey[0], grey[1]);
  const double y_limit = std::max(grey[0], grey[1]);
  const double per_metre = (y_limit - y0) / app.scene().vehicle.clearance;
  double top = -2.0;
  for (const Vec2& v : blue->vertices) top = std::max(top, v.y);
  for (int j = 1; j <= n; ++j) {
    const Vec2 pb = blue->vertices[static_cast<std::size_t>(2 * j - 1)];
    const Vec2 bb = black->vertices[static_cast<std::size_t>(2 * j - 1)];
    // Clearances above the axis run along its top.
    EXPECT_NEAR(pb.y, std::min(y0 + per_metre * point[j], top), 1e-9) << j;
    EXPECT_NEAR(bb.y, std::min(y0 + per_metre * body[j], top), 1e-9) << j;
  }
  handle_special_key(app, scene.console(), SPECIAL_KEY_F8);
  EXPECT_TRUE(same_frame(plain, frame_of(app)));
}

}  // namespace
}  // namespace agv

namespace agv {
namespace {

// F4 with F8 before mode 'A': where the shortest forward path, planned without obstacles, first enters an
// outline, a cross and what it crosses.
TEST(VerdictView, ForwardPathSaysWhereItCrossesAnObstacle) {
  testing::Scene scene;
  scene.type("\r\rT");
  AppState& app = scene.app();
  handle_special_key(app, scene.console(), SPECIAL_KEY_F4);
  const auto scratch = std::make_unique<VerdictScratch>();
  prepare_verdicts(app, *scratch);
  std::vector<double> point(static_cast<std::size_t>(app.scene().forward_samples.sample_count + 1));
  const PathVerdict v = judge_forward_path(app, *scratch, point);
  const VerdictReason* r = find_reason(v, VerdictKind::CLEARANCE);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->value, 0.0);
  const auto inside = std::find(point.begin(), point.end(), 0.0);
  ASSERT_NE(inside, point.end());
  const PathSample& q = app.scene().forward_samples.samples[static_cast<std::size_t>(inside - point.begin())];
  const std::string words = "SF crosses obstacle " + std::to_string(r->slot) + " (";
  const auto said = [&](const RecordedFrame& f) {
    return std::count_if(f.texts.begin(), f.texts.end(),
                         [&](const RecordedText& t) { return t.text.rfind(words, 0) == 0; });
  };
  EXPECT_EQ(said(frame_of(app)), 0);
  handle_special_key(app, scene.console(), SPECIAL_KEY_F8);
  const RecordedFrame f = frame_of(app);
  EXPECT_TRUE(has_cross_at(f, mapped(app, q.x, q.y)));
  EXPECT_EQ(said(f), 1);
}

}  // namespace
}  // namespace agv

namespace agv {
namespace {

// The verdicts are judged on the key path (F8, F3, F4, a new candidate list, a path run): none of it
// allocates, nor do the keys after it.
TEST(VerdictView, KeysWithTheVerdictsShownAllocateNothing) {
  testing::Scene scene;
  scene.type("\r\rTS 3\r  y3 F\r");
  AppState& app = scene.app();
  const testing::AllocationCount count;
  handle_special_key(app, scene.console(), SPECIAL_KEY_F8);
  handle_special_key(app, scene.console(), SPECIAL_KEY_F4);
  scene.type("  y");
  scene.type("f");
  handle_special_key(app, scene.console(), SPECIAL_KEY_F3);
  scene.type("sssssh");
  const long allocations = count.so_far();
  EXPECT_EQ(app.session.ui.mode, MODE_RUN);
  EXPECT_TRUE(app.session.verdicts.paths_current);
  EXPECT_TRUE(app.session.verdicts.forward_current);
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace agv
