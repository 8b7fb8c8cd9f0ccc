#include "app/records.h"

namespace agv {

void clear_notices(InteractionState& ui) {
  ui.no_route_found = false;
  clear_status(ui.status);
}

void reset_sub_steps(InteractionState& ui) {
  ui.tangent_state = 0;
  ui.obstacle_step = 0;
  ui.pose_step = 0;
}

}  // namespace agv
