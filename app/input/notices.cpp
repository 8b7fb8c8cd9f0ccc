/*
 * Tests points against the clearance contours and puts a blocked pose on the status line. Both
 * notice functions go through note_pose, which asks blocking_contour and writes only on a hit, so
 * the first blocked pose, P0 before Pf, is the one named. Each test calls prepare_clearance first,
 * for the current obstacles.
 */
#include "app/input/notices.h"

#include <algorithm>

#include "planning/collision.h"

namespace agv {

namespace {

// "P0 lies inside the limit contour of obstacle 2" or "... outside the wall's limit contour", after a
// prefix; false when the pose is clear.
bool note_pose(AppState& app, const char* prefix, const char* name, const Pose& pose) {
  const int k = blocking_contour(app, {pose.x, pose.y});
  if (k == 0) return false;
  if (k == FRAME_SLOT) {
    set_status_format(app.session.ui.status, "%s%s lies outside the wall's limit contour", prefix, name);
  } else {
    set_status_format(app.session.ui.status, "%s%s lies inside the limit contour of obstacle %d", prefix,
                      name, k);
  }
  return true;
}

}  // namespace

int blocking_contour(AppState& app, Vec2 p) {
  ClearanceScene& scene = app.scratch.route.clearance;
  const int count = std::clamp(app.scene().obstacle_count, 0, MAX_OBSTACLES);
  prepare_clearance(app.scene().world, count, scene, app.scene().vehicle.clearance);
  for (int k = 1; k <= count; ++k) {
    // Obstacles come before the wall and the lowest number wins; a point exactly min_clearance
    // away is clear.
    if (obstacle_distance(scene, k, p) < scene.min_clearance) return k;
  }
  bool inside = false;
  const double d = frame_distance(scene, p, inside);
  // Outside the frame, a distance up to CLEARANCE_TOLERANCE still counts as clear.
  if (!inside && d > CLEARANCE_TOLERANCE) return FRAME_SLOT;
  return 0;
}

void note_blocked_poses(AppState& app) {
  const InteractionState& ui = app.session.ui;
  // An earlier message is kept, so a moved pose is reported only if the status was cleared first,
  // as pose_changed does.
  if (!status_text(ui.status).empty()) return;
  const bool p0 = (ui.mode == MODE_POSES && ui.pose_step != EDITING_PF) ||
                  (ui.mode == MODE_OBSTACLES && ui.obstacle_step == MOVING_OBSTACLE);
  const bool pf = (ui.mode == MODE_POSES && ui.pose_step != EDITING_P0) ||
                  (ui.mode == MODE_OBSTACLES && ui.obstacle_step == MOVING_OBSTACLE);
  if (p0 && note_pose(app, "", "P0", app.scene().P0)) return;
  if (pf) note_pose(app, "", "Pf", app.scene().Pf);
}

void note_no_route(AppState& app) {
  if (note_pose(app, "No collision-free route: ", "P0", app.scene().P0)) return;
  if (note_pose(app, "No collision-free route: ", "Pf", app.scene().Pf)) return;
  set_status(app.session.ui.status, "No collision-free route");
}

}  // namespace agv
