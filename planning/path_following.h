// The three vehicle models following any sampled path, timed by its speed profile: the same models,
// integrator and time step as the free-space path's discretisation, one table row per path sample.
#pragma once

#include <span>

#include "base/job_pool.h"
#include "base/pose.h"
#include "planning/trajectory.h"

namespace agv {

// A path as the models follow it, samples 0..poses.size() - 1 (at most MAX_PATH_STEPS): poses with their
// heading made continuous (a cusp turns it by about half a turn), and per sample the distance s (m) and
// the time t (s); the cusps are the sorted sample indices where the heading reverses.
struct TimedPath {
  std::span<const Pose> poses;
  std::span<const double> s;
  std::span<const double> t;
  std::span<const int> cusps;
};

// Fills rows 0..last of each model's tables, row j at sample j: the reference columns are the path's own
// sample (s, heading, x, y) with the targets of the step that starts there (kappa_ref its heading change
// over its length, phi_ref = atan(wheelbase * kappa_ref)); the vehicle columns are the model's state on
// reaching the sample. Between samples j - 1 and j every model drives that step's targets for
// t[j] - t[j - 1] seconds at the speed that covers the step (model 2's reference point moves at
// v cos phi_ref, so its drive speed is that over cos phi_ref), cut into the free-space path's time steps.
// At a cusp the vehicle backs up: kinematically the same as driving forward with its heading turned by
// the reference's turn there and its steering angle mirrored, which is how the models continue.
// The models are independent: with a pool they run side by side, one job each, to the same bits.
// Returns last (-1 for no samples).
int follow_timed_path(const TimedPath& path, double wheelbase, TrackTables& out, JobPool* pool = nullptr);

}  // namespace agv
