/*
 * Checks how key script text becomes a list of ScriptKey values, and how broken text is refused.
 * Accepted scripts are compared by key code or by event fields, and pointer events are also
 * written back to text and parsed again, which ties the parser to the writer. Refused scripts must
 * return false with a message, whose wording and length are checked for events and special keys.
 * Each case starts with an empty key list and a fresh Refusal, so nothing carries over from the
 * case before.
 */
#include "tools/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/input/pointer.h"

namespace agv {
namespace {

// Negating special codes keeps them apart from plain ones in a single list: F1 becomes -1, while a
// plain key with code 1 stays 1. Pointer and reshape entries are not told apart here, so tests
// check those through their own fields.
std::vector<int> codes(const std::vector<ScriptKey>& keys) {
  std::vector<int> out;
  for (const ScriptKey& k : keys) out.push_back(k.special ? -k.code : k.code);
  return out;
}

TEST(KeyScript, Escapes) {
  struct Case {
    std::string text;
    bool file;
    std::vector<int> want;  // special keys negated
  };
  // C++ halves the backslashes, so the parser sees \x41 for the first hex case. Codes above 127
  // must come out positive, as 0xFF does. With file set, raw carriage returns and line feeds both
  // vanish, and only the escaped \n still yields 10.
  const std::vector<Case> cases = {
      {"T", false, {'T'}},
      {"S 1\\n", false, {'S', ' ', '1', 10}},
      {"\\r\\b\\e\\t\\\\", false, {13, 8, 27, 9, '\\'}},
      {"\\x41\\xff\\x0a", false, {0x41, 0xFF, 10}},
      {"\\<F1>\\<F2>\\<F12>", false, {-1, -2, -12}},
      {"\\<Left>\\<Up>\\<Right>\\<Down>", false, {-100, -101, -102, -103}},
      {"a\nb\r\n", false, {'a', 10, 'b', 13, 10}},  // on the command line a raw line feed is Enter
      {"a\nb\r\n\\n", true, {'a', 'b', 10}},        // in a file it only lays the keys out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ScriptKey> keys;
    Refusal error;
    ASSERT_TRUE(parse_key_script(c.text, c.file, keys, error)) << error.message;
    EXPECT_EQ(codes(keys), c.want);
  }
}

TEST(KeyScript, BrokenEscapesAreErrors) {
  // In order: a backslash with nothing after it, alone and after good keys, an unknown letter, one
  // hex digit where two are needed, a non-hex digit, an unknown name, a missing closing bracket
  // and an empty name.
  for (const char* text : {"\\", "ab\\", "\\q", "\\x4", "\\xg0", "\\<F13>", "\\<Up", "\\<>"}) {
    std::vector<ScriptKey> keys;
    Refusal error;
    EXPECT_FALSE(parse_key_script(text, false, keys, error)) << text;
    EXPECT_FALSE(error.message.empty()) << text;
    EXPECT_EQ(error.code, RefusalCode::malformed) << text;
  }
}

TEST(KeyScript, PointerEventsBetweenKeys) {
  struct Case {
    std::string text;
    PointerKind kind;
    PointerButton button;
    int x, y, wheel;
  };
  const std::vector<Case> cases = {
      {"\\<Press L 400 300>", PointerKind::Press, PointerButton::Left, 400, 300, 0},
      {"\\<Press M 0 0>", PointerKind::Press, PointerButton::Middle, 0, 0, 0},
      {"\\<Release R 799 799>", PointerKind::Release, PointerButton::Right, 799, 799, 0},
      {"\\<Drag 420 310>", PointerKind::Drag, PointerButton::NoButton, 420, 310, 0},
      {"\\<Drag -5 900>", PointerKind::Drag, PointerButton::NoButton, -5, 900,
       0},  // dragged out of the window
      {"\\<Move 1 2>", PointerKind::Move, PointerButton::NoButton, 1, 2, 0},
      {"\\<Wheel +1 400 300>", PointerKind::Wheel, PointerButton::NoButton, 400, 300, 1},
      {"\\<Wheel -2 10 20>", PointerKind::Wheel, PointerButton::NoButton, 10, 20, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ScriptKey> keys;
    Refusal error;
    // The event sits between a plain and a special key. Exactly three entries show that the parser
    // consumed the whole event and let none of its characters through as keys.
    ASSERT_TRUE(parse_key_script("a" + c.text + "\\<F1>", false, keys, error)) << error.message;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(codes({keys[0]}), std::vector<int>{'a'});
    EXPECT_EQ(codes({keys[2]}), std::vector<int>{-1});
    const ScriptKey& k = keys[1];
    ASSERT_TRUE(k.pointer);
    EXPECT_EQ(k.event.kind, c.kind);
    EXPECT_EQ(k.event.button, c.button);
    EXPECT_EQ(k.event.x, c.x);
    EXPECT_EQ(k.event.y, c.y);
    EXPECT_EQ(k.event.wheel, c.wheel);
    // What the window records reads back to the same event.
    PointerText buffer;
    const std::string written(pointer_event_text(k.event, buffer));
    // The written form must match character for character, so the writer has to keep the plus sign
    // of a wheel step: +1, not 1.
    EXPECT_EQ(written, c.text);
    std::vector<ScriptKey> again;
    ASSERT_TRUE(parse_key_script(written, false, again, error)) << error.message;
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].event.kind, k.event.kind);
    EXPECT_EQ(again[0].event.button, k.event.button);
    EXPECT_EQ(again[0].event.x, k.event.x);
    EXPECT_EQ(again[0].event.y, k.event.y);
    EXPECT_EQ(again[0].event.wheel, k.event.wheel);
  }
}

// The syntax is strict. Press needs a button and Drag takes none, single spaces separate the
// fields, a wheel step needs a sign and a nonzero value, and a coordinate of 1000000 is refused
// although -5 and 900 are accepted elsewhere.
TEST(KeyScript, BrokenPointerEventsAreErrors) {
  for (const char* text :
       {"\\<Press 400 300>", "\\<Press X 400 300>", "\\<Press L 400>", "\\<Press L 400 300 1>",
        "\\<Press L 4x0 300>", "\\<Press  L 400 300>", "\\<Drag L 400 300>", "\\<Drag 400>",
        "\\<Wheel 1 400 300>", "\\<Wheel +0 400 300>", "\\<Wheel + 400 300>", "\\<Move 1 2",
        "\\<Release L 1000000 0>", "\\<Release L 400 300 >"}) {
    std::vector<ScriptKey> keys;
    Refusal error;
    EXPECT_FALSE(parse_key_script(text, false, keys, error)) << text;
    EXPECT_FALSE(error.message.empty()) << text;
  }
}

// Each broken event is named as what it is, and quotes a few dozen characters of it at most.
TEST(KeyScript, BrokenEventsAreNamedAsWhatTheyAre) {
  const std::string long_tail(5000, 'z');
  // The quote starts at the broken event, not at the keys before it, and ends at a line feed. In
  // the long case the 32 characters are counted after the opening \<: "Press L 1 " gives 10 and
  // the tail 22, then dots mark the cut.
  const std::pair<std::string, std::string> cases[] = {
      {"\\<Press L 1 1", "broken pointer event \\<Press L 1 1 (no closing >)"},
      {"ab\\<Drag 4 5\nxy", "broken pointer event \\<Drag 4 5 (no closing >)"},
      {"\\<Reshape 400 800", "broken reshape event \\<Reshape 400 800 (no closing >)"},
      {"\\<Reshape 400>", "broken reshape event \\<Reshape 400> (write \\<Reshape 400 800>)"},
      {"\\<Reshape -1 800>", "broken reshape event \\<Reshape -1 800> (write \\<Reshape 400 800>)"},
      {"\\<Special x>", "broken special key \\<Special x> (write \\<Special 120>)"},
      {"\\<Up", "broken special key \\<Up (no closing >)"},
      {"\\<F13>", "unknown special key \\<F13> (known: F1..F12, Up, Down, Left, Right, PageUp"},
      {"\\<Press L 1 " + long_tail,
       "broken pointer event \\<Press L 1 " + std::string(22, 'z') + "... (no closing >)"},  // 32 shown
  };
  for (const auto& [text, message] : cases) {
    std::vector<ScriptKey> keys;
    Refusal error;
    EXPECT_FALSE(parse_key_script(text, false, keys, error)) << text;
    // A match at position 0 makes this a prefix test, so the F13 case need not spell out the whole
    // list of known names. The size limit below holds even for the input of over 5000 characters.
    EXPECT_EQ(error.message.rfind(message, 0), 0u) << error.message.substr(0, 200);
    EXPECT_LT(error.message.size(), 200u);
  }
}

// A number in \<Special 300> is taken as the code itself, while Home and ShiftL are names for 106
// and 112. Reshape gives width first, then height.
TEST(KeyScript, ReshapesAndSpecialKeysByNumber) {
  std::vector<ScriptKey> keys;
  Refusal error;
  ASSERT_TRUE(parse_key_script("a\\<Reshape 400 800>\\<Special 300>\\<Home>\\<ShiftL>", false, keys, error))
      << error.message;
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_TRUE(keys[1].reshape);
  EXPECT_EQ(keys[1].width, 400);
  EXPECT_EQ(keys[1].height, 800);
  EXPECT_TRUE(keys[2].special);
  EXPECT_EQ(keys[2].code, 300);
  EXPECT_EQ(keys[3].code, 106);
  EXPECT_EQ(keys[4].code, 112);
}

}  // namespace
}  // namespace agv
