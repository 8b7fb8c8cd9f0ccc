// The vehicle a scene is planned for: its radii, clearance, body outline and limits. One value, part of
// the scene; the default profile reproduces the stored constants the simulator was built on, to the bit.
#pragma once

#include <array>
#include <cmath>
#include <string_view>

#include "base/constants.h"
#include "base/pose.h"

namespace agv {

// The default vehicle, one name per meaning (the turning radius used to serve as the wheelbase too, and
// the clearance was derived from it).
inline constexpr double DEFAULT_TURNING_RADIUS = TURNING_RADIUS;                // m
inline constexpr double DEFAULT_WHEELBASE = 1.0;                                // m
inline constexpr double LIMIT_MARGIN = 0.2;                                     // m
inline constexpr double DEFAULT_CLEARANCE = TURNING_RADIUS / 2 + LIMIT_MARGIN;  // 0.7 m
// Today's contours round convex corners at the clearance itself.
inline constexpr double DEFAULT_MIN_TURNING_RADIUS = DEFAULT_CLEARANCE;  // m
inline constexpr double DEFAULT_MAX_SPEED = 1.0;                         // m/s
inline constexpr double DEFAULT_MAX_ACCEL = 0.5;                         // m/s^2
inline constexpr double DEFAULT_MAX_DECEL = 0.5;                         // m/s^2
inline constexpr double DEFAULT_MAX_LATERAL_ACCEL = 0.5;                 // m/s^2

// The drawn AGV's pointed body, vehicle frame (x forward, origin the middle of the drive axle).
inline constexpr double AGV_BODY_LENGTH = 1.2;  // rear edge to the front corners
inline constexpr double AGV_BODY_WIDTH = 1.0;
inline constexpr double AGV_REAR_OVERHANG = 0.2;     // behind the reference point
inline constexpr double AGV_NOSE_ANGLE = 0.5235988;  // between a front edge and the cross direction

inline constexpr int MAX_FOOTPRINT_VERTICES = 32;
inline constexpr int MIN_FOOTPRINT_VERTICES = 3;
inline constexpr int MAX_VEHICLE_NAME = 40;  // bytes of UTF-8

// A simple polygon in the vehicle frame, vertices 0..count-1, not repeated at the end.
struct Footprint {
  int count = 0;
  std::array<Vec2, MAX_FOOTPRINT_VERTICES> points{};
  bool operator==(const Footprint& o) const {
    if (count != o.count) return false;
    for (int i = 0; i < count; ++i) {
      const auto j = static_cast<std::size_t>(i);
      if (points[j].x != o.points[j].x || points[j].y != o.points[j].y) return false;
    }
    return true;
  }
};

// The outline of the drawn body (render/primitives.cpp, fill_pointed_body), vertex for vertex.
inline Footprint default_footprint() {
  constexpr double a = AGV_BODY_LENGTH;
  constexpr double W = AGV_BODY_WIDTH;
  constexpr double b = AGV_REAR_OVERHANG;
  Footprint f;
  f.count = 5;
  f.points[0] = {-b, -W / 2};
  f.points[1] = {a - b, -W / 2};
  f.points[2] = {std::tan(AGV_NOSE_ANGLE) * W / 2 + (a - b), 0};
  f.points[3] = {a - b, W / 2};
  f.points[4] = {-b, W / 2};
  return f;
}

// A name of at most MAX_VEHICLE_NAME bytes, kept without allocation.
struct VehicleName {
  int length = 0;
  std::array<char, MAX_VEHICLE_NAME> bytes{};
  static VehicleName of(std::string_view s) {
    VehicleName n;
    n.length = static_cast<int>(s.size() < bytes_capacity() ? s.size() : bytes_capacity());
    for (int i = 0; i < n.length; ++i) n.bytes[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(i)];
    return n;
  }
  std::string_view view() const { return {bytes.data(), static_cast<std::size_t>(length)}; }
  bool operator==(const VehicleName& o) const { return view() == o.view(); }
  static constexpr std::size_t bytes_capacity() { return MAX_VEHICLE_NAME; }
};

struct VehicleProfile {
  VehicleName name = VehicleName::of("default");
  double turning_radius = DEFAULT_TURNING_RADIUS;          // m: turning circles, free-space and forward paths
  double min_turning_radius = DEFAULT_MIN_TURNING_RADIUS;  // m: the tightest turn it can drive
  double clearance = DEFAULT_CLEARANCE;  // m: reference point to any obstacle outline (contour offset)
  Footprint footprint = default_footprint();
  double wheelbase = DEFAULT_WHEELBASE;  // m: the front-steer models
  double max_speed = DEFAULT_MAX_SPEED;
  double max_accel = DEFAULT_MAX_ACCEL;
  double max_decel = DEFAULT_MAX_DECEL;
  double max_lateral_accel = DEFAULT_MAX_LATERAL_ACCEL;
  bool operator==(const VehicleProfile&) const = default;
};

// True when the contours follow the obstacles more widely than at the clearance itself.
inline bool rounds_wider_than_clearance(const VehicleProfile& v) {
  return v.min_turning_radius > v.clearance;
}

}  // namespace agv
