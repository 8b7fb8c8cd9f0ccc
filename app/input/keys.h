// The whole keyboard behaviour, display-free.
#pragma once

#include "app/app_state.h"
#include "base/console.h"
#include "base/constants.h"

namespace agv {

inline constexpr double POSE_STEP = 0.2;          // m per key
inline constexpr double ROTATE_STEP = PI * 0.05;  // rad per key, the product in double
inline constexpr double PAN_STEP = 0.05;          // view units per key
inline constexpr double ZOOM_FACTOR = 0.9;
// The zoom stays within [ZOOM_MIN, ZOOM_MAX] view units per metre (0.01 to 1000 times the start zoom):
// a 'w' or 'W' that would leave the range leaves the zoom as it is, so every drawn coordinate stays
// finite and the keys can always bring the view back. Inside the range the factor is exactly 0.9.
inline constexpr double ZOOM_MIN = 1e-3;
inline constexpr double ZOOM_MAX = 1e2;
// One step of the zoom keys ('W' in, 'w' out; the wheel too), left out where it would leave the range.
void zoom_view(ViewTransform& view, bool in);
inline constexpr int RUN_ADVANCE = 3;  // samples per 's'
// Poses and obstacles stay within +-POSITION_BOUND m and +-HEADING_BOUND rad, the pan within +-PAN_BOUND
// view units: the bounds a scene file is loaded within. As the zoom keys stop at their range, a move, turn
// or pan that would leave them is left out and said on the status line, and the pointer is held at
// them, so that whatever the keys and the pointer reach saves to a file that loads. Inside the bounds
// every step is the same double as before.
inline constexpr double POSITION_BOUND = 1000.0;
inline constexpr double HEADING_BOUND = 10000.0;
inline constexpr double PAN_BOUND = 1e6;
// "At the scene's bound: positions stay within +-1000 m" (or headings, or the pan).
void note_position_bound(AppState& app);
void note_heading_bound(AppState& app);
void note_pan_bound(AppState& app);

struct KeyResult {
  bool redraw = true;
  bool quit = false;  // ESC in mode 'A': exit with status 0
  bool save = false;  // Ctrl+S: the shell writes the scene document (the core writes no files)
};

// Control keys beyond the guide, in every mode.
inline constexpr unsigned char KEY_CTRL_S = 19;  // save the scene
inline constexpr unsigned char KEY_CTRL_Y = 25;  // redo
inline constexpr unsigned char KEY_CTRL_Z = 26;  // undo
// Mode 'O': removes the obstacle being moved (a selected one too); the others keep their numbers.
inline constexpr unsigned char KEY_DELETE = 127;
// Mode 'O', choosing a shape: a rectangle or a circle of a size typed next (app/records.h, SizeEntry).
inline constexpr unsigned char KEY_RECTANGLE_OF_SIZE = '7';
inline constexpr unsigned char KEY_CIRCLE_OF_SIZE = '8';

// Special keys (GLUT's special-key callback numbering).
inline constexpr int SPECIAL_KEY_F1 = 1;
inline constexpr int SPECIAL_KEY_F2 = 2;
inline constexpr int SPECIAL_KEY_F3 = 3;
inline constexpr int SPECIAL_KEY_F4 = 4;
inline constexpr int SPECIAL_KEY_F6 = 6;  // mode 'A': travel times, the AGV's time and speed
inline constexpr int SPECIAL_KEY_F7 = 7;  // mode 'O' with the obstacles kept
inline constexpr int SPECIAL_KEY_F8 = 8;  // modes 'T' and 'A': the verdicts
inline constexpr int SPECIAL_KEY_LEFT = 100;
inline constexpr int SPECIAL_KEY_UP = 101;
inline constexpr int SPECIAL_KEY_RIGHT = 102;
inline constexpr int SPECIAL_KEY_DOWN = 103;

// Enter on Pf: its turning circles, the free-space path and step plan, slot 0 rebuilt; poses fixed.
void confirm_final_pose(AppState& app, Console& console);

// One key of the window. The console takes the planning messages when Pf is confirmed.
KeyResult handle_key(AppState& app, Console& console, unsigned char key);
// Places the edited obstacle (edited_slot) again at the edited type's pose (mode 'O', sub-step 1).
void place_edited_obstacle(AppState& app);
// Function and arrow keys; those without a meaning are ignored and not drawn.
KeyResult handle_special_key(AppState& app, Console& console, int key);

}  // namespace agv
