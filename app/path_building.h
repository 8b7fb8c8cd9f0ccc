// Mode 'T': building paths from typed contour pairs and chosen common tangents.
#pragma once

#include "app/app_state.h"
#include "app/keys.h"

namespace agv {

void start_path_building(AppState& app);
// Copies model 1's reference track into slot 0 (no samples when its plan was refused).
void copy_free_space_path(AppState& app);
// The shortest forward path between the poses with the free-space path's radius, and its samples.
void plan_forward_path(AppState& app);
// The mode-'T' key handler; key is after the CR mapping and the mode keys.
KeyResult handle_path_key(AppState& app, unsigned char key);

// A touching index of slot k as the builders read it from the slot's contour c: modulo the count, or
// clamped to 0..count on the merged circle slots 14 and 15.
int reduced_index(const ContourTable& c, int k, int i);
// Sample intervals of the arc along contour c (of slot k) from index `from` to `to`; direction > 0 runs
// towards increasing index.
int arc_interval_count(const ContourTable& c, int k, int from, int to, int direction);

// True when the direction phi runs along a contour whose stored angle there is b, within 0.1 rad and
// modulo whole turns. Decides the direction of an arc and of a self tangent.
bool travels_along(double phi, double b);

// Piece builders: n sample intervals appended, samples base..base+n written.
int append_start_arc(AppState& app, int p, int i, double& length);
int append_final_arc(AppState& app, int p, int b, int i, double& length);
int append_contour_arc(AppState& app, int p, int b, int k, int from, int to, int direction, double& length);
int append_tangent_segment(AppState& app, int p, int b, int k1, int k2, int i1, int i2, double& length);

}  // namespace agv
