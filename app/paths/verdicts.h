// The verdict of a stored path and of the shortest forward path for the scene's vehicle, judged on
// demand (the exports judge them; nothing is kept in the state).
#pragma once

#include <array>
#include <span>

#include "app/app_state.h"
#include "app/paths/verdict_scratch.h"
#include "planning/verdict.h"

namespace agv {

// The limits the verdict applies, from the scene's vehicle.
VerdictLimits verdict_limits(const Scene& scene);

// Prepares scratch for the scene as it is: the outlines of the placed obstacles, the wall, the limits.
void prepare_verdicts(const AppState& app, VerdictScratch& scratch);

// The verdict of the path in slot p (0, or a path of the pair S F, is judged as the free-space path), with
// the per-sample clearances when the spans are given (each at least sample_count + 1 long).
PathVerdict judge_stored_path(const AppState& app, int p, VerdictScratch& scratch,
                              std::span<double> clearance = {}, std::span<double> body_clearance = {});

// The shortest forward path's samples, s along their chords and the curvature of its words; the spans as
// for judge_stored_path.
PathVerdict judge_forward_path(const AppState& app, VerdictScratch& scratch, std::span<double> clearance = {},
                               std::span<double> body_clearance = {});

}  // namespace agv
