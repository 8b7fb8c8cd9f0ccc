// Comma-separated exports of the path slots and the trajectory tables, for people's own tools.
#pragma once

#include <string>

#include "app/app_state.h"

namespace agv {

// Header line of paths_csv (without the line feed).
// s is the distance travelled from sample 0 (m), curvature signed (1/m), as app/paths/path_profile.h measures
// them; t (s) and v (m/s) the time and speed at the sample under the vehicle's limits
// (app/paths/path_speed.h); clearance and body_clearance (m) those of the reference point and of the
// footprint at the sample (app/paths/verdicts.h).
inline constexpr const char* PATHS_CSV_HEADER =
    "slot,sample,x,y,heading,s,curvature,t,v,clearance,body_clearance";

// Header line of tracks_csv (without the line feed): model,row, then each table's columns by their
// names, prefixed ref_, veh_, wheel_ and dev_.
std::string tracks_csv_header();

// One line per sample 0..sample_count of slots 0..path_number, as the JSON lists them: a slot with
// sample_count 0 gives its sample 0, where the run mode stands the AGV. Doubles in %.17g, so they read
// back exactly.
std::string paths_csv(const AppState& app);

// One line per row 0..Nk of every model whose tables are current; model is the vehicle model number
// 1..3 (the free-space path's tables). Columns: the four tables in order (reference, vehicle, wheels,
// deviation), %.17g.
std::string tracks_csv(const AppState& app);

// The same columns for the vehicle models along the run path: when it is a built path its own tables,
// row j at sample j (app/paths/path_speed.h), rows 0..sample_count of every model; otherwise tracks_csv.
std::string run_tracks_csv(const AppState& app);

}  // namespace agv
