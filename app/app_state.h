// The one application state, created once at start-up, in four parts: constant assets, the scene (what a
// document defines and the tables derived from it), the session (mode, cursor, entry line, view,
// pointer, status, history) and scratch. Each part is a plain value type of fixed-capacity arrays.
#pragma once

#include <array>
#include <memory>

#include "app/input/entry_line.h"
#include "app/paths/shown_verdicts.h"
#include "app/paths/travel.h"
#include "app/records.h"
#include "app/route/route_workspace.h"
#include "app/scene/scene_document.h"
#include "app/scene/scene_history.h"
#include "base/job_pool.h"
#include "base/vehicle_profile.h"
#include "geometry/obstacle_kinds.h"
#include "geometry/shapes.h"
#include "geometry/tables.h"
#include "planning/forward_path.h"
#include "planning/free_space.h"
#include "planning/path_following.h"
#include "planning/trajectory.h"

namespace agv {

// Built once at start-up and only read after that.
struct Assets {
  ShapeLibrary shapes;
};

// The poses and vehicle that the free-space path, its trajectory tables and the forward path were last
// planned for without a refusal: confirming the same ones again plans nothing (confirm_final_pose).
struct PlanSource {
  bool valid = false;
  Pose start;
  Pose final;
  VehicleProfile vehicle;
};

// What the frame in slot 8 was built for: the field, and the vehicle's clearance and min turning radius.
struct FrameSource {
  FieldSize field;
  double clearance = DEFAULT_CLEARANCE;
  double min_turning_radius = DEFAULT_MIN_TURNING_RADIUS;
  bool operator==(const FrameSource&) const = default;
};

// What a scene document defines (poses, obstacles, paths) and every table derived from it.
struct Scene {
  // The field inside the walls; slot 8 of world holds its frame.
  FieldSize field;
  Pose P0 = DEFAULT_P0;
  Pose Pf = DEFAULT_PF;
  // The vehicle the scene is planned for.
  VehicleProfile vehicle;
  FrameSource frame_source;
  PosesFixed poses_fixed = POSES_FIXED;
  int obstacle_count = 3;  // instance k occupies world slot k
  int path_number = 1;     // path slots 1..path_number are built or being built
  WorldContours world;
  // Per obstacle slot 1..7: an obstacle of real size in its own frame, built for the vehicle; placing it
  // copies it into world like a library shape.
  std::array<KindShape, MAX_OBSTACLES + 1> kind_shapes{};
  TangentTable tangents;
  FreeSpacePath free_path;
  FreePathSteps free_steps;
  TrajectoryTables tracks;
  // The shortest forward path between P0 and Pf with the free-space path's radius, and its samples for
  // drawing (x, y, heading; no steps). Computed when Pf is confirmed; word -1 before.
  ForwardPath forward_path;
  PathSlot forward_samples;
  // Its s and curvature per sample, derived with it (a refused load must leave it as it was).
  PathProfile forward_profile;
  std::array<PathSlot, PATH_SLOTS> paths{};
  // Per path slot: comes closer to an obstacle than the clearance.
  std::array<bool, PATH_SLOTS> collides{};
  // Per path slot: the heading reverses somewhere (app/paths/cusps.h).
  std::array<bool, PATH_SLOTS> reverses{};
  // What the scene document reads beside the tables (app/scene/scene_document.h).
  SceneRecords records;
  // What the tangent entries and the plan were computed from (app/paths/path_building.cpp, keys.cpp):
  // a load, an undo or a pair typed again computes only what changed.
  std::array<std::array<TangentSource, WORLD_SLOTS>, WORLD_SLOTS> tangent_sources{};
  PlanSource plan_source;
};

// The user's session over the scene: what survives a scene load (view aside) and what follows the cursor.
struct Session {
  InteractionState ui;
  ViewTransform view;
  EntryLine entry;
  // The window's size and the pointer, kept across scene resets.
  PointerState pointer;
  SceneHistory history;
  // The run path's distance, curvature and continuous heading per sample, for the plot panel.
  PathProfile run_profile;
  // Travel times, the run path's speed profile and the models on it (app/paths/path_speed.h).
  TravelRecords travel;
  // Mode 'T', choosing a candidate: accepting candidate j would add a cusp to the current path.
  std::array<bool, MAX_PAIR_TANGENTS> candidate_reverses{};
  // The verdicts shown while F8 is on (app/paths/shown_verdicts.h).
  ShownVerdicts verdicts;
};

// Work buffers, never read as results (the caches hold their inputs beside each result and are trusted
// only where those match).
struct Scratch {
  // The route search (app/route/route.h) and the collision marks (app/paths/collision_marks.h).
  RouteWorkspace route;
  // A copy of the current path while the candidates are tried for the candidate marks.
  PathSlot trial_path;
  std::array<Pose, MAX_PATH_SAMPLES> forward_poses{};  // of the forward path's sampling
  TangentTable pair_order;  // a pair's list computed afresh, in the order typing it gives
  // Per path slot, what the refresh measured with what it measured it from (app/paths/path_speed.h).
  PathCache paths;
  // The passes of the models along the run path (planning/path_following.h).
  FollowWork follow;
};

struct AppState {
  Assets assets;
  Session session;
  Scratch scratch;
  // Threads for the vehicle models along a run path, and for F2's scans, checks and verdicts (sized to the
  // cores), started by start_up (app/reset.h), shared by copies.
  PoolSlot workers;
  PoolSlot route_workers;

  Scene& scene() { return scenes_[live_]; }
  const Scene& scene() const { return scenes_[live_]; }
  // A second scene that a load or a save's trial builds into, so that a refused document leaves the
  // scene as it was; take_spare_scene makes it the scene (and the old scene the spare) without a copy.
  Scene& spare_scene() { return scenes_[1 - live_]; }
  void take_spare_scene() { live_ = 1 - live_; }

 private:
  std::array<Scene, 2> scenes_{};
  int live_ = 0;
};

// Obstacle k (1..7) is in the scene: within the numbers in use and not removed (a removed obstacle
// leaves its number vacant, with empty tables, so that the later ones keep theirs).
inline bool obstacle_placed(const Scene& scene, int k) {
  return k >= 1 && k <= scene.obstacle_count && k <= MAX_OBSTACLES && holds_obstacle(scene.world.slots[k]);
}
inline bool obstacle_placed(const AppState& app, int k) { return obstacle_placed(app.scene(), k); }

// app as start is, for another run in the same memory: the scene and the session copied. The spare scene
// and scratch stay as they are: nothing reads them before writing them (a load builds the spare over
// whatever it held before, and its tables keep what they were computed from), or trusts a cache in them
// beyond what its kept inputs match.
void restart_from(AppState& app, const AppState& start);

// to = from as far as anything reads: the contour, outline, fill, sample, profile and track tables and
// the history's ring are copied up to what their counts use, and keep what to held past that (a scene is
// some MB of capacity of which a few hundred kB are in use).
void copy_scene(Scene& to, const Scene& from);
void copy_session(Session& to, const Session& from);

// Allocates the state (fixed tables of some MB) on the heap, zeroed to its start values.
std::unique_ptr<AppState> make_app_state();

}  // namespace agv
