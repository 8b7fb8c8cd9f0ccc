// The six obstacle shapes, the wall frame, and their limit contours, built once at start-up.
#pragma once

#include <string>

#include "base/console.h"
#include "base/refusal.h"
#include "base/vehicle_profile.h"
#include "geometry/tables.h"

namespace agv {

// The default profile's limit-contour offset: the library's contours as stored.
inline constexpr double LIMIT_OFFSET = DEFAULT_CLEARANCE;  // 0.7 m
inline constexpr double FRAME_INNER_SIZE = 16.0;
inline constexpr double FRAME_WALL = 0.5;

// The field inside the walls, m: the design's 16 m square unless a scene says otherwise. Each side within
// MIN_FIELD_SIZE to MAX_FIELD_SIZE; the largest frame contour (60 x 60 m) has 11720 points.
struct FieldSize {
  double width = FRAME_INNER_SIZE;
  double height = FRAME_INNER_SIZE;
  bool operator==(const FieldSize&) const = default;
};
inline constexpr double MIN_FIELD_SIZE = 4.0;
inline constexpr double MAX_FIELD_SIZE = 60.0;

// Prints "\n用意した障害物形状6種", fills shapes 1..6 (outlines, fill pieces) and the frame outline of
// slot 8.
void build_shape_library(ShapeLibrary& lib, WorldContours& world, Console& console);

// The frame of slot 8 for a field: its outline (the walls, FRAME_WALL thick) and its limit contour (closed
// form, four sides at the clearance); for the default field exactly what start-up builds.
void build_frame(WorldContours& world, const FieldSize& field);
// The same for a vehicle: the default's contour as above, another's by build_frame_contour (corners
// rounded at its min turning radius where that exceeds the clearance). False, the slot unchanged, with
// the refusal, when that contour cannot be built.
bool build_frame(WorldContours& world, const FieldSize& field, const VehicleProfile& vehicle,
                 Refusal& refusal);

// Fills the limit contours, runs, pinned points and bridges of shapes 1..6, then the frame contour of
// slot 8 (closed form, 2920 points), then prints "\n".
void build_limit_contours(ShapeLibrary& lib, WorldContours& world, Console& console);

}  // namespace agv
