// Composition of the whole picture from the state. It only reads.
#pragma once

#include "app/app_state.h"
#include "render/canvas.h"

namespace agv {

// begin_frame (clear), the title, grid, wall frame, the block of the current mode, end_frame (present).
void draw_frame(const AppState& app, Canvas& canvas);

// The pose group of several modes: free-space path, pose markers and heading arrows, turning circles
// with their 'S' and 'F' labels. origin is the view position of the world origin.
void draw_pose_overlay(const AppState& app, Canvas& canvas, Vec2 origin, double zoom, Color colour);

}  // namespace agv
