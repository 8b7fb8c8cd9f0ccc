// The verdicts the window shows while F8 is on: each listed path's and the shortest forward path's in
// mode 'A', the run path's clearances per sample for the F3 panel, and in mode 'T' what accepting each
// candidate would add to the current path. The sweep is costly, so each is judged when it is shown and
// again only when what it reads has changed; the frame only reads them.
#pragma once

#include <array>

#include "app/paths/verdict_scratch.h"
#include "base/vehicle_profile.h"
#include "geometry/shapes.h"
#include "geometry/tables.h"

namespace agv {

struct AppState;

// Judging candidate j accepts it on the trial copy of the path, as the cusp marks do.
struct CandidateVerdict {
  PathVerdict verdict;    // of the samples the candidate adds (from the one before them on)
  bool collides = false;  // the reference point's or the body's clearance fails
  Pose first_failure;     // where the first failed limit first fails
};

// What the candidate verdicts were judged from: a different pair, step, path or scene judges them afresh.
struct CandidateSource {
  bool valid = false;
  int path = -1;
  int chain_step = -1;
  int first = -1;
  int second = -1;
  int base_samples = -1;
  PathSample base{};
  TangentPair pair;
  VehicleProfile vehicle;
  FieldSize field;
  std::array<Vec2, MAX_OBSTACLES + 1> obstacle_points{};  // each obstacle's first contour point
  std::array<int, MAX_OBSTACLES + 1> obstacle_counts{};
};

struct ShownVerdicts {
  // Slots 0..path_count - 1, for the scene as it is when current; the forward path's likewise.
  bool paths_current = false;
  int path_count = 0;
  std::array<PathVerdict, PATH_SLOTS> paths{};
  bool forward_current = false;
  PathVerdict forward;
  int forward_crossing = -1;  // the first of its samples inside an outline, -1 when none

  // The run path's clearances at samples 0..run_last (F3 on a built path), -1 when not current.
  int run_slot = -1;
  int run_last = -1;
  std::array<double, MAX_PATH_SAMPLES> run_clearance{};
  std::array<double, MAX_PATH_SAMPLES> run_body_clearance{};
  std::array<double, MAX_PATH_SAMPLES> forward_clearance{};  // scratch

  // Mode 'T' while a candidate is chosen: candidates 0..candidate_count - 1 of the chosen pair.
  int candidate_count = 0;
  std::array<CandidateVerdict, MAX_PAIR_TANGENTS> candidates{};
  CandidateSource candidate_source;

  VerdictScratch scratch;
};

// The scene may have changed: the paths' verdicts are judged again when next shown. The candidates'
// keep theirs while what they were judged from (CandidateSource) is the same.
void forget_shown_verdicts(ShownVerdicts& v);

// Judges what the frame shows with F8 (app.session.ui.show_verdicts) and is not current; nothing when F8
// is off.
void update_shown_verdicts(AppState& app);

// The reason of v that fails first along the path (the smallest s; the earlier kind on a tie), or nullptr.
const VerdictReason* first_failure(const PathVerdict& v);

}  // namespace agv
