// Scene state records shared by key handling, path building and drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/input/status_line.h"
#include "app/route/route_status.h"
#include "base/constants.h"
#include "base/pose.h"

namespace agv {

// The interaction modes; each value is the mode's key, which is also what the JSON prints.
enum InteractionMode : char {
  MODE_POSES = 'P',
  MODE_OBSTACLES = 'O',
  MODE_TANGENTS = 'T',
  MODE_RUN = 'A',
};

// Sub-steps of the modes; the values are the numbers the JSON prints.
enum PoseStep : int {
  EDITING_P0 = 0,
  EDITING_PF = 1,
  POSES_CONFIRMED = 2,
};
enum ObstacleStep : int {
  CHOOSING_SHAPE = 0,
  MOVING_OBSTACLE = 1,
  OBSTACLE_PLACED = 2,
};
enum TangentState : int {
  ENTERING_PAIR = 0,
  CHOOSING_CANDIDATE = 1,
  STEP_CONFIRMED = 2,
};

// 'P' when Pf was confirmed (the free-space path and the turning circles are current); 'N' after the key P.
enum PosesFixed : char {
  POSES_FIXED = 'P',
  POSES_EDITED = 'N',
};
// 'O' when placing was ended with n (the shape palette is hidden); 'N' while placing.
enum ObstaclesDone : char {
  OBSTACLES_DONE = 'O',
  OBSTACLES_PLACING = 'N',
};

// The poses a scene starts with.
inline constexpr Pose DEFAULT_P0{-6.0, -6.0, 90 * DEG_FACTOR};
inline constexpr Pose DEFAULT_PF{6.0, 6.0, 0.0};

// Mode 'O', choosing a shape: the dimensions of an obstacle of real size being typed after the key 7
// (a rectangle: length and width) or 8 (a circle: radius), in metres separated by a blank; kind 0 when
// none is typed (the ObstacleKind values otherwise).
inline constexpr int SIZE_ENTRY_CAPACITY = 24;
struct SizeEntry {
  int kind = 0;
  int length = 0;
  std::array<char, SIZE_ENTRY_CAPACITY> text{};
};

struct InteractionState {
  InteractionMode mode = MODE_POSES;
  PoseStep pose_step = EDITING_P0;
  ObstacleStep obstacle_step = CHOOSING_SHAPE;
  TangentState tangent_state = ENTERING_PAIR;
  ObstaclesDone obstacles_done = OBSTACLES_DONE;
  int edited_type = 0;
  // Index 1..6 per shape type, 7 for the obstacles of real size (the one being moved).
  std::array<Pose, 8> edit_pose{};
  // Mode 'O', sub-step 1: the obstacle the keys and the pointer move (1..7): the one just placed, or one
  // selected by a click.
  int edited_slot = 0;
  SizeEntry size_entry;
  int run_path = 0;
  int run_sample = 0;
  int current_path = 0;
  int chain_step = 0;
  int candidate_index = 0;
  int pair_first = 0;
  int pair_second = 0;
  int depart = 0;
  int arrive = 0;
  bool plot_panel = false;  // F3 in mode 'A': the vehicle-model plots over the lower window
  // F2's last outcome in mode 'T' (app/route/route_status.h) until a key clears the notices; none before.
  std::optional<RouteStatus> route_status;
  bool show_forward_path = false;  // F4: the shortest forward path drawn beside the free-space path
  bool show_times = false;     // F6 in mode 'A': travel times in the length table, the AGV's time and speed
  bool show_verdicts = false;  // F8 in modes 'T' and 'A': the verdicts of the paths and candidates
  StatusLine status;           // the last notice, drawn at the bottom of the window
  bool help = false;           // F1: the keys and mouse actions of the mode over the window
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

enum class PointerKind { Press, Drag, Release, Wheel, Move };
enum class PointerButton { NoButton, Left, Middle, Right };  // not "None": X11 defines it as a macro

// Window pixels with GLUT's origin at the top left. A drag or move carries no button (the held one
// counts); a wheel event carries its direction, +1 away from the user (zoom in) or -1.
struct PointerEvent {
  PointerKind kind = PointerKind::Move;
  PointerButton button = PointerButton::NoButton;
  int x = 0;
  int y = 0;
  int wheel = 0;
};

// The window's size and the pointer as the window last reported them, and the drag in progress.
struct PointerState {
  int window_width = WINDOW_PIXELS;
  int window_height = WINDOW_PIXELS;
  bool seen = false;  // a pointer event has arrived: the frame shows its world position
  int x = 0;
  int y = 0;
  PointerButton held = PointerButton::NoButton;
  bool turning = false;   // the left press moved a pose or obstacle: dragging turns it
  bool grabbing = false;  // the left press selected an obstacle: dragging carries it along
  Vec2 grab_at;           // world point of that press, m
  Vec2 grab_origin;       // the grabbed obstacle's position then, m
  Vec2 press_view;        // where the button went down, view units
  double press_pan_x = 0.0;
  double press_pan_y = 0.0;
};

// Distance travelled, signed curvature and continuous heading per sample of one path slot
// (app/paths/path_profile.h measures them).
struct PathProfile {
  int last = 0;                                      // index of the last sample profiled (the sample_count)
  std::array<double, MAX_PATH_SAMPLES> s{};          // m from sample 0: the pieces' lengths, not chords
  std::array<double, MAX_PATH_SAMPLES> curvature{};  // 1/m, positive turning left, 0 on straights
  // The heading made continuous: consecutive samples differ by less than half a turn, so whole turns
  // never show as jumps and a cusp shows as one of about pi.
  std::array<double, MAX_PATH_SAMPLES> heading{};
};

// What a tangent entry (k, l) of the scene was last computed from: fingerprints of the slots in the order
// typed, and whether it was typed that way round (its mirror (l, k) was written by the same scan). A pair
// typed again over the same contours keeps its list rather than scanning again.
struct TangentSource {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  bool typed = false;
};

// Sets tangent_state, obstacle_step and pose_step to 0.
void reset_sub_steps(InteractionState& ui);

// Every input event (key, special key, pointer) starts here: a notice lasts until the next event.
void clear_notices(InteractionState& ui);

}  // namespace agv
