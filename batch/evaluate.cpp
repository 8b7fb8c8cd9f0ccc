/*
 * Evaluates one scene on a reusable application state: reset it, load the document, send the F2
 * key, then read the outcome back from the session and the stored path. The constructor prepares
 * the started state that each evaluation resets to, and the verdict scratch is kept between calls.
 * As evaluate changes the shared work state, one Evaluator must not serve two threads at once.
 */
#include "batch/evaluate.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/input/keys.h"
#include "app/reset.h"
#include "app/scene/scene_file.h"
#include "base/console.h"

namespace agv::batch {

bool failed_to_evaluate(std::string_view status) {
  return status == STATUS_REFUSED || status == STATUS_ERROR;
}

Evaluator::Evaluator() : pristine_(make_app_state()) {
  NullConsole console;
  // Variants run in parallel already: the route search of each stays on its own thread (and start-up
  // starts no helpers for it).
  pristine_->scratch.route.threads = 1;
  start_up(*pristine_, console);
  // Copied after start_up, so the working state begins fully started.
  work_ = std::make_unique<AppState>(*pristine_);
  verdict_ = std::make_unique<VerdictScratch>();
}

VariantRow Evaluator::evaluate(std::string_view scene, std::string* saved) {
  VariantRow row;
  AppState& app = *work_;
  restart_from(app, *pristine_);
  CaptureConsole console;
  const SceneLoad load = load_scene_text(app, console, scene);
  // Cleared before the refusal return, so the caller can tell a refused scene by its empty text.
  if (saved) saved->clear();
  if (!load.loaded) {
    row.status = STATUS_REFUSED;
    row.reason = refusal_text(load.refusal);
    return row;
  }
  handle_special_key(app, console, SPECIAL_KEY_F2);
  const InteractionState& ui = app.session.ui;
  if (ui.route_status != RouteStatus::FOUND) {
    row.status = ui.route_status == RouteStatus::ONLY_REVERSING_ROUTES ? STATUS_REVERSAL_ONLY
                 : ui.route_status == RouteStatus::NO_FEASIBLE_ROUTE   ? STATUS_NO_FEASIBLE
                                                                       : STATUS_NO_ROUTE;
    row.reason.assign(ui.status.text.data(), ui.status.length);
  } else {
    const int slot = ui.current_path;
    const PathSlot& path = app.scene().paths[static_cast<std::size_t>(slot)];
    row.status = STATUS_OK;
    row.has_route = true;
    row.length = path.length;
    // A negative first route entry marks a route without tangent steps, so the step count is not
    // read.
    row.steps = app.scratch.route.route[0] < 0 ? 0 : app.scratch.route.route_steps;
    row.samples = path.sample_count;
    prepare_verdicts(app, *verdict_);
    const PathVerdict v = judge_stored_path(app, slot, *verdict_);
    row.max_curvature = v.max_curvature;
    row.min_clearance = v.min_clearance;
    row.min_body_clearance = v.min_body_clearance;
    row.travel_time = app.session.travel.route_travel_time;
  }
  // Also reached when no route was found; only a refusal skips it.
  if (saved) *saved = prepare_scene_save(app).text;
  return row;
}

}  // namespace agv::batch
