/*
 * Clears notices and rewinds sub-steps within the shared interaction state.
 */
#include "app/records.h"

namespace agv {

void clear_notices(InteractionState& ui) {
  ui.route_status.reset();
  clear_status(ui.status);
}

// Leaves mode, obstacles_done and candidate_index unchanged.
void reset_sub_steps(InteractionState& ui) {
  ui.tangent_state = ENTERING_PAIR;
  ui.obstacle_step = CHOOSING_SHAPE;
  ui.pose_step = EDITING_P0;
}

}  // namespace agv
