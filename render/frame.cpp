#include "render/frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/input/pointer.h"
#include "app/route/route.h"
#include "render/agv.h"
#include "render/help.h"
#include "render/overlays.h"
#include "render/plot_panel.h"
#include "render/primitives.h"
#include "render/text_fit.h"
#include "render/verdict_view.h"

namespace agv {
namespace {

constexpr int GRID_HALF_CELLS = 40;
constexpr double CANDIDATE_WIDTH = 0.004;
constexpr double HIGHLIGHT_WIDTH = 0.007;
constexpr double CANDIDATE_MARKER = 0.04;
constexpr double HIGHLIGHT_MARKER = 0.06;
constexpr double POSE_MARKER = 0.08;
constexpr double PATH_LABEL_DIGIT = 0.025;  // one Helvetica 18 digit, 10 pixels
constexpr double POINT_WIDTH = 0.0125;      // the '.' of Helvetica 18, 5 pixels
constexpr std::string_view NO_ROUTE = "No collision-free route";
// The size labels are drawn at: the one of the start view (zoom 0.1), whatever the zoom. Their disks and
// squares keep their size in view units, so the glyph's offset from the centre keeps it too.
constexpr double LABEL_SIZE = 0.1;
constexpr std::string_view COLLISION_MARK = " x";
constexpr std::string_view CUSP_MARK = " r";
// The shortest forward path (F4), drawn beside the free-space path in a colour no other path has.
constexpr Color FORWARD_PATH_COLOUR{1.0f, 0.5f, 0.0f, 0.0f};
// Mode 'T': a candidate whose acceptance would give the path a cusp (the highlighted one stays red).
constexpr Color REVERSING_CANDIDATE_COLOUR{0.7f, 0.0f, 0.9f, 0.0f};
constexpr int REVERSING_DASHES = 10;    // along the candidate
constexpr double REVERSING_DASH = 0.3;  // of each tenth: the blue line stays visible between them
constexpr std::string_view COLLISION_AND_CUSP_MARK = " x r";
constexpr std::string_view OBSTACLES_SET_PROMPT =
    "Obstacles Set.  Next :  Tangential Set 'T',  Position Set 'P',  AGV Run 'A'";
constexpr double POINTER_TEXT_X = 0.58;  // top right, beside the title's end
constexpr double POINTER_TEXT_Y = 0.95;

using TextBuffer = std::array<char, 128>;
constexpr int TEXT_BUFFER_LAST = static_cast<int>(std::tuple_size_v<TextBuffer>) - 1;

void text(Canvas& c, double x, double y, std::string_view s) { draw_text(c, x, y, HELVETICA_18, s); }

Vec2 map(Vec2 p, Vec2 origin, double zoom) { return {zoom * p.x + origin.x, zoom * p.y + origin.y}; }

void begin_frame(Canvas& c) { c.clear(); }
void end_frame(Canvas& c) { c.present(); }

void draw_obstacle(const AppState& app, Canvas& c, int k, Vec2 origin, double zoom) {
  if (!obstacle_placed(app, k)) return;  // a removed obstacle's vacant number
  const WorldSlot& slot = app.scene().world.slots[k];
  fill_obstacle(c, slot, origin, zoom, COLOR_RED);
  draw_contour(c, slot, origin, zoom, COLOR_BLUE);
  draw_disk_label(c, map(slot.label_anchor, origin, zoom), LABEL_SIZE, k, COLOR_BLACK);
}

int obstacle_count(const AppState& app) { return std::clamp(app.scene().obstacle_count, 0, MAX_OBSTACLES); }
int path_number(const AppState& app) { return std::clamp(app.scene().path_number, 0, PATH_SLOTS - 1); }

void draw_obstacle_group(const AppState& app, Canvas& c, Vec2 origin, double zoom) {
  for (int k = 1; k <= obstacle_count(app); ++k) draw_obstacle(app, c, k, origin, zoom);
}

void draw_pose_agv(const AppState& app, Canvas& c, const Pose& p) {
  draw_agv(c, app.session.view, {p.x, p.y}, p.theta, 0.0, COLOR_RED, app.scene().vehicle.footprint);
}

void draw_mode_p(const AppState& app, Canvas& c, Vec2 origin, double zoom) {
  draw_obstacle_group(app, c, origin, zoom);
  switch (app.session.ui.pose_step) {
    case EDITING_P0:
      draw_pose_agv(app, c, app.scene().P0);
      break;
    case EDITING_PF:
      draw_pose_agv(app, c, app.scene().P0);
      draw_contour(c, app.scene().world.slots[START_LEFT_SLOT], origin, zoom, COLOR_BLUE);
      draw_contour(c, app.scene().world.slots[START_RIGHT_SLOT], origin, zoom, COLOR_BLUE);
      draw_pose_agv(app, c, app.scene().Pf);
      break;
    case POSES_CONFIRMED:
      draw_pose_overlay(app, c, origin, zoom, COLOR_RED);
      break;
    default:
      break;
  }
}

// The prompt's empty brackets filled with the pose: "P0[-6.00 m, -6.00 m, 90.0 deg]".
std::string_view pose_prompt(TextBuffer& buffer, std::string_view head, const Pose& p) {
  const int n = std::snprintf(buffer.data(), buffer.size(), "%.*s[%.2f m, %.2f m, %.1f deg]",
                              static_cast<int>(head.size()), head.data(), p.x, p.y, p.theta / RAD_PER_DEG);
  return std::string_view(buffer.data(), static_cast<std::size_t>(std::clamp(n, 0, TEXT_BUFFER_LAST)));
}

void draw_mode_p_texts(const AppState& app, Canvas& c) {
  const PoseStep step = app.session.ui.pose_step;
  if (step == POSES_CONFIRMED) {
    text(c, -0.9, 0.9, "Obstacle Set :'O', Tangential Set : 'T'");
    return;
  }
  if (step != EDITING_P0 && step != EDITING_PF) return;
  const bool start = step == EDITING_P0;
  TextBuffer buffer{};
  text(c, -0.9, 0.9,
       start ? pose_prompt(buffer, "(1-1) Set AGV Start Positon/Direction P0", app.scene().P0)
             : pose_prompt(buffer, "(1-2) Set AGV Final Positon/Direction Pf", app.scene().Pf));
  text(c, -0.9, 0.85, "      Move AGV   up/down by 'Y','y',    and rigtht/left by 'X','x'");
  text(c, -0.9, 0.8, "      Rotate AGV CCW/CW  by 'R','r'");
  if (start) {
    text(c, -0.9, 0.7, "      If AGV Start Position OK,  Hit  Return key");
  } else {
    text(c, -0.9, 0.75, "      If AGV Final Position OK,  put  Return key");
  }
}

void draw_mode_o(const AppState& app, Canvas& c, Vec2 origin, double zoom) {
  if (app.scene().poses_fixed == POSES_FIXED) draw_pose_overlay(app, c, origin, zoom, COLOR_RED);
  if (app.session.ui.obstacles_done != OBSTACLES_DONE)
    draw_shape_palette(c, app.assets.shapes, {0.0, 0.0}, 0.1, LABEL_SIZE, COLOR_RED);
  for (int k = 1; k <= obstacle_count(app); ++k) draw_obstacle(app, c, k, origin, zoom);
}

void draw_mode_o_texts(const AppState& app, Canvas& c) {
  const InteractionState& ui = app.session.ui;
  if (ui.obstacles_done != OBSTACLES_DONE) {
    switch (ui.obstacle_step) {
      case CHOOSING_SHAPE: {
        const SizeEntry& e = ui.size_entry;
        if (e.kind == 0) {
          text(c, -0.9, 0.9, "(2-1) Choose Obstacle Number I");
          break;
        }
        // Keys 7 and 8: the size typed so far, on the line of the prompt.
        TextBuffer buffer{};
        const int n = std::snprintf(buffer.data(), buffer.size(), "(2-1) %s [m], Return (ESC: none): %.*s",
                                    e.kind == 1 ? "Rectangle length width" : "Circle radius",
                                    std::clamp(e.length, 0, SIZE_ENTRY_CAPACITY), e.text.data());
        text(c, -0.9, 0.9,
             std::string_view(buffer.data(), static_cast<std::size_t>(std::clamp(n, 0, TEXT_BUFFER_LAST))));
        break;
      }
      case MOVING_OBSTACLE: {
        text(c, -0.6, 0.9, "(2-2) Move  Chosen Obstacle   up/down by 'Y','y',    and rigtht/left by 'X','x'");
        text(c, -0.6, 0.85, "(2-3) Rotate Chosen Obstacle   CCW/CW  by 'R','r'");
        text(c, -0.6, 0.8, "(2-4) If Obstacle Arrangement OK,  Hit  Return key");
        // 'i' takes back the last obstacle; one selected among the others is removed with Delete.
        text(c, -0.6, 0.75,
             ui.edited_slot == app.scene().obstacle_count ? "(2-5) If Chosen Obstacle Inadequate,  Hit  'i'"
                                                          : "(2-5) To Remove Chosen Obstacle,  Hit  Delete");
        if (ui.edited_type >= 1 && ui.edited_type < static_cast<int>(ui.edit_pose.size())) {
          TextBuffer buffer{};
          const Pose& p = ui.edit_pose[ui.edited_type];
          const int n =
              std::snprintf(buffer.data(), buffer.size(), "      Obstacle %d[%.2f m, %.2f m, %.1f deg]",
                            ui.edited_slot, p.x, p.y, p.theta / RAD_PER_DEG);
          text(c, -0.6, 0.7,
               std::string_view(buffer.data(), static_cast<std::size_t>(std::clamp(n, 0, TEXT_BUFFER_LAST))));
        }
        break;
      }
      case OBSTACLE_PLACED:
        text(c, -0.5, 0.9, "Choose Another Obstacle?  yes : 'c' ");
        text(c, -0.5, 0.85, "Obstacle Set Finish and Position Set :'P', Tangential Set : 'T'");
        break;
      default:
        break;
    }
  } else {
    text(c, -0.5, 0.9, OBSTACLES_SET_PROMPT);
  }
  std::array<char, 5> list_label{' ', ' ', ':', ' ', '\0'};
  for (int k = 1; k <= obstacle_count(app); ++k) {
    if (!obstacle_placed(app, k)) continue;
    list_label[0] = glyph_for(k);
    text(c, -0.85, 0.9 - 0.05 * k, std::string_view(list_label.data(), list_label.size()));
  }
}

bool valid_slot(int k) { return k >= 0 && k < WORLD_SLOTS; }
bool valid_point(int i) { return i >= 0 && i < MAX_CONTOUR_POINTS; }

void draw_candidate(const AppState& app, Canvas& c, int I1, int I2, const TangentCandidate& t, Vec2 origin,
                    double zoom, double width, double marker, Color colour) {
  if (!valid_point(t.first_index) || !valid_point(t.second_index)) return;
  const Vec2 A = app.scene().world.slots[I1].contour.points[t.first_index];
  const Vec2 B = app.scene().world.slots[I2].contour.points[t.second_index];
  draw_segment(c, map(A, origin, zoom), map(B, origin, zoom), width, colour);
  fill_marker(c, app.session.view, A, marker, colour);
  fill_marker(c, app.session.view, B, marker, colour);
}

// A candidate whose acceptance would make the path reverse: purple dashes over its blue line and purple
// end marks. It can still be accepted.
void mark_reversing_candidate(const AppState& app, Canvas& c, int I1, int I2, const TangentCandidate& t,
                              Vec2 origin, double zoom) {
  if (!valid_point(t.first_index) || !valid_point(t.second_index)) return;
  const Vec2 A = map(app.scene().world.slots[I1].contour.points[t.first_index], origin, zoom);
  const Vec2 B = map(app.scene().world.slots[I2].contour.points[t.second_index], origin, zoom);
  const auto at = [&](double f) { return Vec2{A.x + f * (B.x - A.x), A.y + f * (B.y - A.y)}; };
  for (int k = 0; k < REVERSING_DASHES; ++k) {
    const double from = (k + 0.5 - REVERSING_DASH / 2) / REVERSING_DASHES;
    draw_segment(c, at(from), at(from + REVERSING_DASH / REVERSING_DASHES), CANDIDATE_WIDTH,
                 REVERSING_CANDIDATE_COLOUR);
  }
  fill_marker(c, app.session.view, app.scene().world.slots[I1].contour.points[t.first_index],
              CANDIDATE_MARKER, REVERSING_CANDIDATE_COLOUR);
  fill_marker(c, app.session.view, app.scene().world.slots[I2].contour.points[t.second_index],
              CANDIDATE_MARKER, REVERSING_CANDIDATE_COLOUR);
}

// The entry line as a terminated string within its capacity.
std::string_view entry_text(const EntryLine& line) {
  const auto* end = std::find(line.text.begin(), line.text.end(), '\0');
  return std::string_view(line.text.data(), static_cast<std::size_t>(end - line.text.begin()));
}

void draw_mode_t(const AppState& app, Canvas& c, Vec2 origin, double zoom) {
  const int p = path_number(app);
  const PathSlot& path = app.scene().paths[p];
  const ChainStep& step = path.steps[std::clamp(path.chain_length, 0, MAX_CHAIN_STEPS - 1)];
  const int I1 = step.first_slot;
  const int I2 = step.second_slot;

  if (app.scene().poses_fixed == POSES_FIXED) draw_pose_overlay(app, c, origin, zoom, COLOR_RED);
  draw_obstacle_group(app, c, origin, zoom);
  for (int k = 1; k <= p - 1; ++k)
    draw_path_samples(c, app.scene().paths[k], origin, zoom, 0.006, COLOR_GREEN);
  draw_path_samples(c, path, origin, zoom, 0.008, COLOR_RED);
  if (app.session.ui.tangent_state != CHOOSING_CANDIDATE || !valid_slot(I1) || !valid_slot(I2)) return;
  const TangentPair& pair = app.scene().tangents.at(I1, I2);
  const int count = std::clamp(pair.count, 0, MAX_PAIR_TANGENTS);
  for (int j = 0; j < count; ++j) {
    draw_candidate(app, c, I1, I2, pair.candidates[j], origin, zoom, CANDIDATE_WIDTH, CANDIDATE_MARKER,
                   COLOR_BLUE);
    if (app.session.candidate_reverses[j])
      mark_reversing_candidate(app, c, I1, I2, pair.candidates[j], origin, zoom);
  }
  const int h = app.session.ui.candidate_index;
  if (h >= 0 && h < count) {
    draw_candidate(app, c, I1, I2, pair.candidates[h], origin, zoom, HIGHLIGHT_WIDTH, HIGHLIGHT_MARKER,
                   COLOR_RED);
    // With the verdicts shown its cusp dashes stay visible over the highlight.
    if (app.session.ui.show_verdicts && app.session.candidate_reverses[h])
      mark_reversing_candidate(app, c, I1, I2, pair.candidates[h], origin, zoom);
  }
  draw_candidate_verdicts(app, c, origin, zoom);
}

void draw_mode_t_texts(const AppState& app, Canvas& c) {
  const int p = path_number(app);
  const PathSlot& path = app.scene().paths[p];
  const ChainStep& step = path.steps[std::clamp(path.chain_length, 0, MAX_CHAIN_STEPS - 1)];
  const int I2 = step.second_slot;
  text(c, -0.9, 0.9, "(3)Choose 2 Obstacles I1 I2 and Choose Best Tangential.   Input I1 I2 RT");
  // Below every prompt of the mode.
  if (app.session.ui.route_status == RouteStatus::NO_ROUTE) text(c, -0.85, 0.7, NO_ROUTE);
  if (app.session.ui.route_status == RouteStatus::ONLY_REVERSING_ROUTES)
    text(c, -0.85, 0.7, ONLY_REVERSING_ROUTES);
  draw_candidate_verdict_text(app, c);

  switch (app.session.ui.tangent_state) {
    case ENTERING_PAIR:
      text(c, -0.85, 0.85, "I1 I2=");
      if (app.session.entry.text[0] != 'X') text(c, -0.73, 0.85, entry_text(app.session.entry));
      break;
    case CHOOSING_CANDIDATE:
      text(c, -0.85, 0.85, "I1 I2=");
      text(c, -0.74, 0.85, entry_text(app.session.entry));
      text(c, -0.1, 0.85, "If Chosen Line Inadequate, Hit 'i'");
      text(c, -0.1, 0.8, "Hit SP Key to Change Red Line Successively");
      text(c, -0.1, 0.75, "If Chosen Line OK, Hit 'y'");
      break;
    case STEP_CONFIRMED:
      if (I2 != FINAL_CIRCLES_SLOT) {
        text(c, -0.85, 0.85, "I1 I2=");
        text(c, 0.0, 0.85, "If Chosen Line Inadequate, Hit 'i' ");
      } else {
        text(c, -0.4, 0.85, "If Chosen Line Inadequate, Hit  'i' ");
        text(c, -0.4, 0.8, "Another Path Generation?  yes : 'c'   Finish : 'f'   ");
        text(c, -0.4, 0.75, "If Finish,  goto AGV Run Animation Mode.   ");
      }
      break;
    default:
      break;
  }
}

// "L1="; from path 10 on the number is written out in full, "L12=", one digit further left.
void draw_path_label(Canvas& c, int k, double x, double y) {
  std::array<char, 6> label{'L', '1', '=', '\0', '\0', '\0'};
  if (k < 10) {
    label[1] = glyph_for(k);
    text(c, x, y, std::string_view(label.data(), label.size()));
  } else {
    label[1] = static_cast<char>('0' + k / 10);
    label[2] = static_cast<char>('0' + k % 10);
    label[3] = '=';
    text(c, x - PATH_LABEL_DIGIT, y, std::string_view(label.data(), label.size()));
  }
}

// Width of a length text in Helvetica 18: digits 10 pixels, the point 5.
double length_width(const LengthText& length) {
  double w = 0.0;
  for (char ch : length) {
    if (ch == '\0' || ch == '\n') break;
    w += ch == '.' ? POINT_WIDTH : PATH_LABEL_DIGIT;
  }
  return w;
}

void draw_mode_a(const AppState& app, Canvas& c, Vec2 origin, double zoom) {
  const int p = path_number(app);
  const int r = std::clamp(app.session.ui.run_path, 0, PATH_SLOTS - 1);

  draw_pose_overlay(app, c, origin, zoom, COLOR_RED);
  draw_obstacle_group(app, c, origin, zoom);
  for (int k = 1; k <= p; ++k) {
    if (k != r) draw_path_samples(c, app.scene().paths[k], origin, zoom, 0.005, COLOR_GREEN);
  }
  const PathSlot& run = app.scene().paths[r];
  draw_path_samples(c, run, origin, zoom, 0.007, COLOR_RED);
  // The run sample can lie past the end of a path rebuilt since it was run (the key A keeps it): the
  // AGV then stands at the path's last sample rather than on samples that are not part of it.
  const int last = std::clamp(run.sample_count, 0, MAX_PATH_SAMPLES - 1);
  const PathSample& s = run.samples[std::clamp(app.session.ui.run_sample, 0, last)];
  draw_agv(c, app.session.view, {s.x, s.y}, s.heading, 0.0, COLOR_RED, app.scene().vehicle.footprint);
  draw_run_path_failure(app, c, origin, zoom);
}

// F6: the time beside a length in the table, e.g. "20.6 s".
constexpr double TIME_COLUMN = -0.61;
constexpr double TIMED_LABEL_COLUMN = -0.45;  // the labels after the lengths move aside for it

void draw_time(Canvas& c, double y, double seconds) {
  std::array<char, 24> line{};
  const int n = std::isfinite(seconds) && seconds >= 0.0 && seconds < 1e7
                    ? std::snprintf(line.data(), line.size(), "%.1f s", seconds)
                    : std::snprintf(line.data(), line.size(), "--.- s");
  text(c, TIME_COLUMN, y, std::string_view(line.data(), static_cast<std::size_t>(std::max(n, 0))));
}

// F6: the AGV's time and speed at its sample under the run path's speed profile.
void draw_agv_time(const AppState& app, Canvas& c) {
  const SpeedProfile& v = app.session.travel.run_speed;
  const int j = app.session.ui.run_sample;
  if (j < 0 || j > v.last) return;
  std::array<char, 48> line{};
  const int n = std::snprintf(line.data(), line.size(), "AGV t= %.1f s  v= %.2f m/s",
                              v.t[static_cast<std::size_t>(j)], v.v[static_cast<std::size_t>(j)]);
  text(c, 0.0, 0.75, std::string_view(line.data(), static_cast<std::size_t>(std::max(n, 0))));
}

void draw_mode_a_texts(const AppState& app, Canvas& c) {
  const int p = path_number(app);
  const int r = std::clamp(app.session.ui.run_path, 0, PATH_SLOTS - 1);
  const bool times = app.session.ui.show_times;
  const double label_x = times ? TIMED_LABEL_COLUMN : -0.65;
  text(c, -0.9, 0.9, "Path Length[m]");
  LengthText length = LENGTH_TEXT_START;
  for (int k = 0; k <= p; ++k) {
    const double y = 0.85 - 0.05 * k;
    draw_path_label(c, k, -0.9, y);
    format_length(app.scene().paths[k].length, length);
    text(c, -0.8, y, std::string_view(length.data(), length.size()));
    const bool collides = app.scene().collides[k];
    const bool reverses = app.scene().reverses[k];
    const std::string_view mark =
        collides ? (reverses ? COLLISION_AND_CUSP_MARK : COLLISION_MARK) : (reverses ? CUSP_MARK : "");
    if (!mark.empty()) text(c, -0.8 + length_width(length), y, mark);
    if (times) draw_time(c, y, app.session.travel.travel_time[static_cast<std::size_t>(k)]);
  }
  text(c, label_x, 0.85, ": Free Space Path");
  if (app.session.ui.show_forward_path && app.scene().forward_path.word >= 0) {
    // Its own line under the table: length and word.
    const double y = 0.85 - 0.05 * (p + 1);
    text(c, -0.9, y, "SF=");
    format_length(app.scene().forward_path.total_length, length);
    text(c, -0.8, y, std::string_view(length.data(), length.size()));
    if (times) draw_time(c, y, app.session.travel.forward_travel_time);
    const std::string_view word = FORWARD_WORD_NAMES[static_cast<std::size_t>(app.scene().forward_path.word)];
    // With the time column the full label would run into the right-hand column: "SF" already says shortest.
    std::array<char, 40> line{};
    const int n = times ? std::snprintf(line.data(), line.size(), ": Forward Path %.*s",
                                        static_cast<int>(word.size()), word.data())
                        : std::snprintf(line.data(), line.size(), ": Shortest Forward Path %.*s",
                                        static_cast<int>(word.size()), word.data());
    text(c, label_x, y, std::string_view(line.data(), static_cast<std::size_t>(std::max(n, 0))));
  }
  text(c, -0.95, 0.85 - 0.05 * r, "#");
  text(c, 0.0, 0.9, "(4) AGV Running Animation. ");
  text(c, 0.0, 0.85, "(4-1)Running  's',  (4-2)Initial Position  '0' ");
  text(c, 0.0, 0.8, "(4-3)If Other Path Running, Hit  'h' ");
  if (times) draw_agv_time(app, c);
  draw_verdict_lines(app, c);
}

// The world position of the pointer in the top right corner, once the pointer has been seen.
void draw_pointer_position(const AppState& app, Canvas& c) {
  if (!app.session.pointer.seen) return;
  const Vec2 w = pixel_to_world(app, app.session.pointer.x, app.session.pointer.y);
  TextBuffer buffer{};
  const int n = std::snprintf(buffer.data(), buffer.size(), "%.2f, %.2f m", w.x, w.y);
  text(c, POINTER_TEXT_X, POINTER_TEXT_Y,
       std::string_view(buffer.data(), static_cast<std::size_t>(std::clamp(n, 0, TEXT_BUFFER_LAST))));
}

// The fixed texts: drawn after the world so that nothing the view moves can cover them.
void draw_fixed_texts(const AppState& app, Canvas& c) {
  // Over the world, as the obstacle it crosses would cover it.
  draw_forward_path_crossing(app, c, {app.session.view.pan_x, app.session.view.pan_y}, app.session.view.zoom);
  draw_title(c);
  switch (app.session.ui.mode) {
    case MODE_POSES:
      draw_mode_p_texts(app, c);
      break;
    case MODE_OBSTACLES:
      draw_mode_o_texts(app, c);
      break;
    case MODE_TANGENTS:
      draw_mode_t_texts(app, c);
      break;
    case MODE_RUN:
      draw_mode_a_texts(app, c);
      break;
    default:
      break;
  }
  draw_pointer_position(app, c);
}

}  // namespace

void draw_pose_overlay(const AppState& app, Canvas& c, Vec2 origin, double zoom, Color colour) {
  draw_path_samples(c, app.scene().paths[FREE_SPACE_PATH], origin, zoom, 0.006, colour);
  if (app.session.ui.show_forward_path && app.scene().forward_path.word >= 0) {
    // Narrower and on top, so that where it coincides with the free-space path both stay visible.
    draw_path_samples(c, app.scene().forward_samples, origin, zoom, 0.004, FORWARD_PATH_COLOUR);
  }
  fill_marker(c, app.session.view, {app.scene().P0.x, app.scene().P0.y}, POSE_MARKER, COLOR_RED);
  fill_marker(c, app.session.view, {app.scene().Pf.x, app.scene().Pf.y}, POSE_MARKER, colour);
  for (const Pose* p : {&app.scene().P0, &app.scene().Pf}) {
    const Vec2 tip = map({p->x + std::cos(p->theta), p->y + std::sin(p->theta)}, origin, zoom);
    fill_arrow(c, 4 * zoom, tip, zoom, p->theta, colour);
  }
  draw_turning_circles(c, START_LEFT_SLOT, app.scene().P0, app.scene().Pf, origin, zoom,
                       app.scene().vehicle.turning_radius);
  draw_turning_circles(c, FINAL_LEFT_SLOT, app.scene().P0, app.scene().Pf, origin, zoom,
                       app.scene().vehicle.turning_radius);
  draw_disk_label(c, map(app.scene().world.slots[START_LEFT_SLOT].circle_centre, origin, zoom), LABEL_SIZE,
                  START_LEFT_SLOT, COLOR_BLACK);
  draw_disk_label(c, map(app.scene().world.slots[FINAL_LEFT_SLOT].circle_centre, origin, zoom), LABEL_SIZE,
                  FINAL_LEFT_SLOT, COLOR_BLACK);
}

void draw_frame(const AppState& app, Canvas& canvas) {
  begin_frame(canvas);
  // Text takes the lit near-black only while lighting is on; turning it on here gives the title of
  // the very first frame the same colour as every later text (it would be white on white otherwise).
  canvas.set_lighting(true);
  const double zoom = app.session.view.zoom;
  const Vec2 origin{app.session.view.pan_x, app.session.view.pan_y};
  draw_grid(canvas, origin, 0.0, GRID_HALF_CELLS, zoom, zoom);
  text(canvas, origin.x + 0.01, origin.y - 0.05, "O");
  fill_obstacle(canvas, app.scene().world.slots[FRAME_SLOT], origin, zoom, COLOR_RED);
  draw_contour(canvas, app.scene().world.slots[FRAME_SLOT], origin, zoom, COLOR_BLUE);
  switch (app.session.ui.mode) {
    case MODE_POSES:
      draw_mode_p(app, canvas, origin, zoom);
      break;
    case MODE_OBSTACLES:
      draw_mode_o(app, canvas, origin, zoom);
      break;
    case MODE_TANGENTS:
      draw_mode_t(app, canvas, origin, zoom);
      break;
    case MODE_RUN:
      draw_mode_a(app, canvas, origin, zoom);
      break;
    default:
      break;
  }
  draw_fixed_texts(app, canvas);
  draw_plot_panel(app, canvas);  // over the lower window in mode 'A' when asked for; else nothing
  // After the panel, so that neither the world nor the panel covers it; only the help lies over it.
  // Cut to the window's width (the JSON and stderr carry the whole notice).
  const std::string_view status = status_text(app.session.ui.status);
  if (!status.empty()) {
    const double room = (1.0 - STATUS_X) / 2.0 * app.session.pointer.window_width;
    const std::size_t n = fitting_bytes(status, room);
    std::array<char, STATUS_CAPACITY + TEXT_ELLIPSIS.size()> line{};
    std::copy_n(status.begin(), n, line.begin());
    std::size_t length = n;
    if (n < status.size())
      length = std::copy(TEXT_ELLIPSIS.begin(), TEXT_ELLIPSIS.end(), line.begin() + n) - line.begin();
    text(canvas, STATUS_X, STATUS_Y, std::string_view(line.data(), length));
  }
  draw_help(app, canvas);
  end_frame(canvas);
}

}  // namespace agv
