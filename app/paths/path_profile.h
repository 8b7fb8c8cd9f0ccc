// The distance travelled and the signed curvature at every sample of a stored path, measured piece by
// piece as the path was built (what a vehicle controller needs beside x, y and heading).
#pragma once

#include <array>

#include "app/app_state.h"
#include "app/paths/path_pieces.h"

namespace agv {

// Profiles slot p. A sample shared by two pieces belongs to the later one (it holds that piece's heading),
// the last sample to the last piece. Pieces on the turning circles have curvature exactly
// +-1/TURNING_RADIUS; arcs along an obstacle or the frame take the contour's own curvature at the sample
// (the heading change between its neighbours in the piece over the distance between them), which is 0 on
// straight runs and very large at a sharp concave corner. The free-space path (slot 0, and a path of the
// pair S F) is profiled from its words: kind / radius on each segment, s at the time steps.
void path_profile(const AppState& app, int p, PathProfile& out);
// The same for a path held outside the scene's slots (the route search's trial routes); free_space_copy as
// is_free_space_copy says of a slot.
void profile_of_path(const Scene& scene, const PathSlot& path, bool free_space_copy, PathProfile& out);

// app.session.run_profile for the run path (kept current by key handling, for the plot panel), and what
// depends on it: update_run_travel, which profiles the run path again only when its samples, steps or the
// vehicle changed.
void update_run_profile(AppState& app);

}  // namespace agv
