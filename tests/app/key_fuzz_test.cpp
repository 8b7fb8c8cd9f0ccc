#include "tests/support/key_fuzz.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/reset.h"

namespace agv {
namespace {

// Keys per seed; AGVSIM_FUZZ_KEYS raises it for longer runs.
std::int64_t keys_per_seed() {
  const char* env = std::getenv("AGVSIM_FUZZ_KEYS");
  return env != nullptr ? std::atoll(env) : 40000;
}

TEST(KeyFuzz, RandomKeysKeepEveryInvariant) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
    auto app = make_app_state();
    NullConsole console;
    start_up(*app, console);
    const testing::FuzzReport r = testing::run_key_fuzz(*app, console, seed, keys_per_seed());
    EXPECT_EQ(r.failure, "") << "seed " << seed << " after " << r.keys << " keys; last keys: " << r.trail;
    EXPECT_GE(r.keys, keys_per_seed());
  }
}

// A pose moved and not confirmed keeps the turning circles of the pose confirmed before; a path built
// then runs from and to those circles' poses, and the invariants must accept it.
TEST(KeyFuzz, PathsRunBetweenThePosesTheCirclesWereBuiltFor) {
  struct Case {
    const char* name;
    std::string keys;  // 0xFF n: special key n
  };
  const Case cases[] = {
      {"P0 moved, route", "yT\xFF\x02"},
      {"P0 confirmed, Pf moved, route", std::string("\x01\x08"
                                                    "FS 0\nyT\xFF\x02")},
      {"P0 moved, a pair typed and accepted", "yyyXTS 1\ny"},
  };
  for (const Case& c : cases) {
    auto app = make_app_state();
    NullConsole console;
    start_up(*app, console);
    testing::KeyFuzzer fuzzer(*app, console, {});
    bool ok = true;
    for (std::size_t i = 0; i < c.keys.size() && ok; ++i) {
      const auto k = static_cast<unsigned char>(c.keys[i]);
      ok = k == 0xFF ? fuzzer.special(static_cast<unsigned char>(c.keys[++i])) : fuzzer.key(k);
    }
    EXPECT_TRUE(ok) << c.name << ": " << fuzzer.report().failure;
    const Pose& built = app->scene().world.slots[START_LEFT_SLOT].circle_pose;
    const Pose& built_final = app->scene().world.slots[FINAL_LEFT_SLOT].circle_pose;
    EXPECT_TRUE(built.y != app->scene().P0.y || built_final.y != app->scene().Pf.y)
        << c.name << ": no pose moved";
    EXPECT_GT(app->scene().paths[1].sample_count, 0) << c.name << ": no path built";
    EXPECT_EQ(testing::check_state(*app, true), "") << c.name;
  }
}

// An uncut tangent (no step) leaves its point A one gap beyond the arc before it, by up to its length;
// the empty step being chosen after it keeps that allowance (a long run hit this), and a larger jump is
// still one. The path: start arc of two samples, the uncut tangent, then the empty step.
TEST(KeyFuzz, AnUncutTangentAllowsItsLengthBeforeAnEmptyStep) {
  auto app = make_app_state();
  NullConsole console;
  start_up(*app, console);
  const Pose& p0 = app->scene().world.slots[START_LEFT_SLOT].circle_pose;
  PathSlot path;
  path.steps[0] = ChainStep{START_CIRCLES_SLOT, 0, 1, 0, 0.04, 2, 0.03, 0};
  path.sample_count = 2;
  path.samples[0] = PathSample{p0.x, p0.y, 0.0};
  path.samples[1] = PathSample{p0.x + 0.02, p0.y, 0.0};
  for (const double jump : {0.065, 0.075}) {
    path.samples[2] = PathSample{p0.x + 0.02 + jump, p0.y, 0.0};
    const std::string e = testing::check_built_shape(*app, path, 1, false);
    EXPECT_EQ(e.empty(), jump < testing::MAX_SAMPLE_GAP + 0.03) << jump << ": " << e;
  }
}

// The fuzzer really reaches the deep states: every mode and tangent state, completed paths, runs.
TEST(KeyFuzz, ReachesEveryState) {
  auto app = make_app_state();
  NullConsole console;
  start_up(*app, console);
  std::array<bool, 3> tangent_states{};
  bool mode_a = false;
  bool complete = false;
  bool several_paths = false;
  bool models = false;  // the models of a built run path, which the deep checks compare with fresh ones
  testing::run_key_fuzz(*app, console, 11, 40000, [&](const AppState& a) {
    if (a.session.ui.mode == 'T') tangent_states[a.session.ui.tangent_state] = true;
    if (a.session.ui.mode == 'A') mode_a = true;
    if (run_tracks_current(a) && a.session.travel.run_rows > 0) models = true;
    if (a.session.ui.mode == 'T' && a.session.ui.tangent_state == 2 &&
        a.scene().paths[a.session.ui.current_path].steps[a.session.ui.chain_step].second_slot == 15 &&
        a.session.ui.chain_step > 0) {
      complete = true;
    }
    if (a.scene().path_number > 2) several_paths = true;
  });
  EXPECT_TRUE(tangent_states[0] && tangent_states[1] && tangent_states[2]);
  EXPECT_TRUE(mode_a);
  EXPECT_TRUE(complete);
  EXPECT_TRUE(several_paths);
  EXPECT_TRUE(models);
}

}  // namespace
}  // namespace agv
