#include "app/input/entry_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace agv {
namespace {

EntryLine fresh_line() {
  EntryLine line;
  empty_entry_line(line);
  return line;
}

std::string typed(const EntryLine& line) { return std::string(line.text.data(), line.cursor); }

TEST(EntryLine, ResetFormOfLengthTen) {
  EntryLine line;
  reset_entry_line(line, 10);
  EXPECT_EQ(std::string(line.text.data(), 13), "X        \n   ");
  EXPECT_EQ(line.text[15], '\0');
}

TEST(EntryLine, EmptyingHidesTheLineAndKeepsTheTerminator) {
  EntryLine line = fresh_line();
  for (char c : std::string(" 1 2 3 4 5 6 7")) edit_entry_line(line, static_cast<unsigned char>(c));
  ASSERT_EQ(line.cursor, 14);
  empty_entry_line(line);
  EXPECT_EQ(line.cursor, 0);
  EXPECT_EQ(line.text[0], 'X');
  // Nothing of the long line may show again once the next character is typed.
  EXPECT_EQ(std::string(line.text.data()), "X        \n     ");
}

struct EditCase {
  const char* name;
  std::string keys;
  std::string expected_typed;  // the first cursor characters
  char first_char;
  std::vector<bool> taken;
};

TEST(EntryLine, TypingRules) {
  const std::vector<EditCase> cases = {
      {"pair", "1 2\n", "1 2\n", '1', {true, true, true, true}},
      {"no blank between tokens", "12", "1", '1', {true, false}},
      {"no double blank", "1  2", "1 2", '1', {true, true, false, true}},
      {"leading blank kept", " 1 2\n", " 1 2\n", ' ', {true, true, true, true, true}},
      {"enter on empty line", "\n", "\n", '\n', {true}},
      {"line feed after a token", "S\n", "S\n", 'S', {true, true}},
      {"backspace on empty line sets the marker", "\b", "", 'X', {true}},
      {"backspace after one character leaves a blank", "1\b", "", ' ', {true, true}},
      {"backspace then retype", "1 2\b3", "1 3", '1', {true, true, true, true, true}},
      {"any byte at cursor 0", "\x01", "\x01", '\x01', {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntryLine line = fresh_line();
    std::vector<bool> taken;
    for (char k : c.keys) taken.push_back(edit_entry_line(line, static_cast<unsigned char>(k)));
    EXPECT_EQ(typed(line), c.expected_typed);
    EXPECT_EQ(line.text[0], c.first_char);
    EXPECT_EQ(taken, c.taken);
  }
}

TEST(EntryLine, NothingIsWrittenAtPositionFifteenOrLater) {
  EntryLine line = fresh_line();
  // Alternating characters and blanks: every key would be taken without the capacity guard.
  const std::string keys = " 1 2 3 4 5 6 7 8 9";
  int taken = 0;
  for (char k : keys) taken += edit_entry_line(line, static_cast<unsigned char>(k)) ? 1 : 0;
  EXPECT_EQ(taken, 15);
  EXPECT_EQ(line.cursor, 15);
  EXPECT_EQ(line.text[15], '\0');
  EXPECT_FALSE(edit_entry_line(line, '\n'));  // not even Enter
  EXPECT_EQ(line.text[15], '\0');
  // Backspace still edits the full line.
  EXPECT_TRUE(edit_entry_line(line, '\b'));
  EXPECT_EQ(line.cursor, 14);
  EXPECT_TRUE(edit_entry_line(line, '\n'));
  EXPECT_EQ(line.cursor, 15);
  EXPECT_EQ(line.text[15], '\0');
}

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<int> values;  // up to and including the terminating 0
};

TEST(EntryLine, ParseLines) {
  const std::vector<ParseCase> cases = {
      {"two digits", "1 2\n", {1, 2, 0}},
      {"start and final", "S F\n", {14, 15, 0}},
      {"empty line", "\n", {0, 0}},
      {"leading blank skipped", " 3 F\n", {3, 15, 0}},
      {"lower-case letters", "s f\n", {-1, -1, 0}},
      {"other letter", "a 1\n", {-1, 1, 0}},
      {"one code", "7\n", {7, 0}},
      {"three codes", "1 2 3\n", {1, 2, 3, 0}},
      {"multi-digit token", "12 3\n", {12, 3, 0}},
      {"negative token", "-3 4\n", {-3, 4, 0}},
      {"stops at the line feed", "1\n2 3\n", {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<int, PARSE_VALUES> values{};
    values.fill(99);
    parse_entry_line(static_cast<int>(c.text.size()), c.text.c_str(), values);
    for (size_t j = 0; j < c.values.size(); ++j) EXPECT_EQ(values[j], c.values[j]) << "value " << j;
  }
}

TEST(EntryLine, ParseOfOverlongInputStaysInItsBuffers) {
  // Far more tokens and longer tokens than the buffers hold; the parse must neither overflow nor crash.
  const std::string text = "1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9\n";
  std::array<int, PARSE_VALUES> values{};
  parse_entry_line(static_cast<int>(text.size()), text.c_str(), values);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[8], 9);
  EXPECT_EQ(values[9], 0);
  const std::string long_token = "999999999999 1\n";
  parse_entry_line(static_cast<int>(long_token.size()), long_token.c_str(), values);
  EXPECT_EQ(values[0], 99999999);  // eight digits: the token buffer keeps room for delimiter and line feed
  EXPECT_EQ(values[1], 1);
}

TEST(EntryLine, DigitCodes) {
  struct Case {
    char c;
    int code;
  };
  for (const Case& c : std::vector<Case>{{'0', 0},
                                         {'9', 9},
                                         {'S', 14},
                                         {'F', 15},
                                         {'s', -1},
                                         {'f', -1},
                                         {' ', -1},
                                         {'\n', -1},
                                         {'X', -1}}) {
    EXPECT_EQ(digit_code(c.c), c.code) << c.c;
  }
  EXPECT_EQ(parse_int_token(2, "S "), 14);
  EXPECT_EQ(parse_int_token(3, "-7\n"), -7);
  EXPECT_EQ(parse_int_token(0, ""), 0);
}

}  // namespace
}  // namespace agv
