// What the vehicle's speed limits make of the stored paths: travel times, the run path's speed profile,
// and the vehicle models following the run path when it is a built path (app/paths/path_speed.h keeps
// them current).
#pragma once

#include <array>

#include "app/records.h"
#include "base/vehicle_profile.h"
#include "geometry/tables.h"
#include "planning/speed_profile.h"
#include "planning/trajectory.h"

namespace agv {

// What a stored path's profile and speed are computed from: its samples and steps, the vehicle and, for a
// copy of the free-space path, that path's plan. Kept beside a result and compared bitwise, so that a key
// which leaves all of it as it was recomputes nothing; whoever wrote the path, the comparison sees it.
struct PathSource {
  int slot = -1;  // -1: holds nothing
  int sample_count = 0;
  std::array<PathSample, MAX_PATH_SAMPLES> samples{};  // 0..clamped sample_count
  std::array<ChainStep, MAX_CHAIN_STEPS> steps{};      // every step: the piece walk reads past the chain
  VehicleProfile vehicle;
  bool free_copy = false;
  std::array<int, 3> free_kind{};
  std::array<double, 3> free_length{};
  double free_radius = 0.0;
  std::array<int, 3> free_counts{};
};

// What the obstacles' collision marks are measured against: the vehicle's clearance, the obstacles in use,
// which are present, their outlines, and the frame's contour.
struct ClearanceSource {
  double vehicle_clearance = 0.0;
  int obstacle_count = -1;  // -1: holds nothing
  std::array<bool, MAX_OBSTACLES + 1> present{};
  std::array<int, MAX_OBSTACLES + 1> outline_count{};
  std::array<std::array<Vec2, MAX_OUTLINE_POINTS>, MAX_OBSTACLES + 1> outlines{};
  int frame_count = -1;
  std::array<Vec2, MAX_CONTOUR_POINTS> frame{};
};

// What the refresh keeps per path slot, with what it was computed from: each slot's source and a count
// of its changes (generation); travel times, collision marks and cusp marks with the generation they
// were computed at (0: never). The results are kept here, not read back from the scene, so a swapped-in
// scene or a restarted session never makes a stale figure look current.
struct PathCache {
  std::array<PathSource, PATH_SLOTS> sources{};
  std::array<unsigned long, PATH_SLOTS> generation{};
  std::array<unsigned long, PATH_SLOTS> travel_generation{};
  std::array<double, PATH_SLOTS> travel_time{};
  std::array<unsigned long, PATH_SLOTS> collides_generation{};
  std::array<unsigned long, PATH_SLOTS> collides_world{};
  std::array<bool, PATH_SLOTS> collides{};
  std::array<unsigned long, PATH_SLOTS> reverses_generation{};
  std::array<bool, PATH_SLOTS> reverses{};
  ClearanceSource clearance;
  unsigned long clearance_generation = 0;
  int forward_last = -1;  // -1: holds nothing
  std::array<double, MAX_PATH_SAMPLES> forward_s{};
  std::array<double, MAX_PATH_SAMPLES> forward_curvature{};
  VehicleProfile forward_vehicle;
  double forward_time = 0.0;
};

struct TravelRecords {
  std::array<double, PATH_SLOTS> travel_time{};  // s, per path slot 0..path_number, 0 beyond
  double forward_travel_time = 0.0;              // F4's path
  double route_travel_time = 0.0;                // the route F2 stored last, 0 when none
  int route_slot = -1;                           // where F2 stored it, -1 when none

  SpeedProfile run_speed;  // the run path's, sample for sample
  // The three models along a built path, row j at sample j, rows 0..run_rows (-1: none), computed for the
  // F3 panel; tracks_source is the path they follow. They stay while the run path is another (the
  // free-space path has tables of its own), so that coming back to the path computes nothing;
  // run_tracks_stale unless they follow the run path as it is.
  TrackTables run_tracks;
  int run_rows = -1;
  bool run_tracks_stale = true;
  PathSource tracks_source;
  // What the session's run_profile was computed from, and a count of its recomputations; run_speed and
  // run_tracks were computed from run profile number source_version, so that a key that changes none of
  // it (holding s) recomputes nothing.
  PathSource profile_source;
  unsigned long profile_version = 0;
  unsigned long source_version = 0;
  int source_slot = -1;
  VehicleProfile source_vehicle;

  // Scratch.
  PathProfile profile;
  SpeedProfile speed;
  std::array<int, MAX_PATH_SAMPLES> cusps{};
  std::array<Pose, MAX_PATH_SAMPLES> poses{};
};

}  // namespace agv
