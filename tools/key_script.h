// Key strings of the headless runner: keys as typed, with escapes for control and special keys.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records.h"
#include "base/refusal.h"

namespace agv {

struct ScriptKey {
  bool special = false;  // true: GLUT special-key number in code (F1..F12 = 1..12, arrows 100..103)
  int code = 0;          // the byte, or the special-key number
  bool pointer = false;  // true: a pointer event, in event
  PointerEvent event;
  bool reshape = false;  // true: the window took the size width x height
  int width = 0;
  int height = 0;
};

// Escapes: \n (10) \r (13) \b (8) \e (27) \t (9) \\ \xHH; special keys by name (SPECIAL_KEY_NAMES:
// \<F1>..\<F12> \<Up> \<Down> \<Left> \<Right> \<Home> \<PageUp> \<ShiftL> \<CtrlR> ...) or number
// (\<Special 120>). Pointer events in window pixels, origin top left: \<Press L 400 300>
// \<Release L 400 300> (buttons L, M, R), \<Drag 420 310> (the held button), \<Move 420 310> (no button),
// \<Wheel +1 400 300> (+ zooms in); a window reshape \<Reshape 400 800> (width, height).
// With skip_line_breaks, raw line feeds and carriage returns only lay the text out (key files).
// Returns false, the refusal saying why, when the string holds an unknown or broken escape.
bool parse_key_script(std::string_view text, bool skip_line_breaks, std::vector<ScriptKey>& keys,
                      Refusal& refusal);
// The same, handing each key to on_key as it is read instead of keeping them: a long key file then
// costs its text, not a list of keys. Keys before a broken escape have been handed on.
bool for_each_script_key(std::string_view text, bool skip_line_breaks,
                         const std::function<void(const ScriptKey&)>& on_key, Refusal& refusal);

}  // namespace agv
