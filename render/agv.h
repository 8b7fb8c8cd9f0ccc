// The AGV seen from above at one pose: pointed body, two drive wheels with axle stubs and motor boxes,
// and a steerable front caster in a fork. Dimensions are metres scaled by the zoom.
#pragma once

#include "app/records.h"
#include "base/vehicle_profile.h"
#include "render/canvas.h"

namespace agv {

struct AgvDimensions {
  // The body is the default profile's footprint (base/vehicle_profile.h).
  double body_length = AGV_BODY_LENGTH;  // rear edge to the front corners
  double body_width = AGV_BODY_WIDTH;
  double rear_overhang = AGV_REAR_OVERHANG;  // behind the reference point (the middle of the drive axle)
  double nose_angle = AGV_NOSE_ANGLE;
  double wheel_offset = 0.6;
  double wheel_width = 0.12;
  double wheel_length = 0.24;
  double stub_length = 0.16;
  double stub_line_width = 0.04;  // view units per unit of zoom
  double motor_along = 0.16;
  double motor_across = 0.16;
  double caster_width = 0.08;
  double caster_length = 0.12;
  double pivot_to_crossbar = 0.08;
  double pivot_to_caster = 0.2;
  double fork_width = 0.096;
  double prong_length = 0.16;
  double fork_line_width = 0.008;  // view units, not scaled: 3.2 pixels at every zoom
  double pivot_radius = 0.04;
  double marker_radius = 0.04;
};
inline constexpr AgvDimensions AGV{};

// position in world metres; theta the heading and phi the caster angle relative to it (radians).
// The body and the drive wheels take the colour; everything else is black and white. The body is the
// pointed one for the default footprint, else the footprint's outline (vehicle frame, metres).
void draw_agv(Canvas& c, const ViewTransform& view, Vec2 position, double theta, double phi, Color colour,
              const Footprint& footprint = default_footprint());

}  // namespace agv
