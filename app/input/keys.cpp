#include "app/input/keys.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "app/input/notices.h"
#include "app/paths/collision_marks.h"
#include "app/paths/cusps.h"
#include "app/paths/path_building.h"
#include "app/paths/path_profile.h"
#include "app/paths/path_speed.h"
#include "app/paths/shown_verdicts.h"
#include "app/refresh.h"
#include "app/reset.h"
#include "app/route/route.h"
#include "app/scene/scene_document.h"
#include "geometry/placement.h"
#include "planning/free_space.h"
#include "planning/trajectory.h"

namespace agv {

namespace {

constexpr unsigned char LINE_FEED = '\n';
constexpr unsigned char CARRIAGE_RETURN = '\r';
constexpr unsigned char ESCAPE = 27;

enum class PoseMove { NOT_AN_EDIT_KEY, MOVED, AT_BOUND };

// One step of v, left out when it would take v past the bound.
bool bounded_step(double& v, double step, double bound) {
  const double moved = v + step;
  if (!(std::fabs(moved) <= bound)) return false;
  v = moved;
  return true;
}

// The six edit keys of poses and obstacles, within the scene's bounds (said when one stops a step).
PoseMove move_pose(AppState& app, Pose& pose, unsigned char key) {
  bool moved = true;
  switch (key) {
    case 'Y':
      moved = bounded_step(pose.y, POSE_STEP, POSITION_BOUND);
      break;
    case 'y':
      moved = bounded_step(pose.y, -POSE_STEP, POSITION_BOUND);
      break;
    case 'X':
      moved = bounded_step(pose.x, POSE_STEP, POSITION_BOUND);
      break;
    case 'x':
      moved = bounded_step(pose.x, -POSE_STEP, POSITION_BOUND);
      break;
    case 'R':
      if (!bounded_step(pose.theta, ROTATE_STEP, HEADING_BOUND)) {
        note_heading_bound(app);
        return PoseMove::AT_BOUND;
      }
      return PoseMove::MOVED;
    case 'r':
      if (!bounded_step(pose.theta, -ROTATE_STEP, HEADING_BOUND)) {
        note_heading_bound(app);
        return PoseMove::AT_BOUND;
      }
      return PoseMove::MOVED;
    default:
      return PoseMove::NOT_AN_EDIT_KEY;
  }
  if (moved) return PoseMove::MOVED;
  note_position_bound(app);
  return PoseMove::AT_BOUND;
}

}  // namespace

namespace {

bool same_bits(const Pose& a, const Pose& b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
         std::bit_cast<std::uint64_t>(a.theta) == std::bit_cast<std::uint64_t>(b.theta);
}

}  // namespace

void note_position_bound(AppState& app) {
  set_status_format(app.session.ui.status, "At the scene's bound: x and y stay within -%.0f to %.0f m",
                    POSITION_BOUND, POSITION_BOUND);
}

void note_heading_bound(AppState& app) {
  set_status_format(app.session.ui.status, "At the scene's bound: headings stay within -%.0f to %.0f rad",
                    HEADING_BOUND, HEADING_BOUND);
}

void note_pan_bound(AppState& app) {
  set_status_format(app.session.ui.status, "At the scene's bound: the pan stays within -%.0f to %.0f",
                    PAN_BOUND, PAN_BOUND);
}

void confirm_final_pose(AppState& app, Console& console) {
  Scene& scene = app.scene();
  place_turning_circles(scene.world, FINAL_LEFT_SLOT, scene.Pf, scene.vehicle.turning_radius);
  // The plan is a function of the poses and the vehicle: one made for the same ones without a refusal
  // (which would print again) stands as it is.
  const PlanSource& planned = scene.plan_source;
  if (!(planned.valid && same_bits(planned.start, scene.P0) && same_bits(planned.final, scene.Pf) &&
        planned.vehicle == scene.vehicle)) {
    const bool plan = plan_free_space(scene, console);
    plan_forward_path(app);
    scene.plan_source = PlanSource{plan, scene.P0, scene.Pf, scene.vehicle};
  }
  scene.paths[FREE_SPACE_PATH].length = scene.free_path.total_length;
  copy_free_space_path(app);
  app.session.ui.pose_step = POSES_CONFIRMED;
  app.scene().poses_fixed = POSES_FIXED;
}

namespace {

// The keys that start the path list afresh leave paths 2..N in their slots, no longer listed or saved;
// Ctrl+Z lists them again. Said, since nothing else shows where they went.
void start_path_list_afresh(AppState& app) {
  InteractionState& ui = app.session.ui;
  Scene& scene = app.scene();
  int last = 1;  // the last path with samples (a path just begun has none)
  for (int p = 2; p <= scene.path_number && p < PATH_SLOTS; ++p) {
    if (scene.paths[p].sample_count > 0) last = p;
  }
  if (last == 2) {
    set_status(ui.status, "Path 2 set aside: Ctrl+Z brings it back");
  } else if (last > 2) {
    set_status_format(ui.status, "Paths 2 to %d set aside: Ctrl+Z brings them back", last);
  }
  scene.path_number = 1;
  ui.current_path = 1;
  ui.chain_step = 0;
}

KeyResult pose_key(AppState& app, Console& console, unsigned char key) {
  InteractionState& ui = app.session.ui;
  switch (ui.pose_step) {
    case EDITING_P0:
      if (key == LINE_FEED) {
        place_turning_circles(app.scene().world, START_LEFT_SLOT, app.scene().P0,
                              app.scene().vehicle.turning_radius);
        ui.pose_step = EDITING_PF;
      } else {
        move_pose(app, app.scene().P0, key);
      }
      break;
    case EDITING_PF:
      if (key == LINE_FEED) {
        confirm_final_pose(app, console);
      } else {
        move_pose(app, app.scene().Pf, key);
      }
      break;
    case POSES_CONFIRMED:
      start_path_list_afresh(app);
      break;
  }
  return {};
}

// The number a new obstacle takes: the lowest one a removed obstacle left vacant, else the next after
// the last; 0 when all seven are taken.
int free_obstacle_slot(const AppState& app) {
  const int count = app.scene().obstacle_count;
  for (int k = 1; k <= count && k <= MAX_OBSTACLES; ++k) {
    if (!obstacle_placed(app, k)) return k;
  }
  return count < MAX_OBSTACLES ? count + 1 : 0;
}

// free_obstacle_slot, telling on the status line when there is none. Slots 1..7 only: an eighth
// obstacle would overwrite the frame in slot 8.
int free_obstacle_slot_or_say(AppState& app) {
  const int k = free_obstacle_slot(app);
  if (k == 0) {
    set_status_format(app.session.ui.status,
                      "No room for an 8th obstacle: a scene holds %d (Delete removes a selected one)",
                      MAX_OBSTACLES);
  }
  return k;
}

// A new obstacle of the type (a library shape or SHAPE_OF_REAL_SIZE) in slot k, at the origin unturned
// and moving with the keys.
void start_moving_obstacle(AppState& app, int type, int k) {
  InteractionState& ui = app.session.ui;
  ui.edited_type = type;
  ui.edit_pose[type] = Pose{0.0, 0.0, 0.0};
  ui.obstacle_step = MOVING_OBSTACLE;
  app.scene().obstacle_count = std::max(app.scene().obstacle_count, k);
  ui.edited_slot = k;
  place_edited_obstacle(app);
}

void remove_edited_obstacle(AppState& app) {
  InteractionState& ui = app.session.ui;
  const int k = ui.edited_slot;
  if (!obstacle_placed(app, k)) return;
  place_scene_obstacle(app, k, NO_OBSTACLE, Pose{});
  trim_obstacle_count(app);
  ui.obstacle_step = CHOOSING_SHAPE;
  ui.edited_slot = 0;
  set_status_format(ui.status, "Obstacle %d removed; the others keep their numbers (Ctrl+Z brings it back)",
                    k);
}

// The size line of keys 7 and 8: digits, '.', one blank between numbers, Backspace; Enter builds and
// places the obstacle at the origin as a shape key does, ESC leaves the line.
void size_key(AppState& app, unsigned char key) {
  InteractionState& ui = app.session.ui;
  SizeEntry& e = ui.size_entry;
  if (key == ESCAPE) {
    e = SizeEntry{};
    return;
  }
  if (key == '\b' || key == KEY_DELETE) {
    if (e.length > 0) e.length -= 1;
    return;
  }
  if (key != LINE_FEED) {
    const bool numeric = (key >= '0' && key <= '9') || key == '.';
    const bool blank = key == ' ' && e.length > 0 && e.text[static_cast<std::size_t>(e.length - 1)] != ' ';
    if ((numeric || blank) && e.length < SIZE_ENTRY_CAPACITY - 1) {
      e.text[static_cast<std::size_t>(e.length++)] = static_cast<char>(key);
    }
    return;
  }
  const bool rectangle = e.kind == KIND_RECTANGLE;
  const int wanted = rectangle ? 2 : 1;
  double values[2] = {0.0, 0.0};
  int found = 0;
  const char* p = e.text.data();
  const char* end = p + e.length;
  while (p < end && found <= wanted) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    double v = 0.0;
    const auto [next, error] = std::from_chars(p, end, v);
    if (error != std::errc{} || found == wanted) {
      found = wanted + 1;  // not a number, or one too many
      break;
    }
    values[found++] = v;
    p = next;
  }
  if (found != wanted) {
    set_status(ui.status, rectangle ? "Type the rectangle's length and width in metres, e.g. 2.7 1.1"
                                    : "Type the circle's radius in metres, e.g. 0.4");
    return;
  }
  const ObstacleSize size = rectangle ? rectangle_size(values[0], values[1]) : circle_size(values[0]);
  const int k = free_obstacle_slot_or_say(app);
  if (k == 0) return;
  Refusal refusal;
  if (!set_obstacle_size(app, k, size, &refusal)) {
    set_status(ui.status, (rectangle ? "Rectangle " : "Circle ") + refusal_text(refusal));
    return;
  }
  e = SizeEntry{};
  start_moving_obstacle(app, SHAPE_OF_REAL_SIZE, k);
}

KeyResult obstacle_key(AppState& app, unsigned char key) {
  InteractionState& ui = app.session.ui;
  ui.obstacles_done = OBSTACLES_PLACING;
  if (ui.size_entry.kind != KIND_NONE && ui.obstacle_step == CHOOSING_SHAPE) {
    size_key(app, key);
    return {};
  }
  ui.size_entry = SizeEntry{};
  if (key == 'i') {
    if (app.scene().obstacle_count > 0) app.scene().obstacle_count -= 1;
    trim_obstacle_count(app);
    ui.obstacle_step = CHOOSING_SHAPE;
  }
  switch (ui.obstacle_step) {
    case CHOOSING_SHAPE: {
      const int type = digit_code(static_cast<char>(key));
      if (type >= 1 && type <= SHAPE_COUNT) {
        const int k = free_obstacle_slot_or_say(app);
        if (k != 0) start_moving_obstacle(app, type, k);
      } else if (key == KEY_RECTANGLE_OF_SIZE || key == KEY_CIRCLE_OF_SIZE) {
        if (free_obstacle_slot_or_say(app) == 0) break;
        ui.size_entry = SizeEntry{};
        ui.size_entry.kind = key == KEY_RECTANGLE_OF_SIZE ? KIND_RECTANGLE : KIND_CIRCLE;
      } else if (key == KEY_DELETE) {
        set_status(ui.status, "Delete removes the obstacle being moved: click an obstacle to select it");
      }
      break;
    }
    case MOVING_OBSTACLE:
      if (const PoseMove m = move_pose(app, ui.edit_pose[ui.edited_type], key);
          m != PoseMove::NOT_AN_EDIT_KEY) {
        if (m == PoseMove::MOVED && obstacle_placed(app, ui.edited_slot)) place_edited_obstacle(app);
      } else if (key == LINE_FEED) {
        ui.obstacle_step = OBSTACLE_PLACED;
      } else if (key == KEY_DELETE) {
        remove_edited_obstacle(app);
      }
      break;
    case OBSTACLE_PLACED:
      if (key == 'c') {
        ui.obstacle_step = CHOOSING_SHAPE;
        ui.obstacles_done = OBSTACLES_PLACING;
      } else if (key == 'n') {
        ui.obstacles_done = OBSTACLES_DONE;
        start_path_list_afresh(app);
      } else if (key == KEY_DELETE) {
        set_status(ui.status, "Delete removes the obstacle being moved: click an obstacle to select it");
      }
      break;
  }
  return {};
}

KeyResult run_key(AppState& app, unsigned char key) {
  InteractionState& ui = app.session.ui;
  ViewTransform& view = app.session.view;
  if (key == 'h') {
    ui.run_path += 1;
    if (ui.run_path > app.scene().path_number) ui.run_path = 0;
    ui.run_sample = 0;
  }
  if (key == 's') {
    ui.run_sample += RUN_ADVANCE;
    const int last = app.scene().paths[ui.run_path].sample_count;
    if (ui.run_sample > last) ui.run_sample = last;
    if (ui.run_sample < 0) ui.run_sample = 0;
  }
  if (key == '0') ui.run_sample = 0;
  bool panned = true;
  switch (key) {
    case 'x':
      panned = bounded_step(view.pan_x, -PAN_STEP, PAN_BOUND);
      break;
    case 'X':
      panned = bounded_step(view.pan_x, PAN_STEP, PAN_BOUND);
      break;
    case 'y':
      panned = bounded_step(view.pan_y, -PAN_STEP, PAN_BOUND);
      break;
    case 'Y':
      panned = bounded_step(view.pan_y, PAN_STEP, PAN_BOUND);
      break;
    case 'w':
      zoom_view(view, false);
      break;
    case 'W':
      zoom_view(view, true);
      break;
    default:
      break;
  }
  if (!panned) note_pan_bound(app);
  if (key == ESCAPE) return KeyResult{false, true};
  return {};
}

KeyResult dispatch_key(AppState& app, Console& console, unsigned char key) {
  InteractionState& ui = app.session.ui;
  if (key == CARRIAGE_RETURN) key = LINE_FEED;
  switch (key) {
    case 'P':
      ui.mode = MODE_POSES;
      app.scene().poses_fixed = POSES_EDITED;
      app.session.entry.cursor = 0;
      ui.pose_step = EDITING_P0;
      return {};
    case 'O':
      ui.mode = MODE_OBSTACLES;
      ui.size_entry = SizeEntry{};
      app.scene().obstacle_count = 0;
      ui.obstacle_step = CHOOSING_SHAPE;
      ui.obstacles_done = OBSTACLES_PLACING;
      app.session.entry.cursor = 0;
      return {};
    case 'T':
      ui.mode = MODE_TANGENTS;
      start_path_building(app);
      return {};
    case 'A':
      ui.mode = MODE_RUN;
      reset_sub_steps(ui);
      return run_key(app, key);
    default:
      break;
  }
  switch (ui.mode) {
    case MODE_POSES:
      return pose_key(app, console, key);
    case MODE_OBSTACLES:
      return obstacle_key(app, key);
    case MODE_TANGENTS: {
      const KeyResult r = handle_path_key(app, key);
      // 'f' at the end of a path has switched to mode 'A'; the key passes its handler as well.
      if (ui.mode == MODE_RUN) return run_key(app, key);
      return r;
    }
    case MODE_RUN:
      return run_key(app, key);
    default:
      return {};
  }
}

// F7: mode 'O' as the key O enters it, but with the obstacles kept (O drops them all).
void enter_obstacles_kept(AppState& app) {
  InteractionState& ui = app.session.ui;
  ui.mode = MODE_OBSTACLES;
  ui.size_entry = SizeEntry{};
  ui.obstacle_step = CHOOSING_SHAPE;
  ui.obstacles_done = OBSTACLES_PLACING;
  app.session.entry.cursor = 0;
}

// Paths and obstacles change only outside mode 'A' (the mode keys included): holding 's' costs no
// clearance checks.
bool run_keys_only(InteractionMode before, InteractionMode after) {
  return before == MODE_RUN && after == MODE_RUN;
}

// Undo, redo and save; true when the scene moved to another level.
bool control_key(AppState& app, Console& console, unsigned char key) {
  StatusLine& status = app.session.ui.status;
  bool moved = false;
  switch (key) {
    case KEY_CTRL_Z:
      moved = undo_scene(app, console);
      set_status(status, moved ? "Undone" : "Nothing to undo");
      break;
    case KEY_CTRL_Y:
      moved = redo_scene(app, console);
      set_status(status, moved ? "Redone" : "Nothing to redo");
      break;
    default:
      break;  // Ctrl+S: the shell writes the scene document (the core writes no files)
  }
  return moved;
}

}  // namespace

