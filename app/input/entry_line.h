// The typed line of mode 'T': two slot codes separated by a blank, ended by Enter.
#pragma once

#include <array>

namespace agv {

inline constexpr int ENTRY_CAPACITY = 16;
inline constexpr int ENTRY_RESET_LENGTH = 10;
inline constexpr int PARSE_VALUES = 10;

struct EntryLine {
  std::array<char, ENTRY_CAPACITY> text{};  // position 0 holds 'X' while the line is empty
  int cursor = 0;
};

void reset_entry_line(EntryLine& line, int length);
void empty_entry_line(EntryLine& line);
// Returns true when the key was taken into the line.
bool edit_entry_line(EntryLine& line, unsigned char key);
// values[j] = code of token j, terminated by 0.
void parse_entry_line(int n, const char* text, std::array<int, PARSE_VALUES>& values);
int parse_int_token(int len, const char* token);
int digit_code(char c);

}  // namespace agv
