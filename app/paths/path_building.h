// Mode 'T': building paths from typed contour pairs and chosen common tangents.
#pragma once

#include "app/app_state.h"
#include "app/input/keys.h"
#include "app/paths/piece_measures.h"

namespace agv {

void start_path_building(AppState& app);
// Copies model 1's reference track into slot 0 (no samples when its plan was refused).
void copy_free_space_path(AppState& app);
// The shortest forward path between the poses with the free-space path's radius, and its samples.
void plan_forward_path(AppState& app);
// The mode-'T' key handler; key is after the CR mapping and the mode keys.
KeyResult handle_path_key(AppState& app, unsigned char key);

// Piece builders: each writes samples b..b+n of path (the start arc from sample 0) and returns n, the
// sample intervals appended, with the piece's length. They read only the contours they are given.
// The arc on the start circles from P0 to index i.
int append_start_arc(PathSlot& path, const ContourTable& start_circles, int i, double& length);
// The closing arc on the final circles from index i to Pf; its last sample takes the heading of Pf.
int append_final_arc(PathSlot& path, int b, const ContourTable& final_circles, int i, double& length);
// The arc along c from index `from` to `to`; direction < 0 runs against c's stored directions.
int append_contour_arc(PathSlot& path, int b, const ContourTable& c, int from, int to, int direction,
                       double& length);
// The tangent from index i1 of c1 to index i2 of c2.
int append_tangent_segment(PathSlot& path, int b, const ContourTable& c1, int i1, const ContourTable& c2,
                           int i2, double& length);

}  // namespace agv
