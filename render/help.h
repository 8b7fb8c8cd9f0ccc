// F1's help over the window: the keys and mouse actions of the current mode, in English.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "app/app_state.h"
#include "render/canvas.h"

namespace agv {

struct HelpLine {
  std::string_view keys;
  std::string_view action;
};

// The lines of a mode, and those of every mode; empty for a value that is no mode.
std::span<const HelpLine> mode_help(InteractionMode mode);
std::span<const HelpLine> common_help();

// The vehicle the scene is planned for, under the keys: its name, turning radii and clearance. The
// texts are built in buffers of the record, so drawing them allocates nothing.
inline constexpr int VEHICLE_HELP_LINES = 3;
inline constexpr std::size_t VEHICLE_HELP_TEXT = 96;
struct VehicleHelp {
  std::array<std::array<char, VEHICLE_HELP_TEXT>, VEHICLE_HELP_LINES> action{};
  std::array<HelpLine, VEHICLE_HELP_LINES> lines{};
};
// "Vehicle": the name; "Turning radius": "1 m, at the tightest 0.7 m"; "Clearance": "0.7 m".
void vehicle_help(const VehicleProfile& v, VehicleHelp& out);

// The help box over the middle of the window while ui.help is set; else nothing.
void draw_help(const AppState& app, Canvas& c);

}  // namespace agv
