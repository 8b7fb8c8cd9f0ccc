// Comma-separated exports of the path slots and the trajectory tables, for people's own tools.
#pragma once

#include <string>

#include "app/app_state.h"
#include "planning/free_space.h"

namespace agv {

// Header line of paths_csv and tracks_csv (without the line feed).
inline constexpr const char* PATHS_CSV_HEADER = "slot,sample,x,y,heading";
inline constexpr const char* TRACKS_CSV_HEADER =
    "model,row,"
    "ref_distance,ref_heading,ref_x,ref_y,ref_phi,ref_kappa,"
    "veh_distance,veh_heading,veh_x,veh_y,veh_phi,veh_kappa,"
    "wheel_first,wheel_second,wheel_phi,"
    "dev_distance,dev_heading,dev_x,dev_y,dev_phi,dev_kappa";

// Last valid row of model index q (0..2), or -1 when its tables do not hold the current plan: its own
// total reached MAX_PATH_STEPS, or an earlier model's did (the discretisation stopped there, so the
// later models still hold an older path).
int current_track_rows(const FreePathSteps& steps, int q);

// One line per sample 0..sample_count of slots 0..path_number, as the JSON lists them: a slot with
// sample_count 0 gives its sample 0, where the run mode stands the AGV. Doubles in %.17g, so they read
// back exactly.
std::string paths_csv(const AppState& app);

// One line per row 0..Nk of every model whose tables are current; model is the vehicle model number
// 1..3. Columns: the four tables in order (reference, vehicle, wheels, deviation), %.17g.
std::string tracks_csv(const AppState& app);

}  // namespace agv
