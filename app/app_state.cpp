#include "app/app_state.h"

namespace agv {

std::unique_ptr<AppState> make_app_state() { return std::make_unique<AppState>(); }

}  // namespace agv
