// The whole keyboard behaviour, display-free.
#pragma once

#include "app/app_state.h"
#include "base/console.h"

namespace agv {

struct KeyResult {
  bool redraw = true;
  bool quit = false;  // ESC in mode 'A': exit with status 0
};

// Special keys (GLUT's special-key callback numbering).
inline constexpr int SPECIAL_KEY_F1 = 1;
inline constexpr int SPECIAL_KEY_F2 = 2;
inline constexpr int SPECIAL_KEY_F3 = 3;

KeyResult handle_key(AppState& app, Console& console, unsigned char key);
KeyResult handle_special_key(AppState& app, Console& console, int key);

}  // namespace agv
