// Mode 'T': building paths from typed contour pairs and chosen common tangents.
#pragma once

#include <utility>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "app/paths/piece_measures.h"

namespace agv {

// Why the builder refuses a pair: a code that names no usable contour, S or F in the wrong place, a
// step (or its closing arc) past the last one, a first pair not from S, a pair that does not go on from
// the last one, or no pair being entered.
enum class PairRefusal {
  None,
  UnknownFirst,
  UnknownSecond,
  StartLast,
  FinalFirst,
  NoRoom,
  NotFromStart,
  Broken,
  NotEntering,
};

// The path builder's operations. The keys of mode 'T', F2's store, the scene loader and the candidate
// marks all build through them, so a stored route, a loaded path and a typed one are built by one code.
// 'T': a fresh start in path slot 1.
void start_path_building(AppState& app);
// The pair as the builder takes it: S first, F last, whichever way round it was typed.
std::pair<int, int> ordered_pair(int first, int second);
// The pair (first, second) for the current path's next step, going on after a confirmed step that does
// not end at F. Taken: tangent state 1 with candidate 0 highlighted (the pair S F is the whole free-space
// path, state 2). Refused: nothing changes but the step going on.
PairRefusal choose_pair(AppState& app, int first, int second);
// Highlights candidate k of the chosen pair.
void choose_candidate(AppState& app, int k);
// Appends the highlighted candidate's pieces (tangent state 2). False, with nothing changed, when the
// pair has no candidate or the path would pass the sample limit (the status line says so).
bool accept_candidate(AppState& app);
// 'i': one state back (a confirmed step to choosing, choosing to entering, an empty line to the
// candidates of the step before).
void take_back(AppState& app);
// After a path that ends at F: the next path slot, empty. False when none is left.
bool start_next_path(AppState& app);
// The entry line as typing the pair leaves it (its two codes, and Enter when entered), for the callers
// that choose a pair without typing it.
void echo_pair(EntryLine& line, int first, int second, bool entered);
// Copies model 1's reference track into slot 0 (no samples when its plan was refused).
void copy_free_space_path(AppState& app);
// The shortest forward path between the poses with the free-space path's radius, and its samples.
void plan_forward_path(AppState& app);
// The mode-'T' key handler, which calls the operations above; key is after the CR mapping and the mode
// keys.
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
