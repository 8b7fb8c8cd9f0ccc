// F1's help over the window: the keys and mouse actions of the current mode, in English.
#pragma once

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

// The help box over the middle of the window while ui.help is set; else nothing.
void draw_help(const AppState& app, Canvas& c);

}  // namespace agv
