// Scene state records shared by key handling, path building and drawing.
#pragma once

#include <array>

#include "app/status_line.h"
#include "base/constants.h"
#include "base/pose.h"

namespace agv {

struct InteractionState {
  char mode = 'P';         // 'P', 'O', 'T' or 'A'
  int pose_step = 0;       // 'P': 0 editing P0, 1 editing Pf, 2 both confirmed
  int obstacle_step = 0;   // 'O': 0 choose a shape, 1 move it, 2 placed
  int tangent_state = 0;   // 'T': 0 entering a pair, 1 choosing a candidate, 2 step confirmed
  char poses_fixed = 'P';  // 'P' when Pf was confirmed; 'N' after the key P
  char obstacles_done = 'O';
  int obstacle_count = 3;  // instance k occupies world slot k
  int edited_type = 0;
  std::array<Pose, 7> edit_pose{};  // index 1..6, per shape type
  int run_path = 0;
  int run_sample = 0;
  int path_number = 1;
  int current_path = 0;
  int chain_step = 0;
  int candidate_index = 0;
  int pair_first = 0;
  int pair_second = 0;
  int depart = 0;
  int arrive = 0;
  bool plot_panel = false;      // F3 in mode 'A': the vehicle-model plots over the lower window
  bool no_route_found = false;  // F2 in mode 'T' found no collision-free route
  StatusLine status;            // the last notice, drawn at the bottom of the window
};

// window = zoom * world + pan, in view units (-1..+1 across the window).
struct ViewTransform {
  double zoom = 0.1;
  double pan_x = 0.0;
  double pan_y = 0.0;
};

struct ChainStep {
  int first_slot = 0;
  int depart_index = 0;
  int second_slot = 0;
  int arrive_index = 0;
  double arc_length = 0.0;  // arc along first_slot before the tangent; the closing arc lives in step s+1
  int arc_samples = 0;
  double tangent_length = 0.0;
  int tangent_samples = 0;
};

struct PathSample {
  double x = 0.0;
  double y = 0.0;
  double heading = 0.0;
};

inline constexpr int FREE_SPACE_PATH = 0;

struct PathSlot {
  std::array<PathSample, MAX_PATH_SAMPLES> samples{};
  int sample_count = 0;  // index of the last valid sample
  double length = 0.0;
  int chain_length = 0;  // index of the step whose pair was entered last
  std::array<ChainStep, MAX_CHAIN_STEPS> steps{};
};

// Sets tangent_state, obstacle_step and pose_step to 0.
void reset_sub_steps(InteractionState& ui);

// Every input event (key, special key, pointer) starts here: a notice lasts until the next event.
void clear_notices(InteractionState& ui);

}  // namespace agv
