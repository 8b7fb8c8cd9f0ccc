// The scene document: what the user made (poses, obstacles, the accepted steps of each built path, the
// view) as a fixed-size record, read from the state and applied back through the real code. The JSON
// form is in app/scene/scene_file.h; the undo history keeps these records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/constants.h"
#include "base/pose.h"
#include "base/refusal.h"
#include "base/vehicle_profile.h"
#include "geometry/obstacle_kinds.h"
#include "geometry/shapes.h"
#include "geometry/tables.h"

namespace agv {

struct AppState;

inline constexpr int SCENE_PATHS = PATH_SLOTS - 1;  // built path slots 1..19
inline constexpr int DIRECT_CANDIDATE = 0;          // the pair S F has no list; its step says 0

// One accepted step: the pair as stored after typing (first slot, second slot) and the index of the
// accepted candidate in that pair's list.
struct SceneStep {
  std::int8_t first_slot = 0;
  std::int8_t second_slot = 0;
  std::int8_t candidate = 0;
  bool operator==(const SceneStep&) const = default;
};

// Where a step's accepted tangent touched its two contours (m): written beside the index, so that a
// document edited by hand (an obstacle moved, a pose turned) rebuilds the same tangent rather than
// whichever one the index now names. Kept beside the document, not in it: the undo levels never need it.
struct StepEnds {
  bool given = false;
  Vec2 from;  // on the step's first contour
  Vec2 to;    // on its second
};
struct SceneEnds {
  std::array<std::array<StepEnds, MAX_CHAIN_STEPS>, SCENE_PATHS> paths{};
};
// A candidate whose ends lie within this of the stored ones (each end, m) is the stored tangent: ends
// written to the centimetre still match, and no two candidates of a pair are that close.
inline constexpr double SCENE_TANGENT_TOLERANCE = 0.01;

struct ScenePath {
  int number = 0;  // the path's number in its file, for messages, when paths before it were left out
  int step_count = 0;
  std::array<SceneStep, MAX_CHAIN_STEPS> steps{};
  double length = 0.0;  // m, as built; informative when loaded
  bool has_length = false;
};

// The shape of a removed obstacle's vacant number (written null in the file form).
inline constexpr int NO_OBSTACLE = 0;

struct SceneObstacle {
  int shape = NO_OBSTACLE;  // 1..SHAPE_COUNT, SHAPE_OF_REAL_SIZE, or NO_OBSTACLE
  Pose pose;
  ObstacleSize size;  // SHAPE_OF_REAL_SIZE: its kind and dimensions
};

struct SceneDocument {
  FieldSize field;
  Pose start;
  Pose final;
  bool final_confirmed = true;
  int obstacle_count = 0;
  std::array<SceneObstacle, MAX_OBSTACLES> obstacles{};  // slots 1..obstacle_count at 0..count-1
  int path_count = 0;
  std::array<ScenePath, SCENE_PATHS> paths{};  // slots 1..path_count at 0..path_count-1
  double zoom = 0.1;
  double pan_x = 0.0;
  double pan_y = 0.0;
  VehicleProfile vehicle;  // "vehicle"; absent in the file: the default profile
};

// What the document reads that the tables do not keep: each obstacle slot's last placement, and how
// many steps of each path slot were accepted (the builder's state says so only while in mode 'T').
// An accepted step and the index of its candidate in the list that typing its pair computes. Typing the
// pair the other way round rewrites that entry in its own order, so the index is found when the step is
// accepted, not when the document is written.
struct StepNote {
  int first_slot = -1;
  int second_slot = -1;
  int depart = -1;
  int arrive = -1;
  int candidate = -1;  // -1: not in the list
  Vec2 from;           // the tangent's ends when it was accepted (m)
  Vec2 to;
};

struct SceneRecords {
  std::array<SceneObstacle, MAX_OBSTACLES + 1> obstacles{};  // by world slot, 1..7
  std::array<int, PATH_SLOTS> accepted_steps{};
  std::array<std::array<StepNote, MAX_CHAIN_STEPS>, PATH_SLOTS> steps{};
};

// True when the two hold the same obstacles and the same accepted steps (poses and view not compared).
bool same_obstacles_and_paths(const SceneDocument& a, const SceneDocument& b);

// Reads the scene of the state: P0 and Pf as they stand, obstacles 1..obstacle_count as last placed,
// path slots 1..path_number with their accepted steps. A step whose candidate is no longer in its pair's
// list (the obstacles moved after it was built) ends its path there; the path's length stays as built.
// With ends given, also each captured step's tangent ends as accepted.
void capture_scene(const AppState& app, SceneDocument& doc, SceneEnds* ends = nullptr);

// Applies a document through the code the keys run: P0's circles and the confirmation of Pf (circles,
// free-space path, step plan), placement of each obstacle, then the paths rebuilt in mode 'T' from a fresh
// start by typing each pair and accepting its candidate, as the route of F2 is stored. Ends in mode 'T'
// as the builder leaves it; the view and the derived marks are the caller's (app/refresh.h). Returns
// false at the first step the builder refuses, with refusal filled (its pointer into the document's file
// form, the builder's refusals not_buildable); the scene is then partly changed
// (load_scene applies to the spare scene). Without a refusal pointer given, allocates nothing.
// With ends given, a step whose ends are given takes, among its pair's candidates, the one whose ends
// lie nearest them; where that is not the stored index or lies beyond SCENE_TANGENT_TOLERANCE, warnings
// (when given) receive "path 2, step 3 (3 F): the stored tangent moved 0.84 m; nearest candidate taken".
bool apply_scene(AppState& app, Console& console, const SceneDocument& doc, Refusal* refusal,
                 const SceneEnds* ends = nullptr, std::vector<std::string>* warnings = nullptr);

// Applies doc to the spare scene with a copy of the cursor. When it applies and keep is set, the spare
// becomes the scene and the cursor is the builder's; otherwise the scene and the cursor stay as they
// were. Returns whether the document applied.
bool apply_to_spare_scene(AppState& app, Console& console, const SceneDocument& doc, Refusal* refusal,
                          bool keep, const SceneEnds* ends = nullptr,
                          std::vector<std::string>* warnings = nullptr);

// Placement of obstacle k (1..7) as the keys do it, kept in the scene's records for the document;
// NO_OBSTACLE empties the slot (a removed obstacle: the others keep their numbers). SHAPE_OF_REAL_SIZE
// places the slot's own shape, which set_obstacle_size has built.
void place_scene_obstacle(AppState& app, int k, int shape, const Pose& pose);
// Gives slot k an obstacle of real size, built for the scene's vehicle (nothing is built when the slot
// already holds it, as after an undo). False when refused, with the refusal when asked for (its pointer
// the member of the obstacle's entry at fault: "length", "points/3"); the slot is then not to be placed.
bool set_obstacle_size(AppState& app, int k, const ObstacleSize& size, Refusal* refusal);
// obstacle_count down to the last number that holds an obstacle.
void trim_obstacle_count(AppState& app);

// Accepted steps of the current path, read from the builder's state, and the candidate index of each
// newly accepted one; call after every key in mode 'T'.
void note_accepted_steps(AppState& app);

}  // namespace agv
