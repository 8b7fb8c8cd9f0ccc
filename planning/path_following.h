// The three vehicle models following any sampled path, timed by its speed profile: the same models,
// integrator and time step as the free-space path's discretisation, one table row per path sample.
#pragma once

#include <array>
#include <cstdint>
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
// The models are independent: with a pool they run side by side, one job each, to the same bits. With a
// pool and work as well, and a path of at most FollowWork::STEPS time steps, each model's steps are taken
// in passes instead: the steering first, the heading, then the position, each a plain sum over the
// time steps, and between them the sines, cosines and tangents of the stages' angles. Each pass is cut
// into chunks of the path, and a chunk's task runs on any of the pool's threads as soon as its inputs
// are done (the chunk before in its sum, the same chunk in the pass before), so the passes overlap; the
// same bits again. Returns last (-1 for no samples).
struct FollowWork;
int follow_timed_path(const TimedPath& path, double wheelbase, TrackTables& out, JobPool* pool = nullptr,
                      FollowWork* work = nullptr);

// What the passes hand on: per sample the step's targets, shared by the models, and per model and stage
// of a time step the angle and the increments formed from it.
struct FollowWork {
  static constexpr int STEPS = 8192;  // time steps of a path followed in passes (164 s at TIME_STEP)
  static constexpr int STAGES = 4 * STEPS;
  // Sample j >= 1: the segment from sample j - 1, driven in n[j] steps of h[j] (0: not driven) at speed
  // (front_speed for model 2), first_step[j] the index of its first step; curvature and steer the targets
  // of the step that starts at j (and its reference columns).
  std::array<double, MAX_PATH_STEPS> curvature{}, steer{}, h{}, speed{}, front_speed{};
  std::array<int, MAX_PATH_STEPS> n{}, first_step{};
  std::array<bool, MAX_PATH_STEPS> cusp{};
  // Per model and stage: the steering angle, then the heading; increments of the heading, then of x;
  // model 2's cos phi, then the increments of y; model 2's increments of distance and the first wheel.
  std::array<std::array<double, STAGES>, VEHICLE_MODELS> angle{}, first{}, second{};
  std::array<double, STAGES> front_distance{};
  int curvature_from = 0;  // rows before it have the vehicle's curvature 0
  bool in_passes = false;  // how the last path was followed

  // The passes take the path in chunks; what a pass sums along the path is handed from chunk to chunk.
  static constexpr int CHUNKS = 24;
  static constexpr int PASSES = 5;
  struct Carry {
    double phi = 0, curvature_angle = 0;                    // steering
    double theta = 0, distance = 0, first = 0, second = 0;  // heading, distance and wheels
    double x = 0, y = 0;                                    // position
  };
  std::array<Carry, VEHICLE_MODELS> carry{};
  // Per model, pass and chunk a task; per task the inputs it still waits for, and the queue of the tasks
  // made ready (read and written atomically while the passes run).
  static constexpr int TASKS = VEHICLE_MODELS * PASSES * CHUNKS;
  std::array<int, TASKS> pending{}, queue{};
  int queue_head = 0, queue_tail = 0, completed = 0;
};

}  // namespace agv
