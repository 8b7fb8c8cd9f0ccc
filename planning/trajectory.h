// Time discretisation of the free-space path into trajectory tables for the three vehicle models.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/constants.h"
#include "base/pose.h"
#include "planning/free_space.h"
#include "planning/motion.h"

namespace agv {

// Columns of a reference_track, vehicle_track or track_deviation row. In the reference track phi and
// kappa are the targets phi_ref and kappa_ref; in the vehicle track the vehicle's own.
enum TrackColumn : int {
  TRACK_DISTANCE,
  TRACK_HEADING,
  TRACK_X,
  TRACK_Y,
  TRACK_PHI,
  TRACK_KAPPA,
  TRACK_COLUMNS,
};
// Columns of a wheel_track row: the travel of the first and the second wheel, the steering angle.
enum WheelColumn : int {
  WHEEL_FIRST,
  WHEEL_SECOND,
  WHEEL_PHI,
  WHEEL_COLUMNS,
};
using TrackRow = std::array<double, TRACK_COLUMNS>;
using WheelRow = std::array<double, WHEEL_COLUMNS>;

// The column names the exports print, in column order.
inline constexpr std::array<std::string_view, TRACK_COLUMNS> TRACK_COLUMN_NAMES = {
    "distance", "heading", "x", "y", "phi", "kappa"};
inline constexpr std::array<std::string_view, WHEEL_COLUMNS> WHEEL_COLUMN_NAMES = {"first", "second", "phi"};

// The four tables, indexed [model index 0..2][row 0..MAX_PATH_STEPS-1].
struct TrackTables {
  std::array<std::array<TrackRow, MAX_PATH_STEPS>, VEHICLE_MODELS> reference_track{};
  std::array<std::array<TrackRow, MAX_PATH_STEPS>, VEHICLE_MODELS> vehicle_track{};
  std::array<std::array<WheelRow, MAX_PATH_STEPS>, VEHICLE_MODELS> wheel_track{};
  // vehicle_track minus reference_track, column by column
  std::array<std::array<TrackRow, MAX_PATH_STEPS>, VEHICLE_MODELS> track_deviation{};
};

// The free-space path's tables: row j is the state after j steps.
struct TrajectoryTables : TrackTables {
  // Working states, reused for each model.
  std::array<MotionState, MAX_PATH_STEPS> work{};
};

// Last valid row of model index q (0..2), or -1 when its tables do not hold the current plan: its own
// total reached MAX_PATH_STEPS, or an earlier model's did (the discretisation stopped there, so the
// later models still hold an older path).
int current_track_rows(const FreePathSteps& steps, int q);

// Steps each model along the plan into the tables. Returns the step it stopped before when a model's
// rows would pass MAX_PATH_STEPS (the later models keep an older path), absent when every model was
// stepped whole.
std::optional<int> discretize_path(const Pose& start, const FreeSpacePath& path, const FreePathSteps& steps,
                                   TrajectoryTables& tables);

// What the console says of a discretisation stopped before step k, in a buffer of its own (the keys
// print it, which allocate nothing).
struct TrackLimitLine {
  std::array<char, 160> text{};
  std::size_t size = 0;
  std::string_view view() const { return {text.data(), size}; }
};
TrackLimitLine track_limit_line(int k);

}  // namespace agv
