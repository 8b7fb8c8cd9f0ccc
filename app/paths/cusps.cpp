/*
 * Finds the samples at which a path's heading reverses against the sample before, and keeps a mark
 * for each path slot and for each tangent candidate on offer. Slot marks are cached by path
 * generation. Candidate marks come from building each candidate into the live path, scanning only
 * the new part and putting everything back.
 */
#include "app/paths/cusps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "app/paths/path_building.h"
#include "app/paths/path_generations.h"
#include "app/paths/path_speed.h"

namespace agv {

namespace {

// Calls found(j) for every cusp at a sample j in first..last (first >= 1), in order.
template <class Found>
void scan_cusps(const PathSlot& path, int first, int last, Found found) {
  // Sample 0 has no predecessor to compare with, so a scan asked to start there starts at 1.
  for (int j = std::max(first, 1); j <= last; ++j) {
    const auto at = static_cast<std::size_t>(j);
    if (heading_reverses(path.samples[at - 1].heading, path.samples[at].heading)) found(j);
  }
}

int last_sample(const PathSlot& path) { return std::clamp(path.sample_count, 0, MAX_PATH_SAMPLES - 1); }

}  // namespace

int path_cusps(const PathSlot& path, std::span<int> out) {
  int count = 0;
  scan_cusps(path, 1, last_sample(path), [&](int j) {
    // Counting goes on after out is full, so a result above out.size() tells the caller that the
    // list was cut.
    if (static_cast<std::size_t>(count) < out.size()) out[static_cast<std::size_t>(count)] = j;
    ++count;
  });
  return count;
}

bool path_has_cusp(const PathSlot& path) {
  bool any = false;
  scan_cusps(path, 1, last_sample(path), [&](int) { any = true; });
  return any;
}

void update_cusp_marks(AppState& app) { update_cusp_marks(app, path_generations(app)); }

void update_cusp_marks(AppState& app, const PathGenerations& generations) {
  PathCache& cache = app.scratch.paths;
  for (int p = 0; p < PATH_SLOTS; ++p) {
    const auto i = static_cast<std::size_t>(p);
    bool mark = false;
    if (p <= app.scene().path_number && app.scene().paths[i].sample_count > 0) {
      const unsigned long generation = generations[i];
      if (cache.reverses_generation[i] != generation) {
        cache.reverses[i] = path_has_cusp(app.scene().paths[i]);
        cache.reverses_generation[i] = generation;
      }
      mark = cache.reverses[i];
    }
    app.scene().reverses[i] = mark;
  }
}

void update_candidate_marks(AppState& app) {
  app.session.candidate_reverses.fill(false);
  InteractionState& ui = app.session.ui;
  if (ui.mode != MODE_TANGENTS || ui.tangent_state != CHOOSING_CANDIDATE) return;
  const int p = app.scene().path_number;
  if (p < 1 || p >= PATH_SLOTS || ui.pair_first < 0 || ui.pair_first >= WORLD_SLOTS || ui.pair_second < 0 ||
      ui.pair_second >= WORLD_SLOTS) {
    return;
  }
  const int count =
      std::clamp(app.scene().tangents.at(ui.pair_first, ui.pair_second).count, 0, MAX_PAIR_TANGENTS);
  PathSlot& path = app.scene().paths[static_cast<std::size_t>(p)];
  const InteractionState kept = ui;
  // trial_path holds the untouched path while the candidates are built in the live slot. Putting
  // ui back as well restores the tangent state, which the next choose_candidate needs, and removes
  // any notice that a refused step wrote.
  app.scratch.trial_path = path;
  // The new pieces overwrite the path from its last sample on (the first step from sample 0).
  const int base = ui.chain_step == 0 ? 0 : path.sample_count;
  for (int j = 0; j < count; ++j) {
    choose_candidate(app, j);
    accept_candidate(app);
    bool reverses = false;
    // A refused candidate appended nothing and stays unmarked. Starting at base also compares the
    // rewritten join with the sample before it.
    if (ui.tangent_state == STEP_CONFIRMED)
      scan_cusps(path, base, last_sample(path), [&](int) { reverses = true; });
    app.session.candidate_reverses[static_cast<std::size_t>(j)] = reverses;
    path = app.scratch.trial_path;
    ui = kept;
  }
}

}  // namespace agv
