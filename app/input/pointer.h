// The pointer: clicks, drags and the wheel of the window, display-free like the keys.
#pragma once

#include <array>
#include <string_view>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "base/console.h"

namespace agv {

// A left click picks the tangent candidate nearest the pointer when its line passes within this many
// pixels; a left drag turns the pose only once the pointer is this far from the press.
inline constexpr double PICK_PIXELS = 5.0;
inline constexpr double TURN_DEAD_PIXELS = 3.0;

// The window's size as the reshape callback reports it; kept for turning pixels into view units.
void set_window_size(AppState& app, int width, int height);

// View units (-1..+1, y up) at the centre of a window pixel, and back (fractional pixels).
Vec2 pixel_to_view(const PointerState& p, double px, double py);
Vec2 view_to_pixel(const PointerState& p, Vec2 view);
// World metres at the centre of a window pixel, through the view transform.
Vec2 pixel_to_world(const AppState& app, double px, double py);

// Modes 'P' and 'O': a left press moves the edited pose or obstacle to the pointer and a left drag
// turns it to face the pointer. Mode 'T' while choosing: a left press highlights the nearest candidate.
// Every mode: the wheel zooms about the pointer, a right or middle drag pans.
KeyResult handle_pointer(AppState& app, Console& console, PointerEvent event);

// The event in the runner's key syntax, e.g. "\<Press L 400 300>"; written into out, terminated.
using PointerText = std::array<char, 48>;
std::string_view pointer_event_text(const PointerEvent& event, PointerText& out);

}  // namespace agv
