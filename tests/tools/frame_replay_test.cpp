// The runner draws only the frames it writes: over random keys, every key that leaves the window's frame
// as it is was foreseen, and the last frame and the frame count equal those of drawing every frame.
#include "tools/frame_replay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/input/pointer.h"
#include "app/reset.h"
#include "render/image_export.h"
#include "tests/support/key_fuzz.h"

namespace agv {
namespace {

using Key = ScriptKey;

Key plain(int code) { return Key{false, code, false, {}}; }
Key special_key(int code) { return Key{true, code, false, {}}; }
Key pointer(PointerKind kind, PointerButton button, int x, int y, int wheel = 0) {
  return Key{false, 0, true, PointerEvent{kind, button, x, y, wheel}};
}

// Random keys as the fuzzer makes them, special keys included.
std::vector<Key> random_keys(std::uint64_t seed, std::size_t count) {
  auto app = make_app_state();
  NullConsole console;
  start_up(*app, console);
  testing::KeySource source(seed);
  std::vector<Key> keys;
  std::string group;
  while (keys.size() < count) {
    group.clear();
    const int special = source.next(*app, group);
    if (special >= 0) {
      keys.push_back(special_key(special));
      handle_special_key(*app, console, special);
    }
    for (char c : group) {
      keys.push_back(plain(static_cast<unsigned char>(c)));
      handle_key(*app, console, static_cast<unsigned char>(c));
    }
  }
  return keys;
}

struct Replayed {
  std::string last_frame;
  std::int64_t frames = 0;
  std::int64_t drawn = 0;
  int unforeseen = 0;  // keys that kept the frame though key_may_keep_frame said they would not
};

Replayed replay(const std::vector<Key>& keys, bool draw_all) {
  auto app = make_app_state();
  NullConsole console;
  start_up(*app, console);
  RecordingCanvas canvas;
  FrameReplay frames(canvas, true, draw_all);
  Replayed out;
  frames.opening(*app);
  for (const Key& k : keys) {
    const bool foreseen = key_may_keep_frame(*app, k);
    frames.before_key(*app, k);
    const KeyResult r = k.pointer   ? handle_pointer(*app, console, k.event)
                        : k.special ? handle_special_key(*app, console, k.code)
                                    : handle_key(*app, console, static_cast<unsigned char>(k.code));
    if (!r.redraw && !foreseen) ++out.unforeseen;
    frames.after_key(*app, r);
  }
  frames.finish(*app);
  out.last_frame = frame_to_svg(canvas.frame());
  out.frames = frames.frames();
  out.drawn = frames.drawn();
  return out;
}

TEST(FrameReplay, DrawsOnlyTheLastFrameAndTheSameOne) {
  for (std::uint64_t seed : {31u, 32u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Key> keys = random_keys(seed, 1500);
    const Replayed all = replay(keys, true);
    EXPECT_EQ(all.unforeseen, 0);
    EXPECT_EQ(all.drawn, all.frames);
    // Every prefix end as well: the last key decides which frame stays on screen.
    for (std::size_t n : {keys.size(), keys.size() / 3}) {
      const std::vector<Key> part(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n));
      const Replayed lazy = replay(part, false);
      const Replayed every = replay(part, true);
      EXPECT_EQ(lazy.last_frame, every.last_frame) << n << " keys";
      EXPECT_EQ(lazy.frames, every.frames);
      EXPECT_LT(lazy.drawn * 4, every.drawn);
    }
  }
}

// Keys that keep the frame on screen: the picture is the frame before them, not the state after them.
TEST(FrameReplay, KeysThatKeepTheFrameLeaveTheFrameBefore) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
  };
  const auto typed = [](const std::string& s, std::vector<Key> tail = {}) {
    std::vector<Key> k;
    for (char c : s) k.push_back(plain(static_cast<unsigned char>(c)));
    k.insert(k.end(), tail.begin(), tail.end());
    return k;
  };
  const Case cases[] = {
      {"special key without a meaning", typed("T", {special_key(SPECIAL_KEY_LEFT)})},
      {"help opened and closed", typed("T", {special_key(SPECIAL_KEY_F1), plain('x')})},
      {"key after a complete path", typed("TS F\ny", {plain('z')})},
      {"ESC in mode A", typed("\n\nAss", {plain(27)})},
      {"pointer events", typed("\n\nA", {pointer(PointerKind::Wheel, PointerButton::NoButton, 500, 300, 1),
                                         pointer(PointerKind::Press, PointerButton::Right, 500, 300),
                                         pointer(PointerKind::Drag, PointerButton::NoButton, 520, 310),
                                         pointer(PointerKind::Release, PointerButton::Right, 530, 310),
                                         pointer(PointerKind::Move, PointerButton::NoButton, 100, 100)})},
      {"nothing but the opening frame", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Replayed lazy = replay(c.keys, false);
    const Replayed every = replay(c.keys, true);
    EXPECT_EQ(lazy.last_frame, every.last_frame);
    EXPECT_EQ(lazy.frames, every.frames);
    EXPECT_EQ(every.unforeseen, 0);
  }
}

}  // namespace
}  // namespace agv
