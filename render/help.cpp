/*
 * Holds the help texts as constant tables, one per mode and one shared by the modes, and draws
 * them in a framed box over the picture. draw_help leaves at once while the help is off; otherwise
 * it takes the mode's rows from mode_help, the shared rows from common_help, and the vehicle rows
 * that vehicle_help formats from the scene. The box height is computed from the number of rows, so
 * a table can grow without a change to the drawing code. Nothing is kept from one call to the
 * next.
 */
#include "render/help.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "render/overlays.h"
#include "render/primitives.h"

namespace agv {

namespace {

// The array size has to match the rows written: too large a number leaves empty rows at the end
// that still take up height in the box, too small a one does not compile.
constexpr std::array<HelpLine, 7> POSE_HELP{{
    {"X x  Y y", "move the pose 0.2 m right, left, up, down"},
    {"R r", "turn the pose 9 deg counter-clockwise, clockwise"},
    {"Return", "confirm P0, then Pf (builds the free-space path)"},
    {"Left click", "move the pose being set to the pointer"},
    {"Left drag", "turn the pose to face the pointer"},
    {"F4", "show or hide the shortest forward path"},
    {"F2  F3", "the route: in mode T; the model plots: in mode A"},
}};

// The longest table sets the largest box: 14 + 7 + 3 rows and 3.5 lines of spacing make 27.5 x
// 0.05 = 1.375, so the bottom lies at 0.7 - 1.375 = -0.675. With the picture's edge at -1, up to
// 20 rows would fit here.
constexpr std::array<HelpLine, 14> OBSTACLE_HELP{{
    {"1 - 6", "choose a shape, placed at the origin"},
    {"7", "a rectangle: type length width [m], Return"},
    {"8", "a circle: type its radius [m], Return"},
    {"X x  Y y", "move the obstacle 0.2 m right, left, up, down"},
    {"R r", "turn the obstacle 9 deg counter-clockwise, clockwise"},
    {"Left click", "move the obstacle being placed to the pointer"},
    {"Left drag", "turn the obstacle to face the pointer"},
    {"Return", "fix the obstacle"},
    {"c  n", "then: another obstacle, or done"},
    {"Click obstacle", "when none is moved: select it to move (drag carries it)"},
    {"Delete", "remove the obstacle being moved; the others keep numbers"},
    {"i", "remove the last obstacle"},
    {"F4", "show or hide the shortest forward path"},
    {"F2  F3", "the route: in mode T; the model plots: in mode A"},
}};

constexpr std::array<HelpLine, 11> TANGENT_HELP{{
    {"S 1 Return", "a pair: S start circles, F final circles, 1-7 obstacles, 8 wall"},
    {"Backspace", "correct the pair as typed ('i' after Return)"},
    {"Space", "highlight the next candidate tangent"},
    {"Left click", "highlight the candidate under the pointer"},
    {"y", "accept the highlighted candidate"},
    {"i", "take the last step back"},
    {"c  f", "after a pair ending at F: another path, or run it"},
    {"F2", "find the shortest collision-free route"},
    {"F4", "show or hide the shortest forward path"},
    {"F8", "show or hide the candidates' verdicts (x: would collide)"},
    {"F3", "the model plots: in mode A"},
}};

constexpr std::array<HelpLine, 11> RUN_HELP{{
    {"s", "move the AGV along the run path (hold it)"},
    {"0", "the AGV back to the start"},
    {"h", "run the next path"},
    {"x X  y Y", "pan left, right, down, up"},
    {"w W", "zoom out, in"},
    {"F3", "show or hide the vehicle-model plots"},
    {"F4", "show or hide the shortest forward path"},
    {"F6", "show or hide travel times, the AGV's time and speed"},
    {"F8", "show or hide the verdicts and where the run path fails"},
    {"F2", "the route: in mode T"},
    {"ESC", "quit"},
}};

constexpr std::array<HelpLine, 7> COMMON_HELP{{
    {"P O T A", "modes: poses, obstacles, tangents (paths), AGV run"},
    {"F7", "mode O keeping the obstacles (O drops them)"},
    {"Wheel", "zoom about the pointer"},
    {"Right/middle drag", "pan the view"},
    {"Ctrl+S", "save the scene"},
    {"Ctrl+Z  Ctrl+Y", "undo, redo"},
    {"F1", "show or hide this help (any key or click hides it)"},
}};

constexpr double BOX_LEFT = -0.8;
constexpr double BOX_WIDTH = 1.6;
constexpr double BOX_TOP = 0.7;
// In view units, as are the other box sizes: 0.05 is 20 pixels of an 800 pixel picture, just
// enough for 18 pixel text.
constexpr double LINE_STEP = 0.05;
constexpr double KEYS_X = -0.76;
// The keys have 0.4 view units before the actions start. draw_help neither wraps nor clips, so a
// wider key text would run into its action.
constexpr double ACTION_X = -0.36;
constexpr double FRAME_WIDTH = 0.005;

// Has the same cases as mode_help; a new mode needs an entry in both, or it gets the bare title
// and no rows of its own.
std::string_view mode_title(InteractionMode mode) {
  switch (mode) {
    case MODE_POSES:
      return "Help: mode P, start and final poses";
    case MODE_OBSTACLES:
      return "Help: mode O, obstacles";
    case MODE_TANGENTS:
      return "Help: mode T, paths from common tangents";
    case MODE_RUN:
      return "Help: mode A, AGV run";
    default:
      return "Help";
  }
}

}  // namespace

// The spans refer to constants with static storage, so callers may keep them. With an empty span
// draw_help still shows the shared and the vehicle rows.
std::span<const HelpLine> mode_help(InteractionMode mode) {
  switch (mode) {
    case MODE_POSES:
      return POSE_HELP;
    case MODE_OBSTACLES:
      return OBSTACLE_HELP;
    case MODE_TANGENTS:
      return TANGENT_HELP;
    case MODE_RUN:
      return RUN_HELP;
    default:
      return {};
  }
}

std::span<const HelpLine> common_help() { return COMMON_HELP; }

namespace {

// A length as the notices write it (at most three decimals, no trailing zeros), into buffer.
int metres_text(char* buffer, std::size_t size, double v) {
  // Three decimals are written, then cut back from the end: 0.7 goes from "0.700" to "0.7", and 10
  // from "10.000" over "10." to "10". The point stops the loop, so zeros in front of it stay.
  int n = std::snprintf(buffer, size, "%.3f", v);
  // After a failed or truncated conversion n is no valid index of the last character, so nothing
  // is trimmed.
  if (n <= 0 || static_cast<std::size_t>(n) >= size) return n;
  while (n > 1 && buffer[n - 1] == '0') --n;
  if (buffer[n - 1] == '.') --n;
  buffer[n] = '\0';
  return n;
}

}  // namespace

// The views in out.lines point into out.action, so out must outlive their use, and a copy of the
// record would still refer to the original's buffers.
void vehicle_help(const VehicleProfile& v, VehicleHelp& out) {
  constexpr std::array<std::string_view, VEHICLE_HELP_LINES> KEYS = {"Vehicle", "Turning radius",
                                                                     "Clearance"};
  const std::string_view name = v.name.view();
  std::array<char, 32> radius{};
  std::array<char, 32> tightest{};
  std::array<char, 32> clearance{};
  metres_text(radius.data(), radius.size(), v.turning_radius);
  metres_text(tightest.data(), tightest.size(), v.min_turning_radius);
  metres_text(clearance.data(), clearance.size(), v.clearance);
  std::array<int, VEHICLE_HELP_LINES> length{};
  // The precision bounds the read, since a string_view need not end in a null character.
  length[0] = std::snprintf(out.action[0].data(), VEHICLE_HELP_TEXT, "%.*s", static_cast<int>(name.size()),
                            name.data());
  length[1] = std::snprintf(out.action[1].data(), VEHICLE_HELP_TEXT, "%s m, at the tightest %s m",
                            radius.data(), tightest.data());
  length[2] = std::snprintf(out.action[2].data(), VEHICLE_HELP_TEXT, "%s m", clearance.data());
  for (std::size_t i = 0; i < out.lines.size(); ++i) {
    // snprintf returns the length the full text would have had, or a negative value on failure.
    // Clamping to 0..95 gives what the 96 byte buffer really holds before its terminator.
    const auto n =
        static_cast<std::size_t>(std::clamp(length[i], 0, static_cast<int>(VEHICLE_HELP_TEXT) - 1));
    out.lines[i] = HelpLine{KEYS[i], std::string_view(out.action[i].data(), n)};
  }
}

void draw_help(const AppState& app, Canvas& c) {
  if (!app.session.ui.help) return;
  const std::span<const HelpLine> own = mode_help(app.session.ui.mode);
  const std::span<const HelpLine> common = common_help();
  // Has to live until the last draw_text below, because the rows are views into it.
  VehicleHelp vehicle;
  vehicle_help(app.scene().vehicle, vehicle);
  // Title, the mode's lines, a gap, the common lines, a gap, the vehicle's, and half a line of margin at
  // each end.
  const double height =
      LINE_STEP * (static_cast<double>(own.size() + common.size() + vehicle.lines.size()) + 3.5);
  const Vec2 corner{BOX_LEFT, BOX_TOP - height};
  // The white fill goes first, to hide the picture behind the frame and the texts.
  fill_rectangle(c, corner, BOX_WIDTH, height, 0.0, COLOR_WHITE);
  const std::array<Vec2, 4> frame{{{BOX_LEFT, BOX_TOP},
                                   {BOX_LEFT + BOX_WIDTH, BOX_TOP},
                                   {BOX_LEFT + BOX_WIDTH, BOX_TOP - height},
                                   {BOX_LEFT, BOX_TOP - height}}};
  draw_outline(c, frame, FRAME_WIDTH, COLOR_BLUE);
  double y = BOX_TOP - LINE_STEP;
  draw_text(c, KEYS_X, y, HELVETICA_18, mode_title(app.session.ui.mode));
  for (std::span<const HelpLine> lines : {own, common, std::span<const HelpLine>(vehicle.lines)}) {
    // Half a line before each of the three groups, together with the title's line, leaves the last
    // baseline one LINE_STEP above the bottom of the box.
    y -= LINE_STEP / 2;
    for (const HelpLine& line : lines) {
      y -= LINE_STEP;
      draw_text(c, KEYS_X, y, HELVETICA_18, line.keys);
      draw_text(c, ACTION_X, y, HELVETICA_18, line.action);
    }
  }
}

}  // namespace agv
