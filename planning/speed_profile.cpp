/*
 * Turns path distances and curvatures into speeds and times by successive sweeps over one
 * caller-owned SpeedProfile. Limits come first, then a forward sweep caps the speed by
 * acceleration and a backward one by braking. Times are summed last, because each step needs the
 * final speeds at both its ends.
 */
#include "planning/speed_profile.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace agv {
namespace {

std::size_t at(int j) { return static_cast<std::size_t>(j); }

// Time over ds from speed v0 to v1 at constant acceleration. Two stops in a row (a cusp right after
// another stop) leave no speed at either end: the vehicle then accelerates and brakes within the step.
double step_time(double ds, double v0, double v1, const VehicleProfile& limits) {
  if (ds <= 0.0) return 0.0;
  if (v0 + v1 > 0.0) return 2.0 * ds / (v0 + v1);
  const double a = limits.max_accel;
  const double d = limits.max_decel;
  // The peak speed p solves p^2 / (2a) + p^2 / (2d) = ds: for ds = 1 and a = d = 1 it is 1 m/s,
  // and the step takes 2 s.
  const double peak = std::sqrt(2.0 * ds * a * d / (a + d));
  return peak / a + peak / d;
}

}  // namespace

double lateral_speed_limit(double curvature, const VehicleProfile& limits) {
  const double k = std::fabs(curvature);
  // Keeps zero out of the division below; a NaN curvature also fails the comparison and gets
  // max_speed.
  if (!(k > 0.0)) return limits.max_speed;
  return std::min(limits.max_speed, std::sqrt(limits.max_lateral_accel / k));
}

void speed_profile(std::span<const double> s, std::span<const double> curvature, std::span<const int> stops,
                   const VehicleProfile& limits, SpeedProfile& out) {
  assert(s.size() == curvature.size());
  const int n = static_cast<int>(std::min({s.size(), curvature.size(), out.v.size()}));
  out.last = std::max(n - 1, 0);
  out.travel_time = 0.0;
  // Set before the early return, so an empty or single-sample path still gets a stopped profile.
  out.v[0] = out.t[0] = out.limit[0] = 0.0;
  if (n <= 1) return;
  const int last = n - 1;
  for (int j = 0; j <= last; ++j) out.limit[at(j)] = lateral_speed_limit(curvature[at(j)], limits);
  out.limit[0] = 0.0;
  out.limit[at(last)] = 0.0;
  for (int j : stops) {
    if (j >= 0 && j <= last) out.limit[at(j)] = 0.0;
  }

  const auto gap = [&](int j) { return std::max(s[at(j)] - s[at(j - 1)], 0.0); };
  out.v[0] = 0.0;
  for (int j = 1; j <= last; ++j) {
    const double reach = std::sqrt(out.v[at(j - 1)] * out.v[at(j - 1)] + 2.0 * limits.max_accel * gap(j));
    out.v[at(j)] = std::min(out.limit[at(j)], reach);
  }
  // A sample lowered here stays at least as fast as its successor, so the forward sweep's
  // acceleration bound still holds.
  for (int j = last - 1; j >= 0; --j) {
    const double reach = std::sqrt(out.v[at(j + 1)] * out.v[at(j + 1)] + 2.0 * limits.max_decel * gap(j + 1));
    out.v[at(j)] = std::min(out.v[at(j)], reach);
  }
  out.t[0] = 0.0;
  for (int j = 1; j <= last; ++j)
    out.t[at(j)] = out.t[at(j - 1)] + step_time(gap(j), out.v[at(j - 1)], out.v[at(j)], limits);
  out.travel_time = out.t[at(last)];
}

}  // namespace agv
