#include "app/input/pointer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/input/notices.h"
#include "app/refresh.h"
#include "app/route/route.h"
#include "app/scene/scene_document.h"
#include "app/scene/scene_history.h"
#include "planning/collision.h"

namespace agv {

namespace {

constexpr int MAX_WHEEL_STEPS = 10;  // of one event; a scripted wheel of +1000 is not a thousand keys

// The pose a left press moves in the current mode and sub-step, or none.
Pose* edited_pose(AppState& app) {
  InteractionState& ui = app.session.ui;
  if (ui.mode == MODE_POSES) {
    if (ui.pose_step == EDITING_P0) return &app.scene().P0;
    if (ui.pose_step == EDITING_PF) return &app.scene().Pf;
    return nullptr;
  }
  if (ui.mode == MODE_OBSTACLES && ui.obstacle_step == MOVING_OBSTACLE &&
      obstacle_placed(app, ui.edited_slot) && ui.edited_type >= 1 &&
      ui.edited_type < static_cast<int>(ui.edit_pose.size())) {
    return &ui.edit_pose[ui.edited_type];
  }
  return nullptr;
}

// An obstacle follows its pose as it does after a key; true when one moved (the event's refresh then
// brings its marks up to date).
bool pose_changed(AppState& app) {
  clear_status(app.session.ui.status);  // the notice about the poses is made again for the new pose
  if (app.session.ui.mode != MODE_OBSTACLES) return false;
  place_edited_obstacle(app);
  return true;
}

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

Vec2 world_to_view(const ViewTransform& v, Vec2 w) {
  return {v.zoom * w.x + v.pan_x, v.zoom * w.y + v.pan_y};
}

// Mode 'T' while choosing: the candidate whose drawn line passes nearest the pointer, within
// PICK_PIXELS, measured in window pixels as the user sees the lines.
void pick_candidate(AppState& app, double px, double py) {
  InteractionState& ui = app.session.ui;
  const int I1 = ui.pair_first;
  const int I2 = ui.pair_second;
  if (I1 < 0 || I1 >= WORLD_SLOTS || I2 < 0 || I2 >= WORLD_SLOTS) return;
  const TangentPair& pair = app.scene().tangents.at(I1, I2);
  const int count = std::clamp(pair.count, 0, MAX_PAIR_TANGENTS);
  int best = -1;
  double best_distance = PICK_PIXELS;
  for (int j = 0; j < count; ++j) {
    const TangentCandidate& t = pair.candidates[j];
    if (t.first_index < 0 || t.first_index >= MAX_CONTOUR_POINTS || t.second_index < 0 ||
        t.second_index >= MAX_CONTOUR_POINTS) {
      continue;
    }
    const Vec2 a = view_to_pixel(
        app.session.pointer,
        world_to_view(app.session.view, app.scene().world.slots[I1].contour.points[t.first_index]));
    const Vec2 b = view_to_pixel(
        app.session.pointer,
        world_to_view(app.session.view, app.scene().world.slots[I2].contour.points[t.second_index]));
    const double d = distance_to_segment({px, py}, a, b);
    if (d <= best_distance) {
      best = j;
      best_distance = d;
    }
  }
  if (best >= 0) ui.candidate_index = best;
}

// A point the pointer puts a pose or an obstacle at, held within the scene's bounds; held says so.
Vec2 held_position(Vec2 w, bool& held) {
  held = !(std::fabs(w.x) <= POSITION_BOUND && std::fabs(w.y) <= POSITION_BOUND);
  if (!held) return w;
  return {std::clamp(w.x, -POSITION_BOUND, POSITION_BOUND), std::clamp(w.y, -POSITION_BOUND, POSITION_BOUND)};
}

// The placed obstacle under the pointer: inside its outline, or the nearest outline within PICK_PIXELS;
// of overlapping ones the last drawn (the higher number). 0 when none.
int obstacle_under(const AppState& app, Vec2 w) {
  const PointerState& p = app.session.pointer;
  const double pixels_per_metre = app.session.view.zoom * std::min(p.window_width, p.window_height) / 2.0;
  int best = 0;
  double best_pixels = PICK_PIXELS;
  for (int k = 1; k <= app.scene().obstacle_count && k <= MAX_OBSTACLES; ++k) {
    if (!obstacle_placed(app, k)) continue;
    const double d = outline_distance(app.scene().world, k, w) * pixels_per_metre;
    if (d <= best_pixels) {
      best = k;
      best_pixels = d;
    }
  }
  return best;
}

// Mode 'O' with no obstacle being moved: a press on a placed obstacle makes it the one being edited, and
// the drag that follows carries it along. False when the press hit none.
bool select_obstacle(AppState& app, const PointerEvent& e) {
  InteractionState& ui = app.session.ui;
  PointerState& p = app.session.pointer;
  const Vec2 w = pixel_to_world(app, e.x, e.y);
  const int k = obstacle_under(app, w);
  if (k == 0) return false;
  const SceneObstacle& o = app.scene().records.obstacles[k];
  ui.edited_slot = k;
  ui.edited_type = o.shape;
  ui.edit_pose[o.shape] = o.pose;
  ui.obstacle_step = MOVING_OBSTACLE;
  ui.obstacles_done = OBSTACLES_PLACING;
  p.grabbing = true;
  p.grab_at = w;
  p.grab_origin = {o.pose.x, o.pose.y};
  set_status_format(
      ui.status,
      "Obstacle %d selected: drag or X x Y y R r move and turn it, Return fixes it, Delete removes it", k);
  return true;
}

bool carry_to(AppState& app, const PointerEvent& e) {
  Pose* pose = edited_pose(app);
  if (pose == nullptr) return false;
  const Vec2 w = pixel_to_world(app, e.x, e.y);
  const PointerState& p = app.session.pointer;
  bool held = false;
  const Vec2 to =
      held_position({p.grab_origin.x + (w.x - p.grab_at.x), p.grab_origin.y + (w.y - p.grab_at.y)}, held);
  if (to.x == pose->x && to.y == pose->y) return false;  // a release where the press was: only the selection
  pose->x = to.x;
  pose->y = to.y;
  const bool moved = pose_changed(app);
  if (held) note_position_bound(app);
  return moved;
}

bool press_left(AppState& app, const PointerEvent& e) {
  PointerState& p = app.session.pointer;
  if (app.session.ui.mode == MODE_TANGENTS && app.session.ui.tangent_state == CHOOSING_CANDIDATE) {
    pick_candidate(app, e.x + 0.5, e.y + 0.5);
    return false;
  }
  if (app.session.ui.mode == MODE_OBSTACLES && app.session.ui.obstacle_step != MOVING_OBSTACLE) {
    select_obstacle(app, e);
    return false;
  }
  Pose* pose = edited_pose(app);
  if (pose == nullptr) return false;
  bool held = false;
  const Vec2 w = held_position(pixel_to_world(app, e.x, e.y), held);
  pose->x = w.x;
  pose->y = w.y;
  p.turning = true;
  const bool moved = pose_changed(app);
  if (held) note_position_bound(app);
  return moved;
}

// Heading from the pose (where the press put it) to the pointer, once the pointer has left the press.
bool turn_to(AppState& app, const PointerEvent& e) {
  const PointerState& p = app.session.pointer;
  Pose* pose = edited_pose(app);
  if (pose == nullptr) return false;
  const Vec2 press = view_to_pixel(p, p.press_view);
  if (std::hypot(e.x + 0.5 - press.x, e.y + 0.5 - press.y) < TURN_DEAD_PIXELS) return false;
  const Vec2 w = pixel_to_world(app, e.x, e.y);
  if (w.x == pose->x && w.y == pose->y) return false;
  pose->theta = std::atan2(w.y - pose->y, w.x - pose->x);
  return pose_changed(app);
}

// The pan held within the scene's bounds, said when it was held.
void hold_pan(AppState& app) {
  ViewTransform& v = app.session.view;
  if (std::fabs(v.pan_x) <= PAN_BOUND && std::fabs(v.pan_y) <= PAN_BOUND) return;
  v.pan_x = std::clamp(v.pan_x, -PAN_BOUND, PAN_BOUND);
  v.pan_y = std::clamp(v.pan_y, -PAN_BOUND, PAN_BOUND);
  note_pan_bound(app);
}

void pan_to(AppState& app, Vec2 view) {
  const PointerState& p = app.session.pointer;
  app.session.view.pan_x = p.press_pan_x + (view.x - p.press_view.x);
  app.session.view.pan_y = p.press_pan_y + (view.y - p.press_view.y);
  hold_pan(app);
}

// The zoom keys' step (and range) per wheel step; the world point under the pointer stays where it is.
void zoom_about(ViewTransform& v, Vec2 at, int steps) {
  if (steps == 0) return;
  const double wx = (at.x - v.pan_x) / v.zoom;
  const double wy = (at.y - v.pan_y) / v.zoom;
  for (int i = 0; i < std::min(std::abs(steps), MAX_WHEEL_STEPS); ++i) {
    zoom_view(v, steps > 0);
  }
  v.pan_x = at.x - v.zoom * wx;
  v.pan_y = at.y - v.zoom * wy;
}

// True when an obstacle moved or turned.
bool drag(AppState& app, const PointerEvent& e) {
  const PointerState& p = app.session.pointer;
  if (p.held == PointerButton::Left && p.grabbing) return carry_to(app, e);
  if (p.held == PointerButton::Left && p.turning) return turn_to(app, e);
  if (p.held == PointerButton::Right || p.held == PointerButton::Middle)
    pan_to(app, pixel_to_view(p, e.x, e.y));
  return false;
}

char button_letter(PointerButton b) {
  switch (b) {
    case PointerButton::Left:
      return 'L';
    case PointerButton::Middle:
      return 'M';
    case PointerButton::Right:
      return 'R';
    default:
      return '?';
  }
}

}  // namespace

void set_window_size(AppState& app, int width, int height) {
  app.session.pointer.window_width = std::max(width, 1);
  app.session.pointer.window_height = std::max(height, 1);
}

Vec2 pixel_to_view(const PointerState& p, double px, double py) {
  return {(2.0 * px + 1.0) / p.window_width - 1.0, 1.0 - (2.0 * py + 1.0) / p.window_height};
}

Vec2 view_to_pixel(const PointerState& p, Vec2 view) {
  return {(view.x + 1.0) * p.window_width / 2.0, (1.0 - view.y) * p.window_height / 2.0};
}

Vec2 pixel_to_world(const AppState& app, double px, double py) {
  const Vec2 v = pixel_to_view(app.session.pointer, px, py);
  return {(v.x - app.session.view.pan_x) / app.session.view.zoom,
          (v.y - app.session.view.pan_y) / app.session.view.zoom};
}

KeyResult handle_pointer(AppState& app, Console&, PointerEvent e) {
  PointerState& p = app.session.pointer;
  p.seen = true;
  p.x = e.x;
  p.y = e.y;
  bool moved = false;  // an obstacle moved or turned
  switch (e.kind) {
    case PointerKind::Move:
      break;
    case PointerKind::Wheel:
      zoom_about(app.session.view, pixel_to_view(p, e.x, e.y), e.wheel);
      hold_pan(app);
      break;
    case PointerKind::Press:
      if (p.held != PointerButton::NoButton || e.button == PointerButton::NoButton)
        break;                        // one button at a time
      clear_notices(app.session.ui);  // a click, like a key, ends the last notice
      if (app.session.ui.help) {
        app.session.ui.help = false;  // the click only closes the help
        break;
      }
      p.held = e.button;
      p.turning = false;
      p.grabbing = false;
      p.press_view = pixel_to_view(p, e.x, e.y);
      p.press_pan_x = app.session.view.pan_x;
      p.press_pan_y = app.session.view.pan_y;
      if (e.button == PointerButton::Left) moved = press_left(app, e);
      break;
    case PointerKind::Drag:
      moved = drag(app, e);
      break;
    case PointerKind::Release:
      if (p.held == PointerButton::NoButton || e.button != p.held) break;
      moved = drag(app, e);  // the pointer may have moved since the last drag event
      p.held = PointerButton::NoButton;
      p.turning = false;
      p.grabbing = false;
      break;
  }
  if (e.kind == PointerKind::Press || e.kind == PointerKind::Drag || e.kind == PointerKind::Release) {
    note_blocked_poses(app);
  }
  // A click or the end of a drag is one change for undo, however many drag events came between.
  const bool click = e.kind == PointerKind::Press || e.kind == PointerKind::Release;
  refresh_derived(app, Changes{moved, false}, click ? HistoryUpdate::Record : HistoryUpdate::Keep);
  return {};
}

std::string_view pointer_event_text(const PointerEvent& e, PointerText& out) {
  int n = 0;
  switch (e.kind) {
    case PointerKind::Press:
      n = std::snprintf(out.data(), out.size(), "\\<Press %c %d %d>", button_letter(e.button), e.x, e.y);
      break;
    case PointerKind::Release:
      n = std::snprintf(out.data(), out.size(), "\\<Release %c %d %d>", button_letter(e.button), e.x, e.y);
      break;
    case PointerKind::Drag:
      n = std::snprintf(out.data(), out.size(), "\\<Drag %d %d>", e.x, e.y);
      break;
    case PointerKind::Move:
      n = std::snprintf(out.data(), out.size(), "\\<Move %d %d>", e.x, e.y);
      break;
    case PointerKind::Wheel:
      n = std::snprintf(out.data(), out.size(), "\\<Wheel %+d %d %d>", e.wheel, e.x, e.y);
      break;
  }
  n = std::clamp(n, 0, static_cast<int>(out.size()) - 1);
  return std::string_view(out.data(), static_cast<std::size_t>(n));
}

}  // namespace agv
