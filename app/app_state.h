// The one application state: every table of the system, created once at start-up.
#pragma once

#include <array>
#include <memory>

#include "app/input/entry_line.h"
#include "app/paths/travel.h"
#include "app/records.h"
#include "app/route/route_workspace.h"
#include "app/scene/scene_document.h"
#include "app/scene/scene_history.h"
#include "base/vehicle_profile.h"
#include "geometry/tables.h"
#include "planning/forward_path.h"
#include "planning/free_space.h"
#include "planning/trajectory.h"

namespace agv {

struct AppState {
  ShapeLibrary shapes;
  WorldContours world;
  TangentTable tangents;
  FreeSpacePath free_path;
  FreePathSteps free_steps;
  // The shortest forward path between P0 and Pf with the free-space path's radius, and its samples for
  // drawing (x, y, heading; no steps). Computed when Pf is confirmed; word -1 before.
  ForwardPath forward_path;
  PathSlot forward_samples;
  // The run path's distance, curvature and continuous heading per sample, for the plot panel.
  PathProfile run_profile;
  // Travel times, the run path's speed profile and the models on it (app/paths/path_speed.h).
  TravelRecords travel;
  std::array<Pose, MAX_PATH_SAMPLES> forward_poses{};  // scratch of the sampling
  TrajectoryTables tracks;
  std::array<PathSlot, PATH_SLOTS> paths{};
  InteractionState ui;
  ViewTransform view;
  Pose P0 = DEFAULT_P0;
  Pose Pf = DEFAULT_PF;
  // The vehicle the scene is planned for (part of the scene's definition).
  VehicleProfile vehicle;
  EntryLine entry;
  // Per path slot: comes closer to an obstacle than the clearance (kept current by key handling).
  std::array<bool, PATH_SLOTS> collides{};
  // Per path slot: the heading reverses somewhere (app/paths/cusps.h, kept current by key handling).
  std::array<bool, PATH_SLOTS> reverses{};
  // Mode 'T', choosing a candidate: accepting candidate j would add a cusp to the current path.
  std::array<bool, MAX_PAIR_TANGENTS> candidate_reverses{};
  // Scratch copy of the current path while the candidates are tried for the marks above.
  PathSlot trial_path;
  // The window's size and the pointer, kept across scene resets.
  PointerState pointer;
  // What the scene document reads beside the tables (app/scene/scene_document.h).
  SceneRecords records;
  SceneHistory history;
  // Scratch of the route search (app/route/route.h) and the collision marks (app/paths/collision_marks.h).
  RouteWorkspace route;
};

// Obstacle k (1..7) is in the scene: within the numbers in use and not removed (a removed obstacle
// leaves its number vacant, with empty tables, so that the later ones keep theirs).
inline bool obstacle_placed(const AppState& app, int k) {
  return k >= 1 && k <= app.ui.obstacle_count && k <= MAX_OBSTACLES && holds_obstacle(app.world.slots[k]);
}

// Allocates the state (a few MB of fixed tables) on the heap, zeroed to its start values.
std::unique_ptr<AppState> make_app_state();

}  // namespace agv
