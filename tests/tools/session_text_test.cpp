// Recorded sessions: every event written in the key syntax reads back as the same event.
#include "app/input/session_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/key_script.h"

namespace agv {
namespace {

TEST(SessionText, EveryEventReadsBackAsItself) {
  std::vector<InputEvent> events;
  for (int b = 0; b < 256; ++b) events.push_back({EventKind::Key, b, {}});
  for (int f = 1; f <= 12; ++f) events.push_back({EventKind::SpecialKey, f, {}});
  for (const SpecialKeyName& k : SPECIAL_KEY_NAMES) events.push_back({EventKind::SpecialKey, k.code, {}});
  for (int code : {0, 13, 99, 120, 300, -2}) events.push_back({EventKind::SpecialKey, code, {}});
  const PointerEvent pointers[] = {
      {PointerKind::Press, PointerButton::Left, 400, 300, 0},
      {PointerKind::Press, PointerButton::Right, 0, 799, 0},
      {PointerKind::Release, PointerButton::Middle, 12, 34, 0},
      {PointerKind::Drag, PointerButton::NoButton, 420, 310, 0},
      {PointerKind::Move, PointerButton::NoButton, 1, 2, 0},
      {PointerKind::Wheel, PointerButton::NoButton, 400, 300, 1},
      {PointerKind::Wheel, PointerButton::NoButton, 400, 300, -1},
  };
  for (const PointerEvent& p : pointers) events.push_back({EventKind::Pointer, 0, p});
  for (const auto& [w, h] : {std::pair{800, 800}, std::pair{400, 900}, std::pair{0, 0}}) {
    InputEvent e;
    e.kind = EventKind::Reshape;
    e.width = w;
    e.height = h;
    events.push_back(e);
  }

  // One file of all of them, as --record writes it, read as --keys-file reads it.
  std::string file;
  for (const InputEvent& e : events) {
    EventText text{};
    file += event_text(e, text);
  }
  std::vector<ScriptKey> keys;
  Refusal error;
  ASSERT_TRUE(parse_key_script(file, true, keys, error)) << error.message;
  ASSERT_EQ(keys.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    const ScriptKey& k = keys[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(k.pointer, e.kind == EventKind::Pointer);
    EXPECT_EQ(k.special, e.kind == EventKind::SpecialKey);
    EXPECT_EQ(k.reshape, e.kind == EventKind::Reshape);
    if (e.kind == EventKind::Reshape) {
      EXPECT_EQ(k.width, e.width);
      EXPECT_EQ(k.height, e.height);
    } else if (e.kind == EventKind::Pointer) {
      EXPECT_EQ(k.event.kind, e.pointer.kind);
      EXPECT_EQ(k.event.button, e.pointer.button);
      EXPECT_EQ(k.event.x, e.pointer.x);
      EXPECT_EQ(k.event.y, e.pointer.y);
      EXPECT_EQ(k.event.wheel, e.pointer.wheel);
    } else {
      EXPECT_EQ(k.code, e.code);
    }
  }
}

// The window acts on every special key (any key closes the help), so each is written, by name when it
// has one.
TEST(SessionText, EverySpecialKeyIsWritten) {
  EventText text{};
  EXPECT_EQ(event_text({EventKind::SpecialKey, 104, {}}, text), "\\<PageUp>");
  EXPECT_EQ(event_text({EventKind::SpecialKey, 112, {}}, text), "\\<ShiftL>");
  EXPECT_EQ(event_text({EventKind::SpecialKey, 500, {}}, text), "\\<Special 500>");
}

}  // namespace
}  // namespace agv