void place_edited_obstacle(AppState& app) {
  const InteractionState& ui = app.session.ui;
  const Pose& pose = ui.edit_pose[ui.edited_type];
  place_scene_obstacle(app, ui.edited_slot, ui.edited_type, pose);
}

void zoom_view(ViewTransform& view, bool in) {
  const double zoom = in ? view.zoom / ZOOM_FACTOR : view.zoom * ZOOM_FACTOR;
  if (zoom >= ZOOM_MIN && zoom <= ZOOM_MAX) view.zoom = zoom;
}

KeyResult handle_key(AppState& app, Console& console, unsigned char key) {
  const InteractionMode mode_before = app.session.ui.mode;
  clear_notices(app.session.ui);  // a notice lasts until the next key
  if (app.session.ui.help) {
    app.session.ui.help = false;  // the key only closes the help
    return {};
  }
  if (key == KEY_CTRL_S || key == KEY_CTRL_Y || key == KEY_CTRL_Z) {
    const bool moved = control_key(app, console, key);
    refresh_derived(app, Changes{moved, moved}, HistoryUpdate::Keep);
    KeyResult r;
    r.save = key == KEY_CTRL_S;
    return r;
  }
  const KeyResult r = dispatch_key(app, console, key);
  refresh_derived(app, Changes{!run_keys_only(mode_before, app.session.ui.mode), true},
                  HistoryUpdate::Record);
  note_blocked_poses(app);
  return r;
}

