// Placing turning circles and obstacle shapes into world slots.
#pragma once

#include "base/vehicle_profile.h"
#include "geometry/obstacle_kinds.h"
#include "geometry/tables.h"

namespace agv {

// Left circle of the pose into slot k, right circle into k + 1, of the radius, in doubled form (314 points
// each at 1 m, 0.02 m apart: trunc((TWO_PI + COUNT_EPSILON) / (SAMPLE_STEP / radius))).
void place_turning_circles(WorldContours& world, int k, const Pose& pose,
                           double radius = DEFAULT_TURNING_RADIUS);

// Shape t rotated by theta and moved to position into slot k (doubled contour); writes tangent entry (k, k).
void place_obstacle(WorldContours& world, TangentTable& tangents, const ShapeLibrary& lib, int k, int t,
                    Vec2 position, double theta);

// An obstacle of real size rotated by theta and moved to position into slot k, as place_obstacle does
// with a library shape; its label anchor turns with it.
void place_kind_obstacle(WorldContours& world, TangentTable& tangents, const KindShape& shape, int k,
                         Vec2 position, double theta);

// Empties obstacle slot k (outline, contour, pieces, runs, pinned points, self tangents): the slot of a
// removed obstacle, whose number stays vacant.
void clear_obstacle(WorldContours& world, TangentTable& tangents, int k);

}  // namespace agv
