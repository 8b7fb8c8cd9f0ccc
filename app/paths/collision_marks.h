// The collision marks of the stored paths: which paths come closer than the clearance to an obstacle.
#pragma once

#include "app/app_state.h"
#include "planning/collision.h"

namespace agv {

// True when a sample of the path comes closer than the clearance to an obstacle, outside the stretches
// that run along that obstacle's own contour, or leaves the frame. Slot 0 and a path of the pair S F are
// checked as plain samples; a built path by its steps, so that arcs along an obstacle are exempt for it.
bool path_collides(const ClearanceScene& scene, const PathSlot& path, int p);

// collides[p] for slots 0..path_number; false beyond. Key handling keeps them current after every key.
void update_collision_marks(AppState& app);

}  // namespace agv
