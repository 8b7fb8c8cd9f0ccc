// Limit contours of any outline for a vehicle: where the reference point may run along an obstacle.
// Built on polygon offsets (Clipper) and Boost.Geometry rather than by hand, for outlines of any shape:
// the library's six, and the rectangles, circles and polygons of a floor plan.
#pragma once

#include <span>

#include "base/refusal.h"
#include "base/vehicle_profile.h"
#include "geometry/tables.h"

namespace agv {

// The margin by which rounded corners are drawn wider than the min turning radius: the contour is the
// resampled boundary of a fine polygon, and the margin keeps the sampled turning within the radius.
inline constexpr double LIMIT_ROUNDING_MARGIN = 1.05;

// The limit contour of a simple outline (vertices in either order, not repeated at the end) for the
// profile, into out in closed form (entry count repeats entry 0), counter-clockwise, starting at its
// lowest point, evenly spaced: trunc((L + COUNT_EPSILON) / SAMPLE_STEP) intervals of L / count.
// Every point keeps at least the clearance from the outline. When min_turning_radius exceeds the
// clearance, convex corners turn on arcs of at least that radius, and concave corners and notches
// narrower than it are bridged, so following the contour never turns tighter than the vehicle can;
// otherwise the contour is the outline grown by the clearance, with sharp concave corners.
// Returns false, out untouched, with the refusal filled (no pointer), when the contour needs more than
// max_count intervals (too_large) or the outline is degenerate; it never truncates.
bool build_limit_contour(std::span<const Vec2> outline, const VehicleProfile& vehicle, int max_count,
                         ContourTable& out, Refusal& refusal);

// The contour of the free space inside the wall frame (width by height, centred at the origin) for the
// profile: its sides at the clearance from the walls, its corners rounded on arcs of the min turning
// radius when that exceeds the clearance. Closed form, counter-clockwise from the bottom side's left end.
bool build_frame_contour(double width, double height, const VehicleProfile& vehicle, int max_count,
                         ContourTable& out, Refusal& refusal);

// True for a simple polygon with an area (vertices in either order, not repeated at the end): no edge
// crosses or touches another but its neighbours at their shared vertex.
bool is_simple_polygon(std::span<const Vec2> vertices);

// The distance of each point from the outline (0 inside it or on it) with which the contours' clearance
// is checked: Boost.Geometry's point-to-polygon distance, to the bit for points farther than a nanometre
// from the outline, but skipping the edges that cannot be nearest. out holds one figure per point.
void outline_distances(std::span<const Vec2> outline, std::span<const Vec2> points, std::span<double> out);

}  // namespace agv
