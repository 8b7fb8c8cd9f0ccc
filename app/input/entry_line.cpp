#include "app/input/entry_line.h"

#include <cassert>
#include <limits>

namespace agv {

namespace {

constexpr char BLANK = ' ';
constexpr char LINE_FEED = '\n';
constexpr char BACKSPACE = 8;
constexpr char EMPTY_MARKER = 'X';
// The last text position stays a terminator: the frame draws the text as a C string.
constexpr int LAST_WRITABLE = ENTRY_CAPACITY - 2;
constexpr int WORK_LINE = 20;
constexpr int TOKEN_BUFFER = 10;

}  // namespace

void reset_entry_line(EntryLine& line, int length) {
  assert(length >= 1 && length + 2 <= LAST_WRITABLE);
  line.text[0] = EMPTY_MARKER;
  for (int i = 1; i <= length + 2; ++i) line.text[i] = BLANK;
  line.text[length - 1] = LINE_FEED;
}

void empty_entry_line(EntryLine& line) {
  reset_entry_line(line, ENTRY_RESET_LENGTH);
  // Beyond the reset form too, so that no character of a long earlier line shows again.
  for (int i = ENTRY_RESET_LENGTH + 3; i <= LAST_WRITABLE; ++i) line.text[i] = BLANK;
  line.text[ENTRY_CAPACITY - 1] = '\0';
  line.cursor = 0;
}

bool edit_entry_line(EntryLine& line, unsigned char key) {
  assert(line.cursor >= 0 && line.cursor <= LAST_WRITABLE + 1);
  const char c = static_cast<char>(key);
  if (c == BACKSPACE) {
    line.cursor -= 1;
    if (line.cursor < 0) {
      line.cursor = 0;
      line.text[0] = EMPTY_MARKER;
    } else {
      line.text[line.cursor] = BLANK;
    }
    return true;
  }
  if (line.cursor > LAST_WRITABLE) return false;
  if (line.cursor > 0) {
    const char previous = line.text[line.cursor - 1];
    if (previous == BLANK && c == BLANK) return false;                    // no double blanks
    if (c != LINE_FEED && previous != BLANK && c != BLANK) return false;  // tokens are one character
  }
  line.text[line.cursor] = c;
  line.cursor += 1;
  return true;
}

void parse_entry_line(int n, const char* text, std::array<int, PARSE_VALUES>& values) {
  values.fill(0);
  if (n < 0) n = 0;
  int leading = 0;
  while (leading < n && text[leading] == BLANK) ++leading;
  int m = n - leading;
  if (m > WORK_LINE - 1) m = WORK_LINE - 1;
  std::array<char, WORK_LINE> work{};
  work.fill(BLANK);
  work[WORK_LINE - 1] = '\0';
  for (int i = 0; i < m; ++i) work[i] = text[leading + i];

  std::array<char, TOKEN_BUFFER> token{};
  token.fill(BLANK);
  token[TOKEN_BUFFER - 1] = '\0';
  int j = 0;
  int k = 0;
  for (int i = 0; i < m;) {
    while (k == 0 && i < m && work[i] == BLANK) ++i;
    if (i >= m) break;
    const char c = work[i];
    const bool delimiter = c == BLANK || c == LINE_FEED;
    // A token longer than the buffer keeps its first characters; room stays for delimiter and line feed.
    if (delimiter || k < TOKEN_BUFFER - 2) token[k++] = c;
    if (delimiter) {
      token[k] = LINE_FEED;
      values[j] = parse_int_token(k, token.data());
      ++j;
      values[j] = 0;
      k = 0;
      if (c == LINE_FEED || j == PARSE_VALUES - 1) break;
    }
    ++i;
  }
}

int parse_int_token(int len, const char* token) {
  if (len <= 0) return 0;
  int sign = 1;
  const char* digits = token;
  int count = len;
  if (token[0] == '-') {
    sign = -1;
    digits = token + 1;
    count = len - 1;
  }
  // All but the delimiter. Saturating, so that no token can overflow.
  long long value = 0;
  constexpr long long LIMIT = std::numeric_limits<int>::max();
  for (int i = 0; i < count - 1; ++i) {
    value = value * 10 + digit_code(digits[i]);
    if (value > LIMIT) value = LIMIT;
    if (value < -LIMIT) value = -LIMIT;
  }
  return static_cast<int>(sign * value);
}

int digit_code(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == 'S') return 14;
  if (c == 'F') return 15;
  return -1;
}

}  // namespace agv
