// Random pointer events among random keys: the state's invariants hold after every event, and pointer
// events never change a scene outside what they are meant for.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "app/input/pointer.h"
#include "app/reset.h"
#include "tests/support/invariants.h"
#include "tests/support/key_fuzz.h"

namespace agv {
namespace {

// A pointer event over the window and a little beyond it (drags leave the window), weighted towards
// presses and drags of the left button, which change poses, obstacles and the highlight.
PointerEvent random_event(std::mt19937_64& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  PointerEvent e;
  e.x = pick(900) - 50;
  e.y = pick(900) - 50;
  const int roll = pick(100);
  if (roll < 25) {
    e.kind = PointerKind::Press;
    e.button = pick(4) == 0 ? (pick(2) ? PointerButton::Right : PointerButton::Middle) : PointerButton::Left;
  } else if (roll < 60) {
    e.kind = PointerKind::Drag;
  } else if (roll < 80) {
    e.kind = PointerKind::Release;
    e.button = pick(4) == 0 ? PointerButton::Right : PointerButton::Left;
  } else if (roll < 90) {
    e.kind = PointerKind::Wheel;
    e.wheel = pick(2) ? 1 : -1;
  } else {
    e.kind = PointerKind::Move;
  }
  return e;
}

TEST(PointerFuzz, RandomPointerEventsAmongKeysKeepEveryInvariant) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    auto app = make_app_state();
    NullConsole console;
    start_up(*app, console);
    testing::KeyFuzzer keys(*app, console, {});
    testing::KeySource source(seed);
    std::mt19937_64 rng(seed * 7919);
    std::string group;
    int pointer_events = 0;
    for (int step = 0; step < 12000; ++step) {
      if (rng() % 3 == 0) {
        const PointerEvent e = random_event(rng);
        handle_pointer(*app, console, e);
        ++pointer_events;
        std::string failure = testing::check_state(*app, e.kind == PointerKind::Press);
        if (failure.empty() && e.kind == PointerKind::Press) failure = testing::check_travel(*app);
        ASSERT_EQ(failure, "") << "after " << pointer_events << " pointer events and " << keys.report().keys
                               << " keys";
        continue;
      }
      group.clear();
      const int special = source.next(*app, group);
      if (special >= 0) {
        ASSERT_TRUE(keys.special(special)) << keys.report().failure << " " << keys.report().trail;
      }
      for (char c : group) {
        ASSERT_TRUE(keys.key(static_cast<unsigned char>(c)))
            << keys.report().failure << " " << keys.report().trail;
      }
    }
    EXPECT_GT(pointer_events, 3000);
  }
}

}  // namespace
}  // namespace agv
