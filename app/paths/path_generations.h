// The refresh's one comparison of each stored path with what it was last measured from: the collision
// marks, the cusp marks and the travel times that one refresh updates all take the generations it gives.
#pragma once

#include <array>

#include "app/app_state.h"

namespace agv {

// Per path slot, path_generation (app/paths/path_speed.h) of slots 0..path_number that hold samples and
// 0 for the others.
using PathGenerations = std::array<unsigned long, PATH_SLOTS>;
PathGenerations path_generations(AppState& app);

// As update_collision_marks, update_cusp_marks and update_travel_times, for generations that
// path_generations gave with nothing written to the paths, the vehicle or the plan since.
void update_collision_marks(AppState& app, const PathGenerations& generations);
void update_cusp_marks(AppState& app, const PathGenerations& generations);
void update_travel_times(AppState& app, const PathGenerations& generations);

}  // namespace agv
