// The six obstacle shapes, the wall frame, and their limit contours, built once at start-up.
#pragma once

#include "base/console.h"
#include "base/vehicle_profile.h"
#include "geometry/tables.h"

namespace agv {

// The default profile's limit-contour offset: the library's contours as stored.
inline constexpr double LIMIT_OFFSET = DEFAULT_CLEARANCE;  // 0.7 m
inline constexpr double FRAME_INNER_SIZE = 16.0;
inline constexpr double FRAME_WALL = 0.5;

// Prints "\n用意した障害物形状6種", fills shapes 1..6 (outlines, fill pieces) and the frame outline of
// slot 8.
void build_shape_library(ShapeLibrary& lib, WorldContours& world, Console& console);

// Fills the limit contours, runs, pinned points and bridges of shapes 1..6, then the frame contour of
// slot 8 (closed form, 2920 points), then prints "\n".
void build_limit_contours(ShapeLibrary& lib, WorldContours& world, Console& console);

}  // namespace agv
