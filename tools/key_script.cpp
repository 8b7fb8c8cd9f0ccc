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

ScriptKey byte_key(int code) {
  ScriptKey k;
  k.code = code;
  return k;
}

ScriptKey special_key(int code) {
  ScriptKey k;
  k.special = true;
  k.code = code;
  return k;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits at single blanks; false on empty tokens or more than fits.
bool split_words(std::string_view s, std::array<std::string_view, 4>& words, int& n) {
  n = 0;
  std::size_t at = 0;
  while (at <= s.size()) {
    const std::size_t blank = s.find(' ', at);
    const std::size_t end = blank == std::string_view::npos ? s.size() : blank;
    if (end == at || n == static_cast<int>(words.size())) return false;
    words[static_cast<std::size_t>(n++)] = s.substr(at, end - at);
    if (blank == std::string_view::npos) break;
    at = blank + 1;
  }
  return true;
}

// A decimal integer with an optional sign, within +-100000 (pixels far outside any window included).
bool parse_int(std::string_view s, int& v) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size() || s.size() - i > 6) return false;
  long value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  if (value > 100000) return false;
  v = static_cast<int>(negative ? -value : value);
  return true;
}

bool parse_button(std::string_view s, PointerButton& b) {
  if (s == "L")
    b = PointerButton::Left;
  else if (s == "M")
    b = PointerButton::Middle;
  else if (s == "R")
    b = PointerButton::Right;
  else
    return false;
  return true;
}

// "Press L 400 300", "Release L 400 300", "Drag 420 310", "Move 420 310", "Wheel +1 400 300".
bool parse_pointer(std::string_view name, PointerEvent& e) {
  std::array<std::string_view, 4> w;
  int n = 0;
  if (!split_words(name, w, n) || n < 3) return false;
  if ((w[0] == "Press" || w[0] == "Release") && n == 4) {
    e.kind = w[0] == "Press" ? PointerKind::Press : PointerKind::Release;
    return parse_button(w[1], e.button) && parse_int(w[2], e.x) && parse_int(w[3], e.y);
  }
  if ((w[0] == "Drag" || w[0] == "Move") && n == 3) {
    e.kind = w[0] == "Drag" ? PointerKind::Drag : PointerKind::Move;
    return parse_int(w[1], e.x) && parse_int(w[2], e.y);
  }
  if (w[0] == "Wheel" && n == 4) {
    e.kind = PointerKind::Wheel;
    return (w[1][0] == '+' || w[1][0] == '-') && parse_int(w[1], e.wheel) && e.wheel != 0 &&
           parse_int(w[2], e.x) && parse_int(w[3], e.y);
  }
  return false;
}

bool is_pointer_name(std::string_view name) {
  for (std::string_view kind : {"Press", "Release", "Drag", "Move", "Wheel"}) {
    if (name.substr(0, kind.size()) == kind && name.size() > kind.size() && name[kind.size()] == ' ') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool for_each_script_key(std::string_view text, bool skip_line_breaks,
                         const std::function<void(const ScriptKey&)>& on_key, std::string& error) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (skip_line_breaks && (c == '\n' || c == '\r')) continue;
    if (c != '\\') {
      on_key(byte_key(static_cast<unsigned char>(c)));
      continue;
    }
    if (i + 1 >= text.size()) {
      error = "key string ends in a lone backslash (write \\\\ for a backslash key)";
      return false;
    }
    const char e = text[++i];
    switch (e) {
      case 'n':
        on_key(byte_key(10));
        break;
      case 'r':
        on_key(byte_key(13));
        break;
      case 'b':
        on_key(byte_key(8));
        break;
      case 'e':
        on_key(byte_key(27));
        break;
      case 't':
        on_key(byte_key(9));
        break;
      case '\\':
        on_key(byte_key('\\'));
        break;
      case 'x': {
        const int hi = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        on_key(byte_key(hi * 16 + lo));
        i += 2;
        break;
      }
      case '<': {
        const std::size_t close = text.find('>', i + 1);
        const std::string_view name =
            close == std::string_view::npos ? std::string_view{} : text.substr(i + 1, close - i - 1);
        if (close != std::string_view::npos && is_pointer_name(name)) {
          ScriptKey key;
          key.pointer = true;
          if (!parse_pointer(name, key.event)) {
            error = "broken pointer event \\<" + std::string(name) +
                    "> (write \\<Press L 400 300>, \\<Drag 420 310>, \\<Release L 420 310>, "
                    "\\<Move 420 310> or \\<Wheel +1 400 300>)";
            return false;
          }
          on_key(key);
          i = close;
          break;
        }
        bool found = false;
        for (const NamedKey& k : SPECIAL_KEYS) {
          if (k.name == name) {
            on_key(special_key(k.code));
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

bool parse_key_script(std::string_view text, bool skip_line_breaks, std::vector<ScriptKey>& keys,
                      std::string& error) {
  return for_each_script_key(
      text, skip_line_breaks, [&keys](const ScriptKey& k) { keys.push_back(k); }, error);
}

}  // namespace agv
