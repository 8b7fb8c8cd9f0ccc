#include "batch/evaluate.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/input/keys.h"
#include "app/paths/path_profile.h"
#include "app/reset.h"
#include "app/scene/scene_file.h"
#include "base/console.h"

namespace agv::batch {

bool failed_to_evaluate(std::string_view status) {
  return status == STATUS_REFUSED || status == STATUS_ERROR;
}

Evaluator::Evaluator() : pristine_(make_app_state()) {
  NullConsole console;
  start_up(*pristine_, console);
  // Variants run in parallel already: the route search of each stays on its own thread.
  pristine_->scratch.route.threads = 1;
  work_ = std::make_unique<AppState>(*pristine_);
}

VariantRow Evaluator::evaluate(std::string_view scene, std::string* saved) {
  VariantRow row;
  AppState& app = *work_;
  restart_from(app, *pristine_);
  CaptureConsole console;
  const SceneLoad load = load_scene_text(app, console, scene);
  if (saved) saved->clear();
  if (!load.loaded) {
    row.status = STATUS_REFUSED;
    row.reason = refusal_message(load.refusal);
    return row;
  }
  handle_special_key(app, console, SPECIAL_KEY_F2);
  if (app.session.ui.no_route_found || app.session.ui.only_reversing_routes ||
      app.scratch.route.route_steps == 0) {
    row.status = app.session.ui.only_reversing_routes ? STATUS_REVERSAL_ONLY : STATUS_NO_ROUTE;
    row.reason.assign(app.session.ui.status.text.data(), app.session.ui.status.length);
  } else {
    const int slot = app.session.ui.current_path;
    const PathSlot& path = app.scene().paths[static_cast<std::size_t>(slot)];
    row.status = STATUS_OK;
    row.has_route = true;
    row.length = path.length;
    row.steps = app.scratch.route.route[0] < 0 ? 0 : app.scratch.route.route_steps;
    row.samples = path.sample_count;
    path_profile(app, slot, profile_);
    const int n = profile_.last + 1;
    for (int i = 0; i < n; ++i)
      row.max_curvature =
          std::max(row.max_curvature, std::abs(profile_.curvature[static_cast<std::size_t>(i)]));
    row.travel_time = app.session.travel.route_travel_time;
  }
  if (saved) *saved = prepare_scene_save(app).text;
  return row;
}

}  // namespace agv::batch
