/*
 * Picks out the keys that may leave the current frame standing, and draws an owed frame, clearing
 * the debt so that it isn't drawn twice.
 */
#include "tools/frame_replay.h"

#include "render/frame.h"

namespace agv {

bool key_may_keep_frame(const AppState& app, const ScriptKey& key) {
  const InteractionState& ui = app.session.ui;
  if (key.pointer || key.reshape) return false;
  if (key.special) return true;
  if (ui.mode == MODE_TANGENTS && ui.tangent_state == STEP_CONFIRMED) return true;
  return ui.mode == MODE_RUN && key.code == 27;
}

void FrameReplay::draw_pending(const AppState& app) {
  draw_frame(app, canvas_);
  ++drawn_;
  pending_ = false;
}

}  // namespace agv
