/*
 * Brings the displayed verdicts up to date by judging again only what is stale.
 * update_shown_verdicts is the entry point: for each kind of result it relies on a flag, a slot
 * and sample number, or a copied source, and judges when that no longer matches.
 * forget_shown_verdicts clears the flags and the slot, while the candidates depend on the
 * comparison in same_source alone. All judging shares one scratch in ShownVerdicts, which is
 * prepared for the current scene before each use.
 */
#include "app/paths/shown_verdicts.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "app/app_state.h"
#include "app/paths/path_building.h"
#include "app/paths/path_pieces.h"
#include "app/paths/path_profile.h"
#include "app/paths/verdicts.h"

namespace agv {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool is_collision(VerdictKind kind) { return kind == VerdictKind::CLEARANCE || kind == VerdictKind::BODY; }

void judge_listed_paths(const AppState& app, ShownVerdicts& v) {
  prepare_verdicts(app, v.scratch);
  // Slot 0 is listed too, so path_number 3 gives four verdicts, slots 0 to 3.
  v.path_count = std::clamp(app.scene().path_number, 0, PATH_SLOTS - 1) + 1;
  for (int p = 0; p < v.path_count; ++p) v.paths[at(p)] = judge_stored_path(app, p, v.scratch);
  v.paths_current = true;
}

void judge_run_path(const AppState& app, ShownVerdicts& v) {
  const int r = std::clamp(app.session.ui.run_path, 0, PATH_SLOTS - 1);
  const PathSlot& run = app.scene().paths[at(r)];
  const int last = std::clamp(run.sample_count, 0, MAX_PATH_SAMPLES - 1);
  // r is never negative, so a run_slot of -1 cannot match and forces a new judgement. Comparing
  // the last sample as well catches a path that changed length without forget_shown_verdicts being
  // called.
  if (v.run_slot == r && v.run_last == last) return;
  // Cleared before the early return, so that an empty path or a free-space copy does not leave
  // another path's clearances marked as current.
  v.run_slot = -1;
  if (run.sample_count <= 0 || is_free_space_copy(run, r)) return;
  prepare_verdicts(app, v.scratch);
  judge_stored_path(app, r, v.scratch, v.run_clearance, v.run_body_clearance);
  v.run_slot = r;
  v.run_last = last;
}

// Copies what the candidates' verdicts depend on, so a later frame can be compared with it. It
// indexes the paths and the tangent table unchecked, so choosing_candidate must have returned true
// first.
CandidateSource candidate_source(const AppState& app) {
  const InteractionState& ui = app.session.ui;
  const Scene& scene = app.scene();
  CandidateSource s;
  s.valid = true;
  s.path = scene.path_number;
  s.chain_step = ui.chain_step;
  s.first = ui.pair_first;
  s.second = ui.pair_second;
  const PathSlot& path = scene.paths[at(s.path)];
  s.base_samples = path.sample_count;
  s.base = path.samples[at(std::clamp(path.sample_count, 0, MAX_PATH_SAMPLES - 1))];
  s.pair = scene.tangents.at(s.first, s.second);
  s.vehicle = scene.vehicle;
  s.field = scene.field;
  for (int k = 1; k <= MAX_OBSTACLES; ++k) {
    const ContourTable& c = scene.world.slots[at(k)].contour;
    // An obstacle that is not placed is recorded as count 0 at the origin, so placing or removing
    // one changes the source even if its slot keeps old contour data.
    s.obstacle_counts[at(k)] = obstacle_placed(scene, k) ? c.count : 0;
    s.obstacle_points[at(k)] = obstacle_placed(scene, k) ? c.points[0] : Vec2{};
  }
  return s;
}

// Compares exactly, without a tolerance, since any change at all calls for a new judgement. An
// invalid source equals nothing, not even another invalid one, so the default source in
// ShownVerdicts makes the first call judge.
bool same_source(const CandidateSource& a, const CandidateSource& b) {
  if (!a.valid || !b.valid || a.path != b.path || a.chain_step != b.chain_step || a.first != b.first ||
      a.second != b.second || a.base_samples != b.base_samples || a.base.x != b.base.x ||
      a.base.y != b.base.y || a.base.heading != b.base.heading || a.pair.count != b.pair.count ||
      !(a.vehicle == b.vehicle) || !(a.field == b.field)) {
    return false;
  }
  for (int j = 0; j < a.pair.count && j < MAX_PAIR_TANGENTS; ++j) {
    const TangentCandidate& p = a.pair.candidates[at(j)];
    const TangentCandidate& q = b.pair.candidates[at(j)];
    if (p.first_index != q.first_index || p.second_index != q.second_index) return false;
  }
  for (int k = 1; k <= MAX_OBSTACLES; ++k) {
    if (a.obstacle_counts[at(k)] != b.obstacle_counts[at(k)] ||
        a.obstacle_points[at(k)].x != b.obstacle_points[at(k)].x ||
        a.obstacle_points[at(k)].y != b.obstacle_points[at(k)].y) {
      return false;
    }
  }
  return true;
}

// Accepts each candidate on the path itself, judges the samples it added from the one before them (so
// a kink where they join counts), and puts the path and the interaction state back.
void judge_candidates(AppState& app, ShownVerdicts& v) {
  InteractionState& ui = app.session.ui;
  const int p = app.scene().path_number;
  const int count =
      std::clamp(app.scene().tangents.at(ui.pair_first, ui.pair_second).count, 0, MAX_PAIR_TANGENTS);
  PathSlot& path = app.scene().paths[at(p)];
  // path and ui are references into the live state, which accepting a candidate modifies. This
  // copy and trial_path are put back at the end of each pass, so each candidate starts from the
  // same path and step.
  const InteractionState kept = ui;
  app.scratch.trial_path = path;
  const int base = ui.chain_step == 0 ? 0 : path.sample_count;
  // Samples run from 0 to sample_count inclusive, so with a count of 120 the join is sample 120
  // and judging starts at 119, which gives the join a neighbour on both sides. At chain step 0 the
  // whole path is judged.
  const int from = std::max(base - 1, 0);
  prepare_verdicts(app, v.scratch);
  VerdictScratch& w = v.scratch;
  for (int j = 0; j < count; ++j) {
    choose_candidate(app, j);
    accept_candidate(app);
    CandidateVerdict& c = v.candidates[at(j)];
    c = CandidateVerdict{};
    // A candidate that was not confirmed, or that left no samples past from, keeps the empty
    // verdict set above.
    if (ui.tangent_state == STEP_CONFIRMED && path.sample_count > from) {
      const int last = std::clamp(path.sample_count, 0, MAX_PATH_SAMPLES - 1);
      // The profile covers the whole path, so s is still measured from the path's start; the spans
      // below only skip its first entries.
      path_profile(app, p, w.profile);
      for (int i = from; i <= last; ++i) {
        const PathSample& q = path.samples[at(i)];
        w.poses[at(i)] = Pose{q.x, q.y, q.heading};
      }
      const std::size_t n = at(last - from + 1);
      const VerdictPath added{std::span<const Pose>(w.poses.data() + from, n),
                              std::span<const double>(w.profile.s.data() + from, n),
                              std::span<const double>(w.profile.curvature.data() + from, n)};
      c.verdict = judge_path(w.scene, w.limits, added);
      for (int i = 0; i < c.verdict.reason_count; ++i) {
        VerdictReason& r = c.verdict.reasons[at(i)];
        // judge_path numbers samples within the span it was given. Adding from turns that into an
        // index on the whole path, which the lookup in w.poses below needs: sample 4 with from 119
        // becomes 123.
        r.sample += from;
        if (is_collision(r.kind)) c.collides = true;
      }
      if (const VerdictReason* r = first_failure(c.verdict)) c.first_failure = w.poses[at(r->sample)];
    }
    path = app.scratch.trial_path;
    ui = kept;
  }
  v.candidate_count = count;
}

// Also guards the array accesses in candidate_source and judge_candidates: the slot and both pair
// indices are known to be in range once this returns true.
bool choosing_candidate(const AppState& app) {
  const InteractionState& ui = app.session.ui;
  const int p = app.scene().path_number;
  return ui.mode == MODE_TANGENTS && ui.tangent_state == CHOOSING_CANDIDATE && p >= 1 && p < PATH_SLOTS &&
         ui.pair_first >= 0 && ui.pair_first < WORLD_SLOTS && ui.pair_second >= 0 &&
         ui.pair_second < WORLD_SLOTS;
}

}  // namespace

