// Input events in the runner's key syntax, as a recorded session writes them: the window's --record
// file replays through agvsim-run --keys-file. Written into a caller's buffer, so recording allocates
// nothing on the key path.
#pragma once

#include <array>
#include <string_view>

#include "app/records.h"

namespace agv {

using EventText = std::array<char, 64>;

enum class EventKind { Key, SpecialKey, Pointer, Reshape };

struct InputEvent {
  EventKind kind = EventKind::Key;
  int code = 0;          // the byte of a key, or the special-key number
  PointerEvent pointer;  // EventKind::Pointer
  int width = 0;         // EventKind::Reshape: the window's new size in pixels
  int height = 0;
};

// The special keys by name, as GLUT numbers them: F1..F12, the arrows, the navigation keys and the
// modifiers (which GLUT hands to the special-key callback on their own: they close the help and clear
// notices like any key). Any other number is written \<Special N>.
struct SpecialKeyName {
  std::string_view name;
  int code;
};
inline constexpr std::array<SpecialKeyName, 32> SPECIAL_KEY_NAMES = {{
    {"F1", 1},       {"F2", 2},       {"F3", 3},       {"F4", 4},        {"F5", 5},       {"F6", 6},
    {"F7", 7},       {"F8", 8},       {"F9", 9},       {"F10", 10},      {"F11", 11},     {"F12", 12},
    {"Left", 100},   {"Up", 101},     {"Right", 102},  {"Down", 103},    {"PageUp", 104}, {"PageDown", 105},
    {"Home", 106},   {"End", 107},    {"Insert", 108}, {"NumLock", 109}, {"Begin", 110},  {"Delete", 111},
    {"ShiftL", 112}, {"ShiftR", 113}, {"CtrlL", 114},  {"CtrlR", 115},   {"AltL", 116},   {"AltR", 117},
    {"SuperL", 118}, {"SuperR", 119},
}};
inline constexpr int SPECIAL_CODE_LIMIT = 0xFFFF;  // \<Special N> takes 0..this

// "a", "\n" (with a line feed after it, which key files skip, so a session reads line by line),
// "\\", "\x13", "\<F2>", "\<ShiftL>", "\<Special 300>", "\<Press L 400 300>", "\<Reshape 400 800>"
// (with a line feed after it).
std::string_view event_text(const InputEvent& event, EventText& out);

}  // namespace agv
