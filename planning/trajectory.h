// Time discretisation of the free-space path into trajectory tables for the three vehicle models.
#pragma once

#include <array>

#include "base/console.h"
#include "base/constants.h"
#include "base/pose.h"
#include "planning/free_space.h"
#include "planning/motion.h"

namespace agv {

// Indexed [model index 0..2][row 0..MAX_PATH_STEPS-1]; row j is the state after j steps.
struct TrajectoryTables {
  // distance, heading, x, y, phi_ref, kappa_ref
  std::array<std::array<std::array<double, 6>, MAX_PATH_STEPS>, 3> reference_track{};
  // distance, heading, x, y, phi, kappa
  std::array<std::array<std::array<double, 6>, MAX_PATH_STEPS>, 3> vehicle_track{};
  // first wheel travel, second wheel travel, phi
  std::array<std::array<std::array<double, 3>, MAX_PATH_STEPS>, 3> wheel_track{};
  // vehicle_track minus reference_track, column by column
  std::array<std::array<std::array<double, 6>, MAX_PATH_STEPS>, 3> track_deviation{};
  // Working states, reused for each model.
  std::array<MotionState, MAX_PATH_STEPS> work{};
};

void discretize_path(const Pose& start, const FreeSpacePath& path, const FreePathSteps& steps,
                     TrajectoryTables& tables, Console& console);

}  // namespace agv
