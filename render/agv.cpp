/*
 * Draws the vehicle at one pose by building points in view units and passing them to the primitive
 * calls. The world position becomes a view point through zoom and pan. Each part is then placed
 * from there by metre offsets times the zoom, along unit vectors for the heading and for the
 * caster's direction. Parts are painted back to front, so later calls cover earlier ones.
 */
#include "render/agv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "render/overlays.h"
#include "render/primitives.h"

namespace agv {
namespace {

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(double k, Vec2 v) { return {k * v.x, k * v.y}; }

}  // namespace

void draw_agv(Canvas& c, const ViewTransform& view, Vec2 position, double theta, double phi, Color colour,
              const Footprint& footprint) {
  const double z = view.zoom;
  const Vec2 f{std::cos(theta), std::sin(theta)};
  // f turned 90 degrees counter-clockwise, so +n is the vehicle's left; g and m are the same pair
  // turned further by phi.
  const Vec2 n{-std::sin(theta), std::cos(theta)};
  const Vec2 g{std::cos(theta + phi), std::sin(theta + phi)};
  const Vec2 m{-std::sin(theta + phi), std::cos(theta + phi)};

  const Vec2 R{position.x * z + view.pan_x, position.y * z + view.pan_y};
  const Vec2 A = R + ((AGV.body_length - AGV.rear_overhang) * z) * f;  // caster pivot, 1 m ahead
  const Vec2 L = R + (AGV.wheel_offset * z) * n;
  const Vec2 Q = R - (AGV.wheel_offset * z) * n;

  if (footprint == default_footprint()) {
    fill_pointed_body(c, R, AGV.body_length * z, AGV.body_width * z, AGV.rear_overhang * z, AGV.nose_angle,
                      theta, colour);
  } else {
    // An outline, not a fill: a footprint need not be convex, and a polygon is filled as a convex one.
    std::array<Vec2, MAX_FOOTPRINT_VERTICES> body{};
    // Keeps the loop inside the fixed array; a count of zero or less gives an empty span.
    const int count = std::clamp(footprint.count, 0, MAX_FOOTPRINT_VERTICES);
    for (int i = 0; i < count; ++i) {
      const Vec2 p = footprint.points[static_cast<std::size_t>(i)];
      body[static_cast<std::size_t>(i)] = R + (p.x * z) * f + (p.y * z) * n;
    }
    draw_outline(c, std::span<const Vec2>(body.data(), static_cast<std::size_t>(count)), CONTOUR_LINE_WIDTH,
                 colour);
  }
  fill_capsule(c, L, AGV.wheel_length * z, AGV.wheel_width * z, theta, colour);
  fill_capsule(c, Q, AGV.wheel_length * z, AGV.wheel_width * z, theta, colour);

  const double half_wheel = AGV.wheel_width / 2;
  const double half_motor = AGV.motor_along / 2;
  {
    const Vec2 s1 = L - (half_wheel * z) * n;  // inner edge of the left wheel
    const Vec2 s2 = s1 - (AGV.stub_length * z) * n;
    draw_segment(c, s1, s2, AGV.stub_line_width * z, COLOR_BLACK);
    // k is the box's rear right corner. Inward is -n on this side, so the box's width is
    // subtracted: 0.6 - 0.06 - 0.16 - 0.16 = 0.22 m left of the centre line. On the other side
    // inward is +n and s2 already lies on that edge.
    const Vec2 k = s2 - (AGV.motor_across * z) * n - (half_motor * z) * f;
    fill_rectangle(c, k, AGV.motor_along * z, AGV.motor_across * z, theta, COLOR_WHITE);
    draw_rectangle(c, k, AGV.motor_along * z, AGV.motor_across * z, theta, COLOR_BLACK);
  }
  {
    const Vec2 s1 = Q + (half_wheel * z) * n;
    const Vec2 s2 = s1 + (AGV.stub_length * z) * n;
    draw_segment(c, s1, s2, AGV.stub_line_width * z, COLOR_BLACK);
    const Vec2 k = s2 - (half_motor * z) * f;
    fill_rectangle(c, k, AGV.motor_along * z, AGV.motor_across * z, theta, COLOR_WHITE);
    draw_rectangle(c, k, AGV.motor_along * z, AGV.motor_across * z, theta, COLOR_BLACK);
  }

  // The wheel trails the pivot along -g, so changing phi swings it around A while A stays put.
  const Vec2 T = A - (AGV.pivot_to_caster * z) * g;
  fill_capsule(c, T, AGV.caster_length * z, AGV.caster_width * z, theta + phi, COLOR_WHITE);
  draw_capsule(c, T, AGV.caster_length * z, AGV.caster_width * z, theta + phi, COLOR_BLACK);

  const Vec2 F1 = A - (AGV.pivot_to_crossbar * z) * g;
  draw_segment(c, A, F1, AGV.stub_line_width * z, COLOR_BLACK);
  const Vec2 F2 = F1 + (AGV.fork_width / 2 * z) * m;
  // The prongs end 0.08 + 0.16 = 0.24 m behind the pivot, just past the wheel's centre at 0.2 m.
  const Vec2 F3 = F2 - (AGV.prong_length * z) * g;
  draw_segment(c, F2, F3, AGV.fork_line_width, COLOR_BLACK);
  const Vec2 F4 = F2 - (AGV.fork_width * z) * m;
  draw_segment(c, F2, F4, AGV.fork_line_width, COLOR_BLACK);
  const Vec2 F5 = F4 - (AGV.prong_length * z) * g;
  draw_segment(c, F5, F4, AGV.fork_line_width, COLOR_BLACK);

  // Drawn after the fork so that the disk covers the stem's end at A.
  fill_disk(c, A, AGV.pivot_radius * z, COLOR_WHITE);
  draw_circle(c, A, AGV.pivot_radius * z, COLOR_BLACK);
  // Takes the world position and an unscaled radius, as the view is passed along; R here would
  // apply zoom and pan twice.
  fill_marker(c, view, position, AGV.marker_radius, COLOR_WHITE);
}

}  // namespace agv
