#include "app/scene/scene_history.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/paths/cusps.h"
#include "app/paths/path_profile.h"

namespace agv {

namespace {

void capture_level(const AppState& app, HistoryLevel& level) {
  capture_scene(app, level.doc);
  const WorldSlot& start = app.scene().world.slots[START_LEFT_SLOT];
  const WorldSlot& final = app.scene().world.slots[FINAL_LEFT_SLOT];
  level.start = level.doc.start;
  level.final = level.doc.final;
  level.doc.start = start.circle_pose;
  level.doc.final = final.circle_pose;
  level.placed = {start.circle_centre.x, start.circle_centre.y, start.contour.angles[0],
                  final.circle_centre.x, final.circle_centre.y, final.contour.angles[0]};
}

HistoryLevel& level_at(SceneHistory& h, int offset) { return h.ring[(h.oldest + offset) % h.ring.size()]; }

bool same_level(const HistoryLevel& a, const HistoryLevel& b) {
  return a.placed == b.placed && a.doc.final_confirmed == b.doc.final_confirmed &&
         a.doc.vehicle == b.doc.vehicle && same_obstacles_and_paths(a.doc, b.doc);
}

// The cursor state of the mode the user was in, over the builder's state that applying leaves.
void keep_mode(AppState& app, InteractionMode mode, PoseStep pose_step, ObstacleStep obstacle_step,
               int edited_slot, ObstaclesDone obstacles_done) {
  InteractionState& ui = app.session.ui;
  switch (mode) {
    case MODE_POSES:
      ui.mode = MODE_POSES;
      ui.tangent_state = ENTERING_PAIR;
      ui.pose_step = pose_step;
      break;
    case MODE_OBSTACLES: {
      ui.mode = MODE_OBSTACLES;
      ui.tangent_state = ENTERING_PAIR;
      ui.obstacles_done = obstacles_done;
      // Still moving an obstacle that the restored scene holds: go on moving it from where it now stands.
      const int k = edited_slot;
      if (obstacle_step == MOVING_OBSTACLE && obstacle_placed(app, k)) {
        const SceneObstacle& o = app.scene().records.obstacles[k];
        ui.edited_slot = k;
        ui.edited_type = o.shape;
        ui.edit_pose[o.shape] = o.pose;
        ui.obstacle_step = MOVING_OBSTACLE;
      } else {
        ui.obstacle_step = obstacle_step == CHOOSING_SHAPE ? CHOOSING_SHAPE : OBSTACLE_PLACED;
      }
      break;
    }
    case MODE_RUN:
      ui.mode = MODE_RUN;
      reset_sub_steps(ui);
      break;
    default:
      break;  // 'T': as the builder leaves it
  }
}

void move_to_level(AppState& app, Console& console, int offset) {
  SceneHistory& h = app.session.history;
  InteractionState& ui = app.session.ui;
  const InteractionMode mode = ui.mode;
  const PoseStep pose_step = ui.pose_step;
  const ObstacleStep obstacle_step = ui.obstacle_step;
  const int edited_slot = ui.edited_slot;
  const ObstaclesDone obstacles_done = ui.obstacles_done;
  h.at = offset;
  HistoryLevel& level = level_at(h, offset);
  apply_scene(app, console, level.doc, nullptr);
  // Then the poses being edited, moved away from their circles as the keys left them.
  app.scene().P0 = level.start;
  app.scene().Pf = level.final;
  keep_mode(app, mode, pose_step, obstacle_step, edited_slot, obstacles_done);
  // The level holds what applying gave, so the next key compares with the scene as it now is.
  capture_level(app, level);
}

}  // namespace

void reset_scene_history(AppState& app) {
  SceneHistory& h = app.session.history;
  h.oldest = 0;
  h.count = 1;
  h.at = 0;
  capture_level(app, h.ring[0]);
}

void record_scene_change(AppState& app) {
  SceneHistory& h = app.session.history;
  if (h.count == 0) {
    reset_scene_history(app);
    return;
  }
  capture_level(app, h.probe);
  if (same_level(h.probe, level_at(h, h.at))) return;
  h.count = h.at + 1;  // what could be redone is gone
  if (h.count == static_cast<int>(h.ring.size())) {
    h.oldest = (h.oldest + 1) % static_cast<int>(h.ring.size());
    h.count -= 1;
  }
  level_at(h, h.count) = h.probe;
  h.at = h.count;
  h.count += 1;
}

bool undo_scene(AppState& app, Console& console) {
  if (app.session.history.at <= 0) return false;
  move_to_level(app, console, app.session.history.at - 1);
  return true;
}

bool redo_scene(AppState& app, Console& console) {
  if (app.session.history.at + 1 >= app.session.history.count) return false;
  move_to_level(app, console, app.session.history.at + 1);
  return true;
}

}  // namespace agv
