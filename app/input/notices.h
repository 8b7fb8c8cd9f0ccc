// Notices on the status line about the poses: one inside an obstacle's limit contour (or outside the
// wall's) cannot be left or reached, and F2's failure names that reason when it is one.
#pragma once

#include "app/app_state.h"

namespace agv {

// What keeps a point from the AGV: the obstacle (1..obstacle_count) whose limit contour it lies inside,
// FRAME_SLOT when it lies outside the wall's limit contour, 0 when nothing. Prepares
// app.scratch.route.clearance.
int blocking_contour(AppState& app, Vec2 p);

// After a key or pointer event in modes 'P' and 'O', when the event left no notice of its own: the pose
// being set (mode 'P'; both once confirmed) or both poses while an obstacle is moved (mode 'O').
void note_blocked_poses(AppState& app);

// F2 found no route: the notice, with P0 or Pf blocked as the reason when one of them is.
void note_no_route(AppState& app);

}  // namespace agv
