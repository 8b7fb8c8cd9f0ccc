// The shortest three-segment path between two poses (twelve words) and its time-step plan.
#pragma once

#include <array>
#include <string_view>

#include "base/pose.h"
#include "base/vehicle_profile.h"

namespace agv {

inline constexpr double PATH_RADIUS = DEFAULT_TURNING_RADIUS;
inline constexpr double NOT_FEASIBLE_COST = 100000.0;
inline constexpr double REJECTED_COST = 10000000000.0;
inline constexpr double UNSET_COST = 1000000000.0;
inline constexpr double REFERENCE_SPEED = 1.0;
inline constexpr double TIME_STEP = 0.02;
inline constexpr double STEP_EPSILON = 0.0001;
inline constexpr int FREE_PATH_WORDS = 12;

struct FreeSpacePath {
  int word = -1;                   // index of the chosen word, 0..11
  std::array<int, 3> kind{};       // +1 left arc, 0 straight, -1 right arc
  std::array<double, 3> length{};  // metres
  double total_length = 0.0;
  double radius = 0.0;
  double path_curvature = 0.0;
  double path_steer_angle = 0.0;
  double wheelbase =
      DEFAULT_WHEELBASE;  // m: the front-steer models' (path_steer_angle is atan(wheelbase / radius))
  std::array<double, 3> curvature{};
  std::array<double, 3> steer_angle{};
};

// count[q][i] and step[q][i] for model index q = 0..2 and segment i = 0..2; count[q][STEP_TOTAL] is the
// model's total Nk.
inline constexpr int STEP_TOTAL = 3;
struct FreePathSteps {
  std::array<std::array<int, 4>, 3> count{};
  std::array<std::array<double, 3>, 3> step{};
};

// Kinds of the twelve words in evaluation order: L S R, S L R, L S L, R S R, R S L, S R L, L R S,
// R L S, then the single-arc words S L S, S R S (first straight 0) and S L S, S R S (last straight 0).
inline constexpr std::array<std::array<int, 3>, FREE_PATH_WORDS> FREE_PATH_WORD_KINDS = {{
    {+1, 0, -1},
    {0, +1, -1},
    {+1, 0, +1},
    {-1, 0, -1},
    {-1, 0, +1},
    {0, -1, +1},
    {+1, -1, 0},
    {-1, +1, 0},
    {0, +1, 0},
    {0, -1, 0},
    {0, +1, 0},
    {0, -1, 0},
}};

// One candidate word: its cost (the sum of the lengths, or one of the *_COST markers), segment lengths
// (all >= 0 when built) and arc radius.
struct FreePathWord {
  double cost = UNSET_COST;
  std::array<double, 3> length{};
  double radius = PATH_RADIUS;
};

// Evaluates the twelve words between the poses; plan_free_space_path takes the cheapest.
void evaluate_free_path_words(const Pose& start, const Pose& final_pose,
                              std::array<FreePathWord, FREE_PATH_WORDS>& words,
                              double radius = DEFAULT_TURNING_RADIUS);

struct StepSplit {
  double h = 0.0;
  int n = 0;
};
StepSplit split_duration(double duration, double dt);

// Whether a step plan fits the trajectory tables: TOO_LONG when a model needs MAX_PATH_STEPS steps or
// more (the later models' totals are then left as they were).
enum class PlanStatus { FITS, TOO_LONG };

// What the console says of a plan refused as too long. The caller prints it twice, once for the step
// plan and once for the planner, as users of the program know it.
inline constexpr std::string_view TOO_LONG_LINE = "\n経路長長過ぎる．経路設定し直し";

PlanStatus split_free_path(const FreeSpacePath& path, FreePathSteps& steps);

// Writes the path and its step plan for turning circles of the radius (the words' arcs are no tighter)
// and the front-steer models' wheelbase; a refused plan keeps its path.
PlanStatus plan_free_space_path(const Pose& start, const Pose& final_pose, FreeSpacePath& path,
                                FreePathSteps& steps, double radius = DEFAULT_TURNING_RADIUS,
                                double wheelbase = DEFAULT_WHEELBASE);

}  // namespace agv