KeyResult handle_special_key(AppState& app, Console&, int key) {
  InteractionState& ui = app.session.ui;
  // F4 only shows or hides a drawing: the notice it would clear (F2's failure) is still the news.
  if (key == SPECIAL_KEY_F4 && !ui.help) {
    ui.show_forward_path = !ui.show_forward_path;
    update_shown_verdicts(app);
    return KeyResult{true, false};
  }
  clear_notices(ui);
  if (key == SPECIAL_KEY_F1) {
    ui.help = !ui.help;
    return {};
  }
  if (ui.help) {
    ui.help = false;  // any key closes the help, and only that
    return {};
  }
  if (key == SPECIAL_KEY_F2 && ui.mode == MODE_TANGENTS) {
    const KeyResult r = route_key(app);
    refresh_derived(app, Changes{}, HistoryUpdate::Record);
    // The stored route's travel time, as the refresh has just measured its path.
    const InteractionState& after = app.session.ui;
    note_route_travel_time(app, after.route_status == RouteStatus::FOUND);
    return r;
  }
  if (key == SPECIAL_KEY_F3 && ui.mode == MODE_RUN) {
    ui.plot_panel = !ui.plot_panel;
    update_run_travel(app);
    update_shown_verdicts(app);
    return KeyResult{true, false};
  }
  if (key == SPECIAL_KEY_F6 && ui.mode == MODE_RUN) {
    ui.show_times = !ui.show_times;
    return KeyResult{true, false};
  }
  if (key == SPECIAL_KEY_F8 && (ui.mode == MODE_RUN || ui.mode == MODE_TANGENTS)) {
    ui.show_verdicts = !ui.show_verdicts;
    update_shown_verdicts(app);
    return KeyResult{true, false};
  }
  if (key == SPECIAL_KEY_F7) {
    const InteractionMode mode_before = ui.mode;
    enter_obstacles_kept(app);
    refresh_derived(app, Changes{!run_keys_only(mode_before, ui.mode), true}, HistoryUpdate::Record);
    note_blocked_poses(app);
    return KeyResult{true, false};
  }
  return KeyResult{false, false};
}

}  // namespace agv
