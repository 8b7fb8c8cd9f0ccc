// The program's scan against the plain scan: identical tables on the default scene and on a seeded
// table of random scenes, with far fewer error evaluations.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "planning/tangents.h"
#include "tests/support/reference_tangents.h"
#include "tests/support/tangent_scenes.h"

namespace agv {
namespace {

using testing::TangentScene;

::testing::AssertionResult same_entry(const TangentTable& plain, const TangentTable& fast, int k, int l) {
  const TangentPair& a = plain.at(k, l);
  const TangentPair& b = fast.at(k, l);
  // The loop is bounded by the array size as well as by count, so printing an entry with a bad
  // count still stays inside the array.
  auto show = [](const TangentPair& p) {
    std::string s = std::to_string(p.count) + ":";
    for (int c = 0; c < p.count && c < MAX_PAIR_TANGENTS; ++c) {
      s += " (" + std::to_string(p.candidates[c].first_index) + "," +
           std::to_string(p.candidates[c].second_index) + ")";
    }
    return s;
  };
  // Counts are compared first, so the loop reads only positions filled in both entries. Order
  // matters: the same tangents listed in another sequence are a mismatch. Whatever lies past count
  // is ignored.
  bool same = a.count == b.count;
  for (int c = 0; same && c < a.count; ++c) {
    same = a.candidates[c].first_index == b.candidates[c].first_index &&
           a.candidates[c].second_index == b.candidates[c].second_index;
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "entry (" << k << ", " << l << ") plain " << show(a) << " fast " << show(b);
}

// Error evaluations spent by each scan, and the number of tangents stored in the entry that was
// asked for.
struct Outcome {
  long long plain = 0;
  long long fast = 0;
  int candidates = 0;
};

// common_tangents(k, l) both ways into fresh tables; both entries must agree.
Outcome check_pair(TangentScene& s, int k, int l, const std::string& where) {
  auto plain = std::make_unique<TangentTable>();
  auto fast = std::make_unique<TangentTable>();
  Outcome o;
  o.plain = reference::plain_common_tangents(s.world, *plain, k, l);
  TangentScanStats stats;
  common_tangents(s.world, *fast, k, l, &stats);
  o.fast = stats.evaluations;
  o.candidates = fast->at(k, l).count;
  // EXPECT rather than ASSERT: gtest's fatal assertions return without a value, which a function
  // returning an Outcome cannot do.
  EXPECT_TRUE(same_entry(*plain, *fast, k, l)) << where;
  EXPECT_TRUE(same_entry(*plain, *fast, l, k)) << where;
  return o;
}

Outcome check_start_merge(TangentScene& s, int a, const std::string& where) {
  auto plain = std::make_unique<TangentTable>();
  auto fast = std::make_unique<TangentTable>();
  Outcome o;
  o.plain = reference::plain_start_circle_tangents(s.world, *plain, a);
  TangentScanStats stats;
  start_circle_tangents(s.world, *fast, a, &stats);
  o.fast = stats.evaluations;
  // Only the joined entry is counted. It lists the left circle's tangents, then the right's, up to
  // MAX_PAIR_TANGENTS, so adding the single circles would count them twice.
  o.candidates = fast->at(START_CIRCLES_SLOT, a).count;
  for (int circle : {START_LEFT_SLOT, START_RIGHT_SLOT, START_CIRCLES_SLOT}) {
    EXPECT_TRUE(same_entry(*plain, *fast, circle, a)) << where;
    EXPECT_TRUE(same_entry(*plain, *fast, a, circle)) << where;
  }
  return o;
}

// The mirror of the start merge: the path arrives on a final circle, so the circle is the second
// contour and the counted entry is (a, circle).
Outcome check_final_merge(TangentScene& s, int a, const std::string& where) {
  auto plain = std::make_unique<TangentTable>();
  auto fast = std::make_unique<TangentTable>();
  Outcome o;
  o.plain = reference::plain_final_circle_tangents(s.world, *plain, a);
  TangentScanStats stats;
  final_circle_tangents(s.world, *fast, a, &stats);
  o.fast = stats.evaluations;
  o.candidates = fast->at(a, FINAL_CIRCLES_SLOT).count;
  for (int circle : {FINAL_LEFT_SLOT, FINAL_RIGHT_SLOT, FINAL_CIRCLES_SLOT}) {
    EXPECT_TRUE(same_entry(*plain, *fast, a, circle)) << where;
    EXPECT_TRUE(same_entry(*plain, *fast, circle, a)) << where;
  }
  return o;
}

TEST(TangentScanIdentity, EveryOrderedPairOfTheDefaultScene) {
  auto s = testing::default_scene();
  const int slots[] = {1, 2, 3, FRAME_SLOT, 10, 11, 12, 13};
  for (int k : slots) {
    for (int l : slots) {
      if (k == l) continue;
      const std::string where = "default (" + std::to_string(k) + ", " + std::to_string(l) + ")";
      const Outcome o = check_pair(*s, k, l, where);
      // The tenfold saving is required only between obstacles and the frame. Pairs with a circle
      // slot (10 to 13) are checked for equal tables alone.
      const bool target = (k <= 3 || k == FRAME_SLOT) && (l <= 3 || l == FRAME_SLOT);
      if (target) {
        // For pair (1, 3) the plain scan takes 311172 evaluations, so the fast one may use at most
        // 31117.
        EXPECT_LT(o.fast * 10, o.plain) << where;
      }
    }
  }
  for (int a : {1, 2, 3, FRAME_SLOT}) {
    check_start_merge(*s, a, "default (14, " + std::to_string(a) + ")");
    check_final_merge(*s, a, "default (" + std::to_string(a) + ", 15)");
  }
}

// Obstacles against the wall frame fill the working list (50) and the entry (20): both scans cut alike.
TEST(TangentScanIdentity, FullWorkingListAndFullEntry) {
  struct Case {
    unsigned seed;
    int k, l;
    int stored;
  };
  // The first case ends with a full entry. The second fills the working list too, yet stores a
  // single tangent.
  const Case cases[] = {{102964u, FRAME_SLOT, 4, MAX_PAIR_TANGENTS}, {340534u, FRAME_SLOT, 6, 1}};
  auto s = testing::empty_scene();
  for (const Case& c : cases) {
    testing::random_scene(*s, c.seed);
    // The reference scan is run directly because its count and valid members show whether the
    // limits were reached. Without that proof, the comparison at the end could pass on a scene
    // that cuts nothing.
    reference::Scan plain{s->world, c.k, c.l};
    auto table = std::make_unique<TangentTable>();
    plain.run(*table);
    EXPECT_EQ(plain.count, MAX_RAW_TANGENTS) << c.seed;
    EXPECT_GE(plain.valid, c.stored) << c.seed;
    // Exactly MAX_PAIR_TANGENTS valid tangents would fill the entry without any being dropped, so
    // a full entry must come from strictly more.
    if (c.stored == MAX_PAIR_TANGENTS) {
      EXPECT_GT(plain.valid, MAX_PAIR_TANGENTS) << c.seed;
    }
    EXPECT_EQ(table->at(c.k, c.l).count, c.stored) << c.seed;
    EXPECT_EQ(table->at(c.l, c.k).count, c.stored) << c.seed;
    check_pair(*s, c.k, c.l, "seed " + std::to_string(c.seed));
  }
}

constexpr int SHARDS = 8;
constexpr int SCENES_PER_SHARD = 32;  // 256 scenes in all

class RandomScenes : public ::testing::TestWithParam<int> {};

// Each scene: an obstacle pair both ways, a frame pair, both merges and one pair of any two slots.
TEST_P(RandomScenes, ProgramScanEqualsThePlainScan) {
  const int obstacles[] = {1, 2, 3, 4, 5, 6};
  const int any[] = {1, 2, 3, 4, 5, 6, FRAME_SLOT, 10, 11, 12, 13};
  long long plain = 0, fast = 0;
  int found = 0;
  auto s = testing::empty_scene();
  for (int n = 0; n < SCENES_PER_SHARD; ++n) {
    // Shard and n combine into one scene number from 0 to 255, so no two shards share a seed.
    // Shard 2 with n = 3 is scene 67, seed 530590.
    const unsigned seed = 7919u * static_cast<unsigned>(GetParam() * SCENES_PER_SHARD + n) + 17u;
    testing::random_scene(*s, seed);
    // The picks have their own generator, so they do not depend on how many numbers random_scene
    // draws.
    std::mt19937 rng(seed ^ 0x5bd1e995u);
    auto pick = [&rng](const auto& from) {
      return from[std::uniform_int_distribution<int>(0, static_cast<int>(std::size(from)) - 1)(rng)];
    };
    const int a = pick(obstacles);
    int b = pick(obstacles);
    // Equal picks would compare a slot with itself, which computes nothing. The next obstacle is
    // taken instead, wrapping round: 3 gives 4, 6 gives 1.
    if (b == a) b = a % 6 + 1;
    int c = pick(any);
    if (c == FRAME_SLOT) c = 1;
    int k = pick(any), l = pick(any);
    if (k == l) l = k == 13 ? 1 : 13;
    const std::string where = "seed " + std::to_string(seed);
    // A braced list is evaluated left to right, so the picks inside it draw from rng in a fixed
    // order. As arguments of an ordinary function call they would have no such guarantee.
    std::vector<Outcome> outcomes = {
        check_pair(*s, a, b, where + " obstacles"),
        check_pair(*s, b, a, where + " obstacles reversed"),
        n % 2 ? check_pair(*s, FRAME_SLOT, c, where + " frame first")
              : check_pair(*s, c, FRAME_SLOT, where + " frame second"),
        check_start_merge(*s, pick(obstacles), where + " start merge"),
        check_final_merge(*s, n % 5 == 0 ? FRAME_SLOT : pick(obstacles), where + " final merge"),
        check_pair(*s, k, l, where + " any pair (" + std::to_string(k) + ", " + std::to_string(l) + ")"),
    };
    for (const Outcome& o : outcomes) {
      plain += o.plain;
      fast += o.fast;
      found += o.candidates;
    }
  }
  // Six checks per scene make 192 per shard, so this asks for more than one tangent per check on
  // average.
  EXPECT_GT(found, SCENES_PER_SHARD * 6);  // the scenes are full of tangents, not empty pairs
  // The saving is judged on the shard's sum, so a single pair may fall short of tenfold.
  EXPECT_LT(fast * 10, plain);
}

// Range excludes its end, so the shards are 0 to 7.
INSTANTIATE_TEST_SUITE_P(Shards, RandomScenes, ::testing::Range(0, SHARDS));

// The parameter is the scene seed itself, not a shard number.
class RandomSceneAllPairs : public ::testing::TestWithParam<unsigned> {};

// A few random scenes in full: every ordered pair of slots and every merge.
TEST_P(RandomSceneAllPairs, EveryOrderedPair) {
  auto s = testing::empty_scene();
  testing::random_scene(*s, GetParam());
  const int slots[] = {1, 2, 3, 4, 5, 6, FRAME_SLOT, 10, 11, 12, 13};
  const std::string where = "seed " + std::to_string(GetParam());
  for (int k : slots) {
    for (int l : slots) {
      // Both orders are run although check_pair already compares the mirror entry: a start circle
      // has its special rules only as first contour and a final circle only as second, so (k, l)
      // and (l, k) are different scans.
      if (k != l) check_pair(*s, k, l, where + " (" + std::to_string(k) + ", " + std::to_string(l) + ")");
    }
  }
  for (int a : {1, 2, 3, 4, 5, 6, FRAME_SLOT}) {
    check_start_merge(*s, a, where + " start merge " + std::to_string(a));
    check_final_merge(*s, a, where + " final merge " + std::to_string(a));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSceneAllPairs,
                         ::testing::Values(11u, 222u, 3333u, 44444u, 555555u, 6666666u));

}  // namespace
}  // namespace agv
