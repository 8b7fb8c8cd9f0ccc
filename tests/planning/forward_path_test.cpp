#include "planning/forward_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "planning/free_space.h"

namespace agv {
namespace {

// ---- The six words written plainly, in the frame where the start lies at the origin and the final pose
// on the +x axis, d turning radii away; alpha and beta are the two headings in that frame. -------------

constexpr double TURN = 2 * std::numbers::pi;
constexpr double NONE = std::numeric_limits<double>::infinity();

double turn_of(double x) {
  const double a = x - TURN * std::floor(x / TURN);
  return a >= TURN - 1e-12 * (1.0 + std::fabs(x)) ? 0.0 : a;
}

struct Plain {
  double t = NONE, p = NONE, q = NONE;  // in radii; NONE when the word does not exist
  double total() const { return t + p + q; }
};

Plain plain_lsl(double d, double a, double b) {
  const double tmp = 2 + d * d - 2 * (std::cos(a - b) - d * (std::sin(a) - std::sin(b)));
  if (tmp < 0) return {};
  const double th = std::atan2(std::cos(b) - std::cos(a), d + std::sin(a) - std::sin(b));
  return {turn_of(th - a), std::sqrt(tmp), turn_of(b - th)};
}
Plain plain_rsr(double d, double a, double b) {
  const double tmp = 2 + d * d - 2 * (std::cos(a - b) - d * (std::sin(b) - std::sin(a)));
  if (tmp < 0) return {};
  const double th = std::atan2(std::cos(a) - std::cos(b), d - std::sin(a) + std::sin(b));
  return {turn_of(a - th), std::sqrt(tmp), turn_of(th - b)};
}
Plain plain_lsr(double d, double a, double b) {
  const double tmp = -2 + d * d + 2 * (std::cos(a - b) + d * (std::sin(a) + std::sin(b)));
  if (tmp < 0) return {};
  const double p = std::sqrt(tmp);
  const double th = std::atan2(-std::cos(a) - std::cos(b), d + std::sin(a) + std::sin(b)) - std::atan2(-2, p);
  return {turn_of(th - a), p, turn_of(th - b)};
}
Plain plain_rsl(double d, double a, double b) {
  const double tmp = d * d - 2 + 2 * (std::cos(a - b) - d * (std::sin(a) + std::sin(b)));
  if (tmp < 0) return {};
  const double p = std::sqrt(tmp);
  const double th = std::atan2(std::cos(a) + std::cos(b), d - std::sin(a) - std::sin(b)) - std::atan2(2, p);
  return {turn_of(a - th), p, turn_of(b - th)};
}
Plain plain_rlr(double d, double a, double b) {
  const double tmp = (6 - d * d + 2 * (std::cos(a - b) + d * (std::sin(a) - std::sin(b)))) / 8;
  if (std::fabs(tmp) > 1) return {};
  const double p = TURN - std::acos(tmp);
  const double th = std::atan2(std::cos(a) - std::cos(b), d - std::sin(a) + std::sin(b));
  const double t = turn_of(a - th + p / 2);
  return {t, p, turn_of(a - b - t + p)};
}
Plain plain_lrl(double d, double a, double b) {
  const double tmp = (6 - d * d + 2 * (std::cos(a - b) - d * (std::sin(a) - std::sin(b)))) / 8;
  if (std::fabs(tmp) > 1) return {};
  const double p = TURN - std::acos(tmp);
  const double th = std::atan2(std::cos(b) - std::cos(a), d + std::sin(a) - std::sin(b));
  const double t = turn_of(th - a + p / 2);
  return {t, p, turn_of(b - a - t + p)};
}

// Per word in the module's order (LSR, LSL, RSR, RSL, LRL, RLR), lengths in metres.
std::array<Plain, FORWARD_PATH_WORDS> plain_words(const Pose& s, const Pose& f, double r) {
  const double dx = f.x - s.x;
  const double dy = f.y - s.y;
  const double d = std::sqrt(dx * dx + dy * dy) / r;
  const double th = std::atan2(dy, dx);
  const double a = turn_of(s.theta - th);
  const double b = turn_of(f.theta - th);
  std::array<Plain, FORWARD_PATH_WORDS> w = {plain_lsr(d, a, b), plain_lsl(d, a, b), plain_rsr(d, a, b),
                                             plain_rsl(d, a, b), plain_lrl(d, a, b), plain_rlr(d, a, b)};
  for (Plain& p : w) {
    if (p.t == NONE) continue;
    p.t *= r;
    p.p *= r;
    p.q *= r;
  }
  return w;
}

// ---- Seeded pose pairs ----------------------------------------------------------------------------

struct Pair {
  Pose start, final_pose;
};

// Anywhere in the field, or close together (where three turns win most often); headings unnormalised.
Pair random_pair(std::mt19937_64& rng, bool close) {
  std::uniform_real_distribution<double> field(-8.0, 8.0);
  std::uniform_real_distribution<double> near(-2.8, 2.8);
  std::uniform_real_distribution<double> heading(-3 * TURN, 3 * TURN);
  Pair p;
  p.start = {field(rng), field(rng), heading(rng)};
  p.final_pose = close ? Pose{p.start.x + near(rng), p.start.y + near(rng), heading(rng)}
                       : Pose{field(rng), field(rng), heading(rng)};
  return p;
}

double heading_gap(double a, double b) { return std::fabs(std::remainder(a - b, TURN)); }

TEST(ForwardPath, AgreesWithThePlainWordsOnSeededPairs) {
  std::mt19937_64 rng(20261218);
  constexpr int PAIRS = 12000;
  int three_turn_wins = 0;
  int close_three_turn_wins = 0;
  int shorter_than_free = 0;
  for (int i = 0; i < PAIRS; ++i) {
    const bool close = i % 3 == 0;
    const double r = i % 10 == 9 ? 2.5 : 1.0;
    const Pair pair = random_pair(rng, close);
    SCOPED_TRACE(testing::Message() << "pair " << i << " r " << r);
    const auto plain = plain_words(pair.start, pair.final_pose, r);
    double plain_best = NONE;
    int plain_word = -1;
    for (int w = 0; w < FORWARD_PATH_WORDS; ++w) {
      if (plain[w].total() < plain_best) {
        plain_best = plain[w].total();
        plain_word = w;
      }
      std::array<double, 3> length{};
      const bool exists = forward_word(static_cast<ForwardWord>(w), pair.start, pair.final_pose, r, length);
      if (w < 4) {
        // The crossing words exist exactly when the plain ones do (away from the touching circles).
        if (plain[w].t == NONE) {
          EXPECT_FALSE(exists && length[1] > 1e-6) << FORWARD_WORD_NAMES[w];
          continue;
        }
        ASSERT_TRUE(exists || plain[w].p < 1e-6) << FORWARD_WORD_NAMES[w];
        if (!exists) continue;
        EXPECT_NEAR(length[0], plain[w].t, 1e-9) << FORWARD_WORD_NAMES[w];
        EXPECT_NEAR(length[1], plain[w].p, 1e-9) << FORWARD_WORD_NAMES[w];
        EXPECT_NEAR(length[2], plain[w].q, 1e-9) << FORWARD_WORD_NAMES[w];
      } else if (plain[w].t != NONE) {
        // Of the two middle circles the module takes the shorter; the plain word is one of them.
        ASSERT_TRUE(exists) << FORWARD_WORD_NAMES[w];
        EXPECT_LE(length[0] + length[1] + length[2], plain[w].total() + 1e-9) << FORWARD_WORD_NAMES[w];
      }
    }
    ASSERT_GE(plain_word, 0);

    const ForwardPath path = shortest_forward_path(pair.start, pair.final_pose, r);
    ASSERT_GE(path.word, 0);
    EXPECT_NEAR(path.total_length, plain_best, 1e-9);
    EXPECT_EQ(path.total_length, path.length[0] + path.length[1] + path.length[2]);
    for (double l : path.length) EXPECT_GE(l, 0.0);
    const Pose end = forward_path_end(pair.start, path);
    EXPECT_NEAR(end.x, pair.final_pose.x, 1e-6);
    EXPECT_NEAR(end.y, pair.final_pose.y, 1e-6);
    EXPECT_LT(heading_gap(end.theta, pair.final_pose.theta), 1e-6);
    if (path.word >= 4 &&
        plain_best <
            std::min({plain[0].total(), plain[1].total(), plain[2].total(), plain[3].total()}) - 1e-9) {
      ++three_turn_wins;
      if (close) ++close_three_turn_wins;
    }

    // Never longer than the free-space path between the same poses, driven with its radius. (The free
    // path's arcs wrap with the stored turn, a few nanometres short of a whole one.)
    if (r == 1.0) {
      FreeSpacePath free;
      FreePathSteps steps;
      plan_free_space_path(pair.start, pair.final_pose, free, steps);
      const ForwardPath own = shortest_forward_path(pair.start, pair.final_pose, free.radius);
      EXPECT_LE(own.total_length, free.total_length + 1e-7);
      if (own.total_length < free.total_length - 1e-6) ++shorter_than_free;
    }
  }
  // The three-turn words matter: they win a share of the pairs, most of them close ones.
  EXPECT_GT(three_turn_wins, PAIRS / 100);
  EXPECT_GT(close_three_turn_wins, three_turn_wins / 2);
  EXPECT_GT(shorter_than_free, 0);
  RecordProperty("three_turn_wins", three_turn_wins);
  RecordProperty("shorter_than_free", shorter_than_free);
}

struct Fixture {
  const char* name;
  Pose start, final_pose;
  const char* word;
  double total;
};

TEST(ForwardPath, NamedPairs) {
  const Fixture cases[] = {
      {"straight ahead", {0, 0, 0}, {5, 0, 0}, "LSR", 5.0},  // all three straight words tie; the first wins
      {"half a turn to the left", {0, 0, 0}, {0, 2, std::numbers::pi}, "LSR", std::numbers::pi},
      {"turned round on the spot", {0, 0, 0}, {0, 0, std::numbers::pi}, "LRL", 0.0},
  };
  for (const Fixture& c : cases) {
    SCOPED_TRACE(c.name);
    const ForwardPath path = shortest_forward_path(c.start, c.final_pose, 1.0);
    ASSERT_GE(path.word, 0);
    if (c.total > 0.0) {
      EXPECT_EQ(FORWARD_WORD_NAMES[path.word], c.word);
      EXPECT_NEAR(path.total_length, c.total, 1e-12);
    } else {
      // A three-turn word wins; its length is the plain reference's.
      EXPECT_GE(path.word, 4) << FORWARD_WORD_NAMES[path.word];
    }
    const Pose end = forward_path_end(c.start, path);
    EXPECT_NEAR(end.x, c.final_pose.x, 1e-9);
    EXPECT_NEAR(end.y, c.final_pose.y, 1e-9);
  }
}

TEST(ForwardPath, SamplesRunFromStartToEndWithinTheSpacing) {
  std::mt19937_64 rng(7);
  std::array<Pose, 3000> out{};
  for (int i = 0; i < 200; ++i) {
    const Pair pair = random_pair(rng, i % 2 == 0);
    const ForwardPath path = shortest_forward_path(pair.start, pair.final_pose, 1.0);
    for (const std::size_t room : {std::size_t{3000}, std::size_t{40}}) {
      const int last = sample_forward_path(pair.start, path, 0.02, std::span<Pose>(out.data(), room));
      ASSERT_GT(last, 0);
      ASSERT_LT(static_cast<std::size_t>(last), room);
      EXPECT_NEAR(out[static_cast<std::size_t>(last)].x, pair.final_pose.x, 1e-6);
      EXPECT_NEAR(out[static_cast<std::size_t>(last)].y, pair.final_pose.y, 1e-6);
      const double spacing = room == 3000 ? 0.02 : path.total_length / (static_cast<double>(room) - 4) + 1e-9;
      for (int j = 1; j <= last; ++j) {
        const double gap = std::hypot(out[j].x - out[j - 1].x, out[j].y - out[j - 1].y);
        EXPECT_LE(gap, spacing + 1e-12);
      }
    }
  }
}

}  // namespace
}  // namespace agv
