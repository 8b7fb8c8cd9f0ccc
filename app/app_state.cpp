#include "app/app_state.h"

namespace agv {

void restart_from(AppState& app, const AppState& start) {
  app.scene() = start.scene();
  app.session = start.session;
}

std::unique_ptr<AppState> make_app_state() { return std::make_unique<AppState>(); }

}  // namespace agv
