#include "tools/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace agv {
namespace {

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
    std::string error;
    ASSERT_TRUE(parse_key_script(c.text, c.file, keys, error)) << error;
    EXPECT_EQ(codes(keys), c.want);
  }
}

TEST(KeyScript, BrokenEscapesAreErrors) {
  for (const char* text : {"\\", "ab\\", "\\q", "\\x4", "\\xg0", "\\<F13>", "\\<Up", "\\<>"}) {
    std::vector<ScriptKey> keys;
    std::string error;
    EXPECT_FALSE(parse_key_script(text, false, keys, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace agv
