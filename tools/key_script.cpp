/*
 * Turns a key string into ScriptKey records in a single pass from left to right. Plain bytes
 * become keys directly; a backslash selects an escape, and the bracketed form is sorted by its
 * first word into pointer event, reshape, numbered special key or named special key. The small
 * parsers only report success or failure, and the main loop turns a failure into a refusal with a
 * message. Each key is handed on as soon as it is complete, so the caller has already received the
 * earlier keys when a later escape is refused.
 */
#include "tools/key_script.h"

#include <array>

#include "app/input/session_text.h"

namespace agv {

namespace {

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

// Accepts both cases and gives -1 for anything else, which the caller also uses for a digit beyond
// the end of the text.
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
  // The bound includes s.size() so that a trailing blank is caught: "Move 420 " leaves at on the
  // end, the last word comes out empty and the split fails. An empty string fails the same way.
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
  // Refuses a bare sign or an empty word. At most six digits get through, leading zeros included,
  // so value can't pass 999999 and the sum can't overflow before the range check below.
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
  // Three words is the shortest valid form, so w[0] to w[2] are filled from here on; w[3] may be
  // read only where n is 4.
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
    // The sign is compulsory: "+1" passes, "1" and "+0" don't. Reading w[1][0] is in bounds
    // because split_words never yields an empty word.
    return (w[1][0] == '+' || w[1][0] == '-') && parse_int(w[1], e.wheel) && e.wheel != 0 &&
           parse_int(w[2], e.x) && parse_int(w[3], e.y);
  }
  return false;
}

// The word must be followed by a blank, so "Pressed 1" and a bare "Press" don't match and end up
// in the lookup of special key names.
bool starts_word(std::string_view name, std::string_view word) {
  return name.substr(0, word.size()) == word && name.size() > word.size() && name[word.size()] == ' ';
}

bool is_pointer_name(std::string_view name) {
  for (std::string_view kind : {"Press", "Release", "Drag", "Move", "Wheel"}) {
    if (starts_word(name, kind)) return true;
  }
  return false;
}

// "Reshape 400 800": the window's new width and height.
bool parse_reshape(std::string_view name, ScriptKey& k) {
  std::array<std::string_view, 4> w;
  int n = 0;
  // Set before the parse, so the flag stands even on failure; the caller then refuses the script
  // and never hands this key on. A size of 0 is accepted.
  k.reshape = true;
  return split_words(name, w, n) && n == 3 && parse_int(w[1], k.width) && parse_int(w[2], k.height) &&
         k.width >= 0 && k.height >= 0;
}

// "Special 120": a special key by its number.
bool parse_special_number(std::string_view name, int& code) {
  std::array<std::string_view, 4> w;
  int n = 0;
  // The first word isn't compared here, because the caller has already matched it with
  // starts_word.
  return split_words(name, w, n) && n == 2 && parse_int(w[1], code);
}

// What of a broken escape a message shows: a few dozen characters, the rest of a key file may follow.
std::string shown(std::string_view name) {
  constexpr std::size_t SHOWN = 32;
  return name.size() <= SHOWN ? std::string(name) : std::string(name.substr(0, SHOWN)) + "...";
}

}  // namespace

bool for_each_script_key(std::string_view text, bool skip_line_breaks,
                         const std::function<void(const ScriptKey&)>& on_key, Refusal& refusal) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only raw line breaks are dropped; an escaped \n or \r still gives its key. Without the flag,
    // raw ones are keys 10 and 13.
    if (skip_line_breaks && (c == '\n' || c == '\r')) continue;
    if (c != '\\') {
      // The cast keeps bytes above 127 as 128..255 where char is signed, instead of negative
      // codes.
      on_key(byte_key(static_cast<unsigned char>(c)));
      continue;
    }
    if (i + 1 >= text.size()) {
      return refuse(refusal, RefusalCode::malformed,
                    "key string ends in a lone backslash (write \\\\ for a backslash key)");
    }
    // Moves i onto the character after the backslash; the cases below count their offsets from
    // there.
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
          return refuse(refusal, RefusalCode::malformed, "\\x needs two hexadecimal digits");
        }
        // For \x1b, hi is 1 and lo is 11, giving 27. Adding 2 leaves i on the second digit, and
        // the loop's own increment steps past it.
        on_key(byte_key(hi * 16 + lo));
        i += 2;
        break;
      }
      case '<': {
        const std::size_t close = text.find('>', i + 1);
        if (close == std::string_view::npos) {
          // With no closing bracket, rest runs to the end of the text, so the message cuts it at
          // the first line feed before shortening it.
          const std::string_view rest = text.substr(i + 1);
          const std::string what = is_pointer_name(rest)          ? "broken pointer event"
                                   : starts_word(rest, "Reshape") ? "broken reshape event"
                                                                  : "broken special key";
          return refuse(refusal, RefusalCode::malformed,
                        what + " \\<" + shown(rest.substr(0, rest.find('\n'))) + " (no closing >)");
        }
        const std::string_view name = text.substr(i + 1, close - i - 1);
        ScriptKey key;
        if (is_pointer_name(name)) {
          key.pointer = true;
          if (!parse_pointer(name, key.event)) {
            return refuse(refusal, RefusalCode::malformed,
                          "broken pointer event \\<" + shown(name) +
                              "> (write \\<Press L 400 300>, \\<Drag 420 310>, \\<Release L 420 310>, "
                              "\\<Move 420 310> or \\<Wheel +1 400 300>)");
          }
        } else if (starts_word(name, "Reshape")) {
          if (!parse_reshape(name, key)) {
            return refuse(refusal, RefusalCode::malformed,
                          "broken reshape event \\<" + shown(name) + "> (write \\<Reshape 400 800>)");
          }
        } else if (starts_word(name, "Special")) {
          if (!parse_special_number(name, key.code)) {
            return refuse(refusal, RefusalCode::malformed,
                          "broken special key \\<" + shown(name) + "> (write \\<Special 120>)");
          }
          key.special = true;
        } else {
          // A match replaces the whole key and sets special, so a flag still false after the loop
          // means that no name matched.
          for (const SpecialKeyName& k : SPECIAL_KEY_NAMES) {
            if (k.name == name) key = special_key(k.code);
          }
          if (!key.special) {
            return refuse(
                refusal, RefusalCode::malformed,
                "unknown special key \\<" + shown(name) +
                    "> (known: F1..F12, Up, Down, Left, Right, PageUp, PageDown, Home, End, Insert, "
                    "Delete, ShiftL, CtrlL, AltL and the others, Special N)");
          }
        }
        on_key(key);
        // Resumes after the closing bracket; otherwise the characters of the name would be read as
        // typed keys.
        i = close;
        break;
      }
      default:
        return refuse(refusal, RefusalCode::malformed, std::string("unknown escape \\") + e);
    }
  }
  return true;
}

// Appends to keys without clearing it, so earlier contents stay, and after a refusal it also holds
// the keys read before the broken escape.
bool parse_key_script(std::string_view text, bool skip_line_breaks, std::vector<ScriptKey>& keys,
                      Refusal& refusal) {
  return for_each_script_key(
      text, skip_line_breaks, [&keys](const ScriptKey& k) { keys.push_back(k); }, refusal);
}

}  // namespace agv
