// Composition of the whole picture from the state. It only reads.
#pragma once

#include "app/app_state.h"
#include "render/canvas.h"

namespace agv {

// Where the status line's text starts: the lower left corner, one line of Helvetica 18 above the edge.
inline constexpr double STATUS_X = -0.98;
inline constexpr double STATUS_Y = -0.97;

// begin_frame (clear), the world (grid, wall frame, the current mode's objects), then the fixed texts
// (title, prompts, length table, pointer position) so the view never covers them, the plot panel, the
// status line, the help, end_frame (present).
void draw_frame(const AppState& app, Canvas& canvas);

// The pose group of several modes: free-space path, pose markers and heading arrows, turning circles
// with their 'S' and 'F' labels. origin is the view position of the world origin.
void draw_pose_overlay(const AppState& app, Canvas& canvas, Vec2 origin, double zoom, Color colour);

}  // namespace agv
