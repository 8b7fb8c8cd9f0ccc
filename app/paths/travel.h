// What the vehicle's speed limits make of the stored paths: travel times, the run path's speed profile,
// and the vehicle models following the run path when it is a built path (app/paths/path_speed.h keeps
// them current).
#pragma once

#include <array>

#include "app/records.h"
#include "base/vehicle_profile.h"
#include "planning/speed_profile.h"
#include "planning/trajectory.h"

namespace agv {

struct TravelRecords {
  std::array<double, PATH_SLOTS> travel_time{};  // s, per path slot 0..path_number, 0 beyond
  double forward_travel_time = 0.0;              // F4's path
  double route_travel_time = 0.0;                // the route F2 stored last, 0 when none
  int route_slot = -1;                           // where F2 stored it, -1 when none
  PathProfile forward_profile;                   // F4's path: s and curvature per sample

  SpeedProfile run_speed;  // the run path's, sample for sample
  // The three models along the run path, row j at sample j, when it is a built path; rows 0..run_rows,
  // -1 when they were not computed for the run path as it is (the keys compute them for the F3 panel).
  TrackTables run_tracks;
  int run_rows = -1;
  bool run_tracks_stale = true;
  // What run_speed and run_tracks were computed from, so that a key that changes none of it (holding s)
  // recomputes nothing.
  int source_slot = -1;
  int source_last = -1;
  std::array<PathSample, MAX_PATH_SAMPLES> source_samples{};
  PathProfile source_profile;
  VehicleProfile source_vehicle;

  // Scratch.
  PathProfile profile;
  SpeedProfile speed;
  std::array<int, MAX_PATH_SAMPLES> cusps{};
  std::array<Pose, MAX_PATH_SAMPLES> poses{};
};

}  // namespace agv
