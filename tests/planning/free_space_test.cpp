#include "planning/free_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/constants.h"
#include "geometry/placement.h"
#include "planning/forward_path.h"

namespace agv {
namespace {

constexpr double TRUE_TWO_PI = 2 * std::numbers::pi;

struct Plan {
  FreeSpacePath path;
  FreePathSteps steps;
  PlanStatus result = PlanStatus::FITS;
};

Plan plan(const Pose& start, const Pose& final_pose) {
  Plan p;
  p.result = plan_free_space_path(start, final_pose, p.path, p.steps);
  return p;
}

// Drives the word as a vehicle would: exact circular arcs of the signed curvature kind / radius.
Pose drive(const Pose& start, const FreeSpacePath& path) {
  Pose p = start;
  for (int i = 0; i < 3; ++i) {
    const double L = path.length[i];
    if (path.kind[i] == 0) {
      p.x += L * std::cos(p.theta);
      p.y += L * std::sin(p.theta);
      continue;
    }
    const double rho = path.radius / path.kind[i];  // signed: positive turns left
    const double cx = p.x - rho * std::sin(p.theta);
    const double cy = p.y + rho * std::cos(p.theta);
    p.theta += L / rho;
    p.x = cx + rho * std::sin(p.theta);
    p.y = cy - rho * std::cos(p.theta);
  }
  return p;
}

double heading_gap(double a, double b) { return std::fabs(std::remainder(a - b, TRUE_TWO_PI)); }

double dist(const Pose& a, const Pose& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The four circle-straight-circle words in the normalised frame of the start-to-final line, with the true
// 2 pi; a different construction from the one under test.
struct Csc {
  bool ok = false;
  std::array<int, 3> kind{};
  std::array<double, 3> length{};
  double total() const { return length[0] + length[1] + length[2]; }
};

double mod2pi(double a) {
  const double r = std::fmod(a, TRUE_TWO_PI);
  return r < 0 ? r + TRUE_TWO_PI : r;
}

std::array<Csc, 4> independent_csc(const Pose& s, const Pose& f) {
  const double dx = f.x - s.x, dy = f.y - s.y;
  const double d = std::hypot(dx, dy) / PATH_RADIUS;
  const double th = mod2pi(std::atan2(dy, dx));
  const double al = mod2pi(s.theta - th), be = mod2pi(f.theta - th);
  const double sa = std::sin(al), sb = std::sin(be), ca = std::cos(al), cb = std::cos(be);
  const double cab = std::cos(al - be);
  std::array<Csc, 4> out;
  auto set = [&](int w, std::array<int, 3> kind, double t, double p, double q) {
    out[w] = {true, kind, {t * PATH_RADIUS, p * PATH_RADIUS, q * PATH_RADIUS}};
  };
  // LSL
  if (double p2 = 2 + d * d - 2 * cab + 2 * d * (sa - sb); p2 >= 0) {
    const double t1 = std::atan2(cb - ca, d + sa - sb);
    set(0, {1, 0, 1}, mod2pi(-al + t1), std::sqrt(p2), mod2pi(be - t1));
  }
  // RSR
  if (double p2 = 2 + d * d - 2 * cab + 2 * d * (sb - sa); p2 >= 0) {
    const double t1 = std::atan2(ca - cb, d - sa + sb);
    set(1, {-1, 0, -1}, mod2pi(al - t1), std::sqrt(p2), mod2pi(-be + t1));
  }
  // LSR
  if (double p2 = -2 + d * d + 2 * cab + 2 * d * (sa + sb); p2 >= 0) {
    const double p = std::sqrt(p2);
    const double t2 = std::atan2(-ca - cb, d + sa + sb) - std::atan2(-2.0, p);
    set(2, {1, 0, -1}, mod2pi(-al + t2), p, mod2pi(-be + t2));
  }
  // RSL
  if (double p2 = d * d - 2 + 2 * cab - 2 * d * (sa + sb); p2 >= 0) {
    const double p = std::sqrt(p2);
    const double t2 = std::atan2(ca + cb, d - sa - sb) - std::atan2(2.0, p);
    set(3, {-1, 0, 1}, mod2pi(al - t2), p, mod2pi(be - t2));
  }
  return out;
}

// Seeded pose pairs: positions anywhere in the 16 m field, headings on the key grid of PI * 0.05 out to
// four turns either way, plus the aligned, parallel and anti-parallel pairs that random draws miss.
std::vector<std::pair<Pose, Pose>> pose_pairs() {
  std::mt19937_64 gen(20261218);
  auto unit = [&] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; };
  auto coord = [&] { return -8.0 + 16.0 * unit(); };
  auto heading = [&] { return static_cast<int>(gen() % 321) - 160; };  // steps of PI * 0.05
  std::vector<std::pair<Pose, Pose>> pairs;
  for (int n = 0; n < 1200; ++n) {
    const Pose s{coord(), coord(), heading() * (PI * 0.05)};
    const Pose f{coord(), coord(), heading() * (PI * 0.05)};
    pairs.emplace_back(s, f);
  }
  for (int k = -80; k <= 80; k += 5) {
    const double th = k * (PI * 0.05);
    pairs.push_back({{0, 0, th}, {4 * std::cos(th), 4 * std::sin(th), th}});    // straight ahead
    pairs.push_back({{0, 0, th}, {-3 * std::cos(th), -3 * std::sin(th), th}});  // straight behind
    pairs.push_back({{1, -2, th}, {3, 5, th + 20 * (PI * 0.05)}});              // anti-parallel
    pairs.push_back({{1, -2, th}, {1, -2, th - 15 * (PI * 0.05)}});             // turn on the spot
    pairs.push_back({{-6, -6, th}, {6, 6, th + 40 * (PI * 0.05)}});             // a whole turn apart
  }
  return pairs;
}

TEST(FreeSpacePath, DefaultPosesTakeRightStraightRight) {
  const Pose p0{-6, -6, 90 * DEG_FACTOR};
  const Pose pf{6, 6, 0};
  Plan p = plan(p0, pf);
  EXPECT_EQ(p.result, PlanStatus::FITS);
  EXPECT_EQ(p.path.word, 3);
  EXPECT_EQ(p.path.kind, (std::array<int, 3>{-1, 0, -1}));
  EXPECT_EQ(p.path.total_length, 17.12714551237323);
  EXPECT_EQ(p.path.radius, 1.0);
  EXPECT_EQ(p.path.path_curvature, 1.0);
  EXPECT_EQ(p.path.path_steer_angle, std::atan2(1.0, 1.0));
  EXPECT_EQ(p.path.curvature, (std::array<double, 3>{1.0, 0.0, 1.0}));
  EXPECT_EQ(p.path.steer_angle, (std::array<double, 3>{std::atan2(1.0, 1.0), 0.0, std::atan2(1.0, 1.0)}));
  EXPECT_EQ(p.steps.count[0][3], 855);
  EXPECT_EQ(p.steps.count[1][3], 887);
  EXPECT_EQ(p.steps.count[2][3], 855);
}

TEST(FreeSpacePath, StraightAheadIsAllStraight) {
  // Word 0's arcs come out about 1e-16 and tie with word 2's; the earlier word keeps the tie.
  Plan p = plan({0, 0, 0}, {5, 0, 0});
  EXPECT_EQ(p.result, PlanStatus::FITS);
  EXPECT_EQ(p.path.word, 0);
  EXPECT_DOUBLE_EQ(p.path.total_length, 5.0);
  EXPECT_DOUBLE_EQ(p.path.length[1], 5.0);
  EXPECT_LT(p.path.length[0], 1e-15);
  EXPECT_LT(p.path.length[2], 1e-15);
  EXPECT_EQ(p.steps.count[0], (std::array<int, 4>{0, 250, 0, 250}));
  std::array<FreePathWord, FREE_PATH_WORDS> words;
  evaluate_free_path_words({0, 0, 0}, {5, 0, 0}, words);
  EXPECT_EQ(words[2].cost, words[0].cost);
  EXPECT_EQ(words[2].length, (std::array<double, 3>{0, 5, 0}));
}

TEST(FreeSpacePath, SixtyMetresAheadIsRefusedAsTooLong) {
  Plan p = plan({0, 0, 0}, {60, 0, 0});
  EXPECT_EQ(p.result, PlanStatus::TOO_LONG);
  EXPECT_NEAR(p.path.total_length, 60.0, 1e-12);  // the path itself is kept
  EXPECT_EQ(p.steps.count[0][3], 3000);
}

TEST(FreeSpacePath, WholeTurnsOfEitherHeadingChangeNothing) {
  // Headings are never normalised; 40 key steps are a whole turn (2 PI, not the stored TWO_PI).
  struct Case {
    const char* name;
    Pose s, f;
  };
  const Case cases[] = {
      {"default poses", {-6, -6, 90 * DEG_FACTOR}, {6, 6, 0}},
      // North to south with the first arc exactly 0: any rounding below 0 must not become a full turn.
      {"zero first arc", {1, -2, 10 * (PI * 0.05)}, {3, 5, 30 * (PI * 0.05)}},
  };
  for (const Case& c : cases) {
    const Plan ref = plan(c.s, c.f);
    for (int turns : {-3, -2, -1, 1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", turns " + std::to_string(turns));
      const double full = turns * 40 * (PI * 0.05);
      for (const auto& [s, f] : {std::pair{Pose{c.s.x, c.s.y, c.s.theta + full}, c.f},
                                 std::pair{c.s, Pose{c.f.x, c.f.y, c.f.theta + full}}}) {
        const Plan p = plan(s, f);
        // Words may swap on a tie (here L S R and R S R are the same path); the length may not.
        EXPECT_NEAR(p.path.total_length, ref.path.total_length, 1e-7);
        EXPECT_EQ(p.steps.count, ref.steps.count);
      }
    }
  }
}

TEST(FreeSpacePath, FinalPoseTurnedClockwiseFifteenTimesStaysForward) {
  // With the heading difference unreduced (-3.93 rad), the single arc of the last case came out with a
  // negative radius and a negative length, and its negative total won.
  const double th = -15 * (PI * 0.05);
  struct Case {
    Pose s, f;
  };
  const Case cases[] = {
      {{-6, -6, 90 * DEG_FACTOR}, {6, 6, th}},
      {{-6, -6, 90 * DEG_FACTOR}, {-3, 4, th}},
      {{0, -6, 90 * DEG_FACTOR}, {-5 * std::sqrt(0.5), -5 * std::sqrt(0.5), th}},
  };
  for (const Case& c : cases) {
    const Plan p = plan(c.s, c.f);
    for (double L : p.path.length) EXPECT_GE(L, 0.0);
    EXPECT_GE(p.path.radius, PATH_RADIUS);
    EXPECT_GE(p.path.total_length, dist(c.s, c.f));
    const Pose end = drive(c.s, p.path);
    EXPECT_LT(dist(end, c.f), 1e-6);
    EXPECT_LT(heading_gap(end.theta, c.f.theta), 1e-6);
  }
  std::array<FreePathWord, FREE_PATH_WORDS> words;
  evaluate_free_path_words(cases[2].s, cases[2].f, words);
  // Reduced, the difference is a left turn of 2.36 rad: word 10, the 5 m leg setting the radius.
  EXPECT_NEAR(words[10].radius, 5 / std::tan(15 * (PI * 0.05) / 2), 1e-6);
  EXPECT_NEAR(words[10].length[0], 1.0, 1e-6);
  EXPECT_NEAR(words[10].length[1], 15 * (PI * 0.05) * words[10].radius, 1e-6);
  EXPECT_EQ(words[11].cost, UNSET_COST);
}

// The single-arc words win only on ties with the turning-circle words, so they are checked as words.
TEST(FreePathWords, SingleArcJoinsCrossingHeadingLines) {
  const double q = PI * 0.05;
  struct Case {
    const char* name;
    Pose s, f;
    int word;
    std::array<double, 3> length;
    double radius;
  };
  // Heading lines cross ahead of both poses; the shorter leg to the crossing sets the radius.
  const Case cases[] = {
      {"left, first straight 0", {0, 0, 0}, {2, 5, 10 * q}, 8, {0, PI, 3}, 2},
      {"right, first straight 0", {0, 0, 0}, {2, -5, -10 * q}, 9, {0, PI, 3}, 2},
      {"left, last straight 0", {0, 0, 0}, {5, 2, 10 * q}, 10, {3, PI, 0}, 2},
      {"right, last straight 0", {0, 0, 0}, {5, -2, -10 * q}, 11, {3, PI, 0}, 2},
      {"start a whole turn on", {0, 0, 40 * q}, {2, -5, -10 * q}, 9, {0, PI, 3}, 2},
      {"final two turns back", {0, 0, 0}, {2, 5, 10 * q - 80 * q}, 8, {0, PI, 3}, 2},
      // Legs exactly equal while turning right: as word 8 this was a left arc on a negative radius.
      {"equal legs, turning right",
       {-1, 0, 5 * q},
       {1, 0, -5 * q},
       9,
       {0, HALF_PI * std::sqrt(2.0), 0},
       std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<FreePathWord, FREE_PATH_WORDS> words;
    evaluate_free_path_words(c.s, c.f, words);
    for (int w = 8; w < 12; ++w) {
      if (w != c.word) {
        EXPECT_EQ(words[w].cost, UNSET_COST) << w;
      }
    }
    const FreePathWord& got = words[c.word];
    EXPECT_NEAR(got.radius, c.radius, 1e-6);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.length[i], c.length[i], 1e-6) << i;
    EXPECT_EQ(got.cost, got.length[0] + got.length[1] + got.length[2]);
  }
}

TEST(FreePathWords, SingleArcRefusals) {
  const double q = PI * 0.05;
  constexpr double R = REJECTED_COST, U = UNSET_COST;
  struct Case {
    const char* name;
    Pose s, f;
    std::array<double, 4> cost;  // words 8 to 11
  };
  const Case cases[] = {
      {"parallel", {0, 0, 0}, {5, 3, 40 * q}, {R, R, R, R}},
      {"anti-parallel", {0, 0, 0}, {5, 3, 20 * q}, {R, R, R, R}},
      {"crossing behind the start", {0, 0, 0}, {-2, 5, 10 * q}, {R, U, U, U}},
      {"crossing after the final pose", {0, 0, 0}, {2, -5, 10 * q}, {R, U, U, U}},
      {"radius below 1 m", {0, 0, 0}, {0.5, 3, 10 * q}, {NOT_FEASIBLE_COST, U, U, U}},
  };
  for (const Case& c : cases) {
    std::array<FreePathWord, FREE_PATH_WORDS> words;
    evaluate_free_path_words(c.s, c.f, words);
    for (int w = 8; w < 12; ++w) EXPECT_EQ(words[w].cost, c.cost[w - 8]) << c.name << ", word " << w;
  }
}

TEST(FreePathWords, StraightFirstWordsStandInOnlyWhenTheirPartnerCannot) {
  std::array<FreePathWord, FREE_PATH_WORDS> words;
  // Start-left and final-right circles 1 m apart: word 0 cannot be built, so word 1 is tried.
  evaluate_free_path_words({0, 0, 0}, {1, 1, 0}, words);
  EXPECT_EQ(words[0].cost, NOT_FEASIBLE_COST);
  EXPECT_LT(words[1].cost, NOT_FEASIBLE_COST);
  evaluate_free_path_words({0, 0, 0}, {1, -1, 0}, words);
  EXPECT_EQ(words[4].cost, NOT_FEASIBLE_COST);
  EXPECT_LT(words[5].cost, NOT_FEASIBLE_COST);
  evaluate_free_path_words({0, 0, 0}, {6, 3, 0}, words);
  EXPECT_LT(words[0].cost, NOT_FEASIBLE_COST);
  EXPECT_EQ(words[1].cost, NOT_FEASIBLE_COST);
  EXPECT_LT(words[4].cost, NOT_FEASIBLE_COST);
  EXPECT_EQ(words[5].cost, NOT_FEASIBLE_COST);
}

TEST(FreeSpacePath, ParallelHeadingsNeverGiveASingleArc) {
  for (int k = -80; k <= 80; k += 10) {
    const double th = k * (PI * 0.05);
    for (const Pose f :
         {Pose{3, 4, th}, Pose{3, 4, th + 20 * (PI * 0.05)}, Pose{-5, 1, th - 60 * (PI * 0.05)}}) {
      const Plan p = plan({0, 0, th}, f);
      EXPECT_LT(p.path.word, 8) << k;
    }
  }
}

TEST(FreeSpacePath, PropertiesOverSeededPosePairs) {
  const auto pairs = pose_pairs();
  ASSERT_GE(pairs.size(), 1000u);
  int after_first_failure = 0;
  for (const auto& [s, f] : pairs) {
    const Plan p = plan(s, f);
    const std::string where = "from (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ", " +
                              std::to_string(s.theta) + ") to (" + std::to_string(f.x) + ", " +
                              std::to_string(f.y) + ", " + std::to_string(f.theta) + ")";
    SCOPED_TRACE(where);

    std::array<FreePathWord, FREE_PATH_WORDS> words;
    evaluate_free_path_words(s, f, words);
    double cheapest = REJECTED_COST;
    for (int w = 0; w < FREE_PATH_WORDS; ++w) {
      const FreePathWord& word = words[w];
      cheapest = std::min(cheapest, word.cost);
      if (word.cost >= NOT_FEASIBLE_COST) continue;
      // Every built word is a forward path that arrives, not only the chosen one.
      for (int i = 0; i < 3; ++i) {
        EXPECT_GE(word.length[i], 0.0) << "word " << w;
        if (w < 8 && FREE_PATH_WORD_KINDS[w][i] != 0) {
          EXPECT_LT(word.length[i], TWO_PI * PATH_RADIUS) << w;
        }
      }
      FreeSpacePath as_path;
      as_path.kind = FREE_PATH_WORD_KINDS[w];
      as_path.length = word.length;
      as_path.radius = word.radius;
      const Pose e = drive(s, as_path);
      // Each whole turn taken off with the stored TWO_PI leaves 4e-9 rad, which a wide arc magnifies.
      EXPECT_LT(dist(e, f), 1e-6 * word.radius) << "word " << w;
      EXPECT_LT(heading_gap(e.theta, f.theta), 1e-6) << "word " << w;
    }
    EXPECT_EQ(p.path.total_length, cheapest);

    ASSERT_GE(p.path.word, 0);
    ASSERT_LT(p.path.word, FREE_PATH_WORDS);
    EXPECT_LT(p.path.total_length, NOT_FEASIBLE_COST);
    for (double L : p.path.length) EXPECT_GE(L, 0.0);
    EXPECT_GE(p.path.radius, PATH_RADIUS);
    EXPECT_EQ(p.path.total_length, p.path.length[0] + p.path.length[1] + p.path.length[2]);

    const Pose end = drive(s, p.path);
    EXPECT_LT(dist(end, f), 1e-6);
    EXPECT_LT(heading_gap(end.theta, f.theta), 1e-6);

    EXPECT_GE(p.path.total_length, dist(s, f) - 1e-9);
    double best = NOT_FEASIBLE_COST;
    for (const Csc& w : independent_csc(s, f)) {
      if (!w.ok) continue;
      // The reference words must be real paths too, or the bound below would prove nothing.
      FreeSpacePath as_path;
      as_path.kind = w.kind;
      as_path.length = w.length;
      as_path.radius = PATH_RADIUS;
      const Pose e = drive(s, as_path);
      EXPECT_LT(dist(e, f), 1e-6);
      EXPECT_LT(heading_gap(e.theta, f.theta), 1e-6);
      best = std::min(best, w.total());
    }
    EXPECT_LE(p.path.total_length, best + 1e-6);

    // The step plan follows the lengths: each model's steps add up to its segment durations.
    for (int q = 0; q < 3; ++q) {
      for (int i = 0; i < 3; ++i) {
        const double T = (q == 1 && p.path.kind[i] != 0)
                             ? p.path.length[i] / std::cos(p.path.path_steer_angle)
                             : p.path.length[i];
        EXPECT_NEAR(p.steps.count[q][i] * p.steps.step[q][i], T < STEP_EPSILON ? 0.0 : T, 1e-9);
      }
    }
    // Refused exactly when a model's plan needs MAX_PATH_STEPS steps or more.
    bool fits = true;
    for (int q = 0; q < 3; ++q) fits = fits && p.steps.count[q][3] < MAX_PATH_STEPS;
    EXPECT_EQ(p.result == PlanStatus::FITS, fits);
    if (::testing::Test::HasFailure() && ++after_first_failure > 5) break;
  }
}

// An independent reference of the shortest forward path of bounded curvature: the six Dubins words in
// their normalised form (distances over the radius), after Shkel and Lumelsky.
double turn_mod(double a) { return a - 2 * M_PI * std::floor(a / (2 * M_PI)); }

double dubins_reference(const Pose& a, const Pose& b, double r) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double d = std::hypot(dx, dy) / r;
  const double th = std::atan2(dy, dx);
  const double al = turn_mod(a.theta - th), be = turn_mod(b.theta - th);
  const double sa = std::sin(al), sb = std::sin(be), ca = std::cos(al), cb = std::cos(be),
               cab = std::cos(al - be);
  double best = std::numeric_limits<double>::infinity();
  const auto take = [&](double t, double p, double q) { best = std::min(best, t + p + q); };
  {  // LSL
    const double p2 = 2 + d * d - 2 * cab + 2 * d * (sa - sb);
    if (p2 >= 0) {
      const double tmp = std::atan2(cb - ca, d + sa - sb);
      take(turn_mod(-al + tmp), std::sqrt(p2), turn_mod(be - tmp));
    }
  }
  {  // RSR
    const double p2 = 2 + d * d - 2 * cab + 2 * d * (sb - sa);
    if (p2 >= 0) {
      const double tmp = std::atan2(ca - cb, d - sa + sb);
      take(turn_mod(al - tmp), std::sqrt(p2), turn_mod(-be + tmp));
    }
  }
  {  // LSR
    const double p2 = -2 + d * d + 2 * cab + 2 * d * (sa + sb);
    if (p2 >= 0) {
      const double p = std::sqrt(p2);
      const double tmp = std::atan2(-ca - cb, d + sa + sb) - std::atan2(-2.0, p);
      take(turn_mod(-al + tmp), p, turn_mod(-turn_mod(be) + tmp));
    }
  }
  {  // RSL
    const double p2 = d * d - 2 + 2 * cab - 2 * d * (sa + sb);
    if (p2 >= 0) {
      const double p = std::sqrt(p2);
      const double tmp = std::atan2(ca + cb, d - sa - sb) - std::atan2(2.0, p);
      take(turn_mod(al - tmp), p, turn_mod(be - tmp));
    }
  }
  {  // RLR
    const double tmp = (6 - d * d + 2 * cab + 2 * d * (sa - sb)) / 8;
    if (std::fabs(tmp) <= 1) {
      const double p = turn_mod(2 * M_PI - std::acos(tmp));
      const double t = turn_mod(al - std::atan2(ca - cb, d - sa + sb) + turn_mod(p / 2));
      take(t, p, turn_mod(al - be - t + turn_mod(p)));
    }
  }
  {  // LRL
    const double tmp = (6 - d * d + 2 * cab + 2 * d * (sb - sa)) / 8;
    if (std::fabs(tmp) <= 1) {
      const double p = turn_mod(2 * M_PI - std::acos(tmp));
      const double t = turn_mod(-al - std::atan2(ca - cb, d + sa - sb) + p / 2);
      take(t, p, turn_mod(turn_mod(be) - al - t + turn_mod(p)));
    }
  }
  return best * r;
}

// The vehicle's turning radius and wheelbase: the turning circles, the free-space path's arcs and its
// steering target, and the shortest forward path (against the reference above) all take them.
TEST(FreeSpacePath, TurningRadiusAndWheelbaseOfTheVehicle) {
  struct Case {
    double radius, wheelbase;
  };
  std::mt19937 rng(22);
  std::uniform_real_distribution<double> place(-6.0, 6.0), turn(-PI, PI);
  for (const Case& c : {Case{1.0, 1.0}, Case{1.5, 1.0}, Case{0.6, 1.3}, Case{3.0, 2.0}}) {
    SCOPED_TRACE(::testing::Message() << "radius " << c.radius << ", wheelbase " << c.wheelbase);
    auto world = std::make_unique<WorldContours>();
    int standard = 0;
    for (int trial = 0; trial < 40; ++trial) {
      const Pose a{place(rng), place(rng), turn(rng)};
      const Pose b{place(rng), place(rng), turn(rng)};
      place_turning_circles(*world, START_LEFT_SLOT, a, c.radius);
      const WorldSlot& left = world->slots[START_LEFT_SLOT];
      ASSERT_EQ(left.contour.count, static_cast<int>((TWO_PI + COUNT_EPSILON) / (SAMPLE_STEP / c.radius)));
      for (int i = 0; i < left.contour.count; i += 11) {
        const Vec2 q = left.contour.points[static_cast<std::size_t>(i)];
        EXPECT_NEAR(std::hypot(q.x - left.circle_centre.x, q.y - left.circle_centre.y), c.radius, 1e-9);
      }
      FreeSpacePath path;
      FreePathSteps steps;
      plan_free_space_path(a, b, path, steps, c.radius, c.wheelbase);
      EXPECT_GE(path.radius, c.radius - 1e-12);
      if (path.word < 8) {
        EXPECT_EQ(path.radius, c.radius);
        standard += 1;
      }
      EXPECT_EQ(path.path_steer_angle, std::atan2(c.wheelbase, path.radius));
      EXPECT_EQ(path.wheelbase, c.wheelbase);
      const ForwardPath f = shortest_forward_path(a, b, c.radius);
      EXPECT_NEAR(f.total_length, dubins_reference(a, b, c.radius), 1e-9);
    }
    EXPECT_GT(standard, 10);
  }
}

TEST(SplitDuration, CutsIntoWholeStepsOfAboutDt) {
  struct Case {
    double T;
    int n;
    double h;
  };
  const Case cases[] = {
      {0.5, 25, 0.02},                                        // trunc((0.5 + 0.0001) / 0.02)
      {0.01, 1, 0.01},                                        // shorter than one step: one step of its own
      {0.00009, 0, 0.0},                                      // below STEP_EPSILON: no step
      {-0.00009, 0, 0.0},   {STEP_EPSILON, 1, STEP_EPSILON},  // the limit itself is a step
      {0.0399, 2, 0.01995},                                   // the epsilon lifts 1.995 steps to 2
      {0.0398, 1, 0.0398},  {-0.5, 25, -0.02},                // h keeps the sign of T
      {17.0, 850, 0.02},
  };
  for (const Case& c : cases) {
    const StepSplit s = split_duration(c.T, TIME_STEP);
    EXPECT_EQ(s.n, c.n) << c.T;
    EXPECT_DOUBLE_EQ(s.h, c.h) << c.T;
  }
}

TEST(SplitFreePath, ModelTwoArcsLastLongerAndModelsOneAndThreeAgree) {
  FreeSpacePath path;
  path.kind = {1, 0, -1};
  path.length = {1.5, 0.5, 0.75};
  path.radius = 1.0;
  path.path_steer_angle = std::atan2(1.0, 1.0);
  FreePathSteps steps;
  ASSERT_EQ(split_free_path(path, steps), PlanStatus::FITS);
  EXPECT_EQ(steps.count[0], (std::array<int, 4>{75, 25, 37, 137}));
  EXPECT_EQ(steps.count[0], steps.count[2]);
  EXPECT_EQ(steps.step[0], steps.step[2]);
  // 1.5 / cos(pi/4) = 2.1213 s and 0.75 / cos(pi/4) = 1.0607 s; the straight is unchanged.
  EXPECT_EQ(steps.count[1], (std::array<int, 4>{106, 25, 53, 184}));
  EXPECT_DOUBLE_EQ(steps.step[1][0] * 106, 1.5 / std::cos(std::atan2(1.0, 1.0)));
  EXPECT_EQ(steps.step[1][1], steps.step[0][1]);
}

TEST(SplitFreePath, TwoThousandNineHundredNinetyNineStepsFitAndThreeThousandDoNot) {
  struct Case {
    double straight;
    int total;
    bool fits;
  };
  const Case cases[] = {{59.98, 2999, true}, {60.0, 3000, false}, {70.0, 3500, false}};
  for (const Case& c : cases) {
    FreeSpacePath path;
    path.kind = {1, 0, 1};
    path.length = {0.0, c.straight, 0.0};
    path.radius = 1.0;
    path.path_steer_angle = std::atan2(1.0, 1.0);
    FreePathSteps steps;
    for (auto& row : steps.count) row[3] = -7;  // stale totals from an earlier plan
    EXPECT_EQ(split_free_path(path, steps), c.fits ? PlanStatus::FITS : PlanStatus::TOO_LONG) << c.straight;
    EXPECT_EQ(steps.count[0][3], c.total);
    // A refusal in the first model leaves the later totals as they were.
    EXPECT_EQ(steps.count[1][3], c.fits ? c.total : -7);
    EXPECT_EQ(steps.count[2][3], c.fits ? c.total : -7);
  }
}

TEST(SplitFreePath, RefusalInTheSecondModelKeepsTheThirdTotal) {
  // A quarter turn and 58 m: models 1 and 3 need 2978 steps, model 2's slower arc 3011.
  FreeSpacePath path;
  FreePathSteps steps;
  steps.count[2][3] = 1234;  // from an earlier plan
  EXPECT_EQ(plan_free_space_path({0, 0, HALF_PI}, {59, 1, 0}, path, steps), PlanStatus::TOO_LONG);
  EXPECT_EQ(steps.count[0][3], 2978);
  EXPECT_EQ(steps.count[1][3], 3011);
  EXPECT_EQ(steps.count[2][3], 1234);
}

}  // namespace
}  // namespace agv