void forget_shown_verdicts(ShownVerdicts& v) {
  v.paths_current = false;
  v.forward_current = false;
  v.run_slot = -1;
}

void update_shown_verdicts(AppState& app) {
  ShownVerdicts& v = app.session.verdicts;
  const InteractionState& ui = app.session.ui;
  if (!ui.show_verdicts) return;
  if (ui.show_forward_path && !v.forward_current) {
    prepare_verdicts(app, v.scratch);
    v.forward = judge_forward_path(app, v.scratch, v.forward_clearance);
    v.forward_crossing = -1;
    for (int j = 0; j <= app.scene().forward_samples.sample_count && j < MAX_PATH_SAMPLES; ++j) {
      // An unjudged path may leave values of an earlier one in forward_clearance, so judged is
      // tested before the clearance is read. A clearance of exactly 0 counts as a crossing.
      if (v.forward.judged && v.forward_clearance[at(j)] <= 0.0) {
        v.forward_crossing = j;
        break;
      }
    }
    // Set even when there was no path to judge, so that case is not tried again on each call.
    v.forward_current = true;
  }
  if (ui.mode == MODE_RUN) {
    if (!v.paths_current) judge_listed_paths(app, v);
    if (ui.plot_panel) judge_run_path(app, v);
  }
  if (!choosing_candidate(app)) {
    v.candidate_count = 0;
    return;
  }
  const CandidateSource source = candidate_source(app);
  if (same_source(source, v.candidate_source)) return;
  judge_candidates(app, v);
  v.candidate_source = source;
}

// The result points into v, so it is valid only as long as v is neither changed nor destroyed.
const VerdictReason* first_failure(const PathVerdict& v) {
  const VerdictReason* first = nullptr;
  for (int i = 0; i < v.reason_count && i < VERDICT_KINDS; ++i) {
    const VerdictReason& r = v.reasons[at(i)];
    if (first == nullptr || r.s < first->s) first = &r;
  }
  return first;
}

}  // namespace agv
