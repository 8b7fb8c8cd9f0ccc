#include "app/refresh.h"

#include "app/paths/collision_marks.h"
#include "app/paths/cusps.h"
#include "app/paths/path_generations.h"
#include "app/paths/path_profile.h"
#include "app/paths/path_speed.h"
#include "app/paths/shown_verdicts.h"
#include "app/scene/scene_document.h"
#include "app/scene/scene_history.h"

namespace agv {

namespace {

// A path rebuilt since it was run (the key A keeps run_path and run_sample) can be shorter than the
// kept sample: the sample is brought back onto the path, so nothing reports a sample it does not have.
void keep_run_sample_on_path(AppState& app) {
  InteractionState& ui = app.session.ui;
  const int last = app.scene().paths[static_cast<std::size_t>(ui.run_path)].sample_count;
  if (ui.run_sample > last) ui.run_sample = last;
  if (ui.run_sample < 0) ui.run_sample = 0;
}

}  // namespace

void refresh_derived(AppState& app, Changes changes, HistoryUpdate history) {
  // The accepted steps first: the history's document reads them.
  if (changes.cursor && app.session.ui.mode == MODE_TANGENTS) note_accepted_steps(app);
  if (changes.scene) {
    // Each path compared once for the three.
    const PathGenerations generations = path_generations(app);
    update_collision_marks(app, generations);
    update_cusp_marks(app, generations);
    update_travel_times(app, generations);
    forget_shown_verdicts(app.session.verdicts);
  }
  if (changes.cursor) {
    update_candidate_marks(app);
    keep_run_sample_on_path(app);
    update_run_profile(app);
  }
  update_shown_verdicts(app);
  switch (history) {
    case HistoryUpdate::Record:
      record_scene_change(app);
      break;
    case HistoryUpdate::Restart:
      reset_scene_history(app);
      break;
    case HistoryUpdate::Keep:
      break;
  }
}

}  // namespace agv
