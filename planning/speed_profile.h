// The speed a vehicle can drive along a sampled path under its limits, stop to stop, and the time at
// every sample: the standard forward (accelerating) and backward (braking) passes over the distance.
#pragma once

#include <array>
#include <span>

#include "base/constants.h"
#include "base/vehicle_profile.h"

namespace agv {

struct SpeedProfile {
  int last = 0;  // index of the last sample profiled
  // m/s per sample: the most the limits allow there alone, max_speed or sqrt(max_lateral_accel /
  // |curvature|) whichever is less, 0 at a stop (the ends and every cusp).
  std::array<double, MAX_PATH_SAMPLES> limit{};
  std::array<double, MAX_PATH_SAMPLES> v{};  // m/s, the speed driven (a magnitude: legs after a cusp back up)
  std::array<double, MAX_PATH_SAMPLES> t{};  // s from sample 0
  double travel_time = 0.0;                  // t[last]
};

// max_speed, or less where |curvature| (1/m) would need more than max_lateral_accel.
double lateral_speed_limit(double curvature, const VehicleProfile& limits);

// The limits kept are the vehicle's max_speed, max_accel, max_decel and max_lateral_accel (each > 0).
// Profiles samples 0..s.size() - 1 (at most MAX_PATH_SAMPLES) from their distances s (m, non-decreasing)
// and curvatures (1/m, as many), stopping at 0, at the last sample and at every index in stops (the
// cusps; indices outside the samples are ignored). Between two samples the acceleration is constant, so
// the speed squared is linear in s there: the passes keep |v1^2 - v0^2| / (2 ds) within max_accel and
// max_decel exactly, and the time of the step is 2 ds / (v0 + v1).
void speed_profile(std::span<const double> s, std::span<const double> curvature, std::span<const int> stops,
                   const VehicleProfile& limits, SpeedProfile& out);

}  // namespace agv
