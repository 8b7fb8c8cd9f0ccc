// Mode 'T': building paths from typed contour pairs and chosen common tangents.
#pragma once

#include "app/app_state.h"
#include "app/keys.h"

namespace agv {

void start_path_building(AppState& app);
// Copies model 1's reference track into slot 0 (no samples when its plan was refused).
void copy_free_space_path(AppState& app);
// The mode-'T' key handler; key is after the CR mapping and the mode keys.
KeyResult handle_path_key(AppState& app, unsigned char key);

// True when the direction phi runs along a contour whose stored angle there is b, within 0.1 rad and
// modulo whole turns. Decides the direction of an arc and of a self tangent.
bool travels_along(double phi, double b);

// Piece builders: n sample intervals appended, samples base..base+n written.
int append_start_arc(AppState& app, int p, int i, double& length);
int append_final_arc(AppState& app, int p, int b, int i, double& length);
int append_contour_arc(AppState& app, int p, int b, int k, int from, int to, int direction, double& length);
int append_tangent_segment(AppState& app, int p, int b, int k1, int k2, int i1, int i2, double& length);

}  // namespace agv
