#include "tools/key_script.h"

#include <array>

namespace agv {

namespace {

struct NamedKey {
  std::string_view name;
  int code;
};

constexpr std::array<NamedKey, 16> SPECIAL_KEYS = {{
    {"F1", 1},
    {"F2", 2},
    {"F3", 3},
    {"F4", 4},
    {"F5", 5},
    {"F6", 6},
    {"F7", 7},
    {"F8", 8},
    {"F9", 9},
    {"F10", 10},
    {"F11", 11},
    {"F12", 12},
    {"Left", 100},
    {"Up", 101},
    {"Right", 102},
    {"Down", 103},
}};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parse_key_script(std::string_view text, bool skip_line_breaks, std::vector<ScriptKey>& keys,
                      std::string& error) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (skip_line_breaks && (c == '\n' || c == '\r')) continue;
    if (c != '\\') {
      keys.push_back({false, static_cast<unsigned char>(c)});
      continue;
    }
    if (i + 1 >= text.size()) {
      error = "key string ends in a lone backslash (write \\\\ for a backslash key)";
      return false;
    }
    const char e = text[++i];
    switch (e) {
      case 'n':
        keys.push_back({false, 10});
        break;
      case 'r':
        keys.push_back({false, 13});
        break;
      case 'b':
        keys.push_back({false, 8});
        break;
      case 'e':
        keys.push_back({false, 27});
        break;
      case 't':
        keys.push_back({false, 9});
        break;
      case '\\':
        keys.push_back({false, '\\'});
        break;
      case 'x': {
        const int hi = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        keys.push_back({false, hi * 16 + lo});
        i += 2;
        break;
      }
      case '<': {
        const std::size_t close = text.find('>', i + 1);
        const std::string_view name =
            close == std::string_view::npos ? std::string_view{} : text.substr(i + 1, close - i - 1);
        bool found = false;
        for (const NamedKey& k : SPECIAL_KEYS) {
          if (k.name == name) {
            keys.push_back({true, k.code});
            found = true;
          }
        }
        if (!found) {
          error = "unknown special key \\<" + std::string(name) +
                  (close == std::string_view::npos ? "" : ">") + " (known: F1..F12, Up, Down, Left, Right)";
          return false;
        }
        i = close;
        break;
      }
      default:
        error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  return true;
}

}  // namespace agv
