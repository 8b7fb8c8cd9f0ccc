// Cusps: samples where a stored path's heading reverses, which a vehicle that only drives forward
// cannot follow. The one test of a reversal, shared by the marks, the route search and mode 'T'.
#pragma once

#include <span>

#include "app/app_state.h"
#include "base/constants.h"
#include "planning/verdict.h"

namespace agv {

// The samples j (1..sample_count) whose heading reverses against sample j - 1, in order. Writes at most
// out.size() of them and returns how many there are.
int path_cusps(const PathSlot& path, std::span<int> out);
bool path_has_cusp(const PathSlot& path);

// reverses[p] for slots 0..path_number; false beyond.
void update_cusp_marks(AppState& app);

// In mode 'T' while a candidate is chosen (tangent state 1): candidate_reverses[j] tells whether accepting
// candidate j would give the current path a cusp it does not have yet. Each candidate is accepted by the
// accept key itself on the state's trial copy of the path, then the path and the interaction state are
// put back, so the mark and the path the key builds cannot disagree. All false in any other state.
void update_candidate_marks(AppState& app);

}  // namespace agv
