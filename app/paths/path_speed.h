// Travel under the scene's vehicle: the speed profile and travel time of stored paths, F4's path and the
// route, and the vehicle models on the run path.
#pragma once

#include "app/app_state.h"
#include "app/paths/travel.h"

namespace agv {

// The speed profile of the stored path in slot p, measured by profile (path_profile of that slot), under
// the vehicle's limits, stopping at the path's cusps. The lateral limit takes the profile's curvature,
// which includes the kinks of contour corners as their heading change over the step.
void path_speed(const AppState& app, int p, const PathProfile& profile, SpeedProfile& out);

// path_profile and path_speed of slot p together (profile is the scratch they share).
void slot_speed(const AppState& app, int p, PathProfile& profile, SpeedProfile& out);

// The speed profile of F4's path (no cusps; only meaningful while app.scene().forward_path.word >= 0).
void forward_path_speed(const AppState& app, SpeedProfile& out);

// The generation of slot p's source in app.scratch.paths: the same number as long as its samples, steps,
// the vehicle and (for a copy of the free-space path) the plan stay as they were, a new one when any of
// them changed. Results kept with the generation they were computed at are current when it matches.
unsigned long path_generation(AppState& app, int p);

// travel_time of slots 0..path_number and of F4's path; call wherever the paths or the vehicle change.
// A path whose samples, steps and vehicle are as they were keeps the time it had (app.scratch.paths).
void update_travel_times(AppState& app);

// route_travel_time and route_slot: the current path's after F2 stored a route there; 0 and -1 when it
// stored none.
void note_route_travel_time(AppState& app, bool stored);

// The run profile, run_speed, and run_tracks for a built run path while the F3 panel shows them in mode
// 'A' (or always, with any_mode: the exports); each recomputed only when the run path, its samples and
// steps or the vehicle changed since.
void update_run_travel(AppState& app, bool any_mode = false);

// True when the run path is a built path whose models run_tracks holds (rows 0..run_rows).
bool run_tracks_current(const AppState& app);

}  // namespace agv
