#include "planning/speed_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace agv {
namespace {

// The plain reference: each stop-to-stop leg on its own, limits per sample, one pass forward from the
// leg's first stop and one backward from its last, then the time of each step at constant acceleration.
struct Reference {
  std::vector<double> v, t;
};

Reference reference_profile(const std::vector<double>& s, const std::vector<double>& k,
                            const std::vector<int>& cusps, const VehicleProfile& lim) {
  const std::size_t n = s.size();
  std::vector<std::size_t> ends{0};
  for (int c : cusps) ends.push_back(static_cast<std::size_t>(c));
  ends.push_back(n - 1);
  std::sort(ends.begin(), ends.end());
  Reference r{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  for (std::size_t e = 0; e + 1 < ends.size(); ++e) {
    const std::size_t a = ends[e], b = ends[e + 1];
    std::vector<double> cap;
    for (std::size_t j = a; j <= b; ++j) {
      double c = lim.max_speed;
      if (k[j] != 0.0) c = std::min(c, std::sqrt(lim.max_lateral_accel / std::fabs(k[j])));
      cap.push_back(j == a || j == b ? 0.0 : c);
    }
    std::vector<double> v = cap;
    for (std::size_t j = 1; j < v.size(); ++j)
      v[j] = std::min(v[j], std::sqrt(v[j - 1] * v[j - 1] + 2 * lim.max_accel * (s[a + j] - s[a + j - 1])));
    for (std::size_t j = v.size() - 1; j-- > 0;)
      v[j] = std::min(v[j], std::sqrt(v[j + 1] * v[j + 1] + 2 * lim.max_decel * (s[a + j + 1] - s[a + j])));
    for (std::size_t j = a; j <= b; ++j) r.v[j] = std::max(r.v[j], v[j - a]);
  }
  for (std::size_t j = 1; j < n; ++j) {
    const double ds = s[j] - s[j - 1];
    const double v0 = r.v[j - 1], v1 = r.v[j];
    double dt = 0.0;
    if (ds > 0 && v0 + v1 > 0) {
      dt = 2 * ds / (v0 + v1);
    } else if (ds > 0) {  // both ends stopped: up at max_accel, down at max_decel
      const double peak = std::sqrt(2 * ds / (1 / lim.max_accel + 1 / lim.max_decel));
      dt = peak / lim.max_accel + peak / lim.max_decel;
    }
    r.t[j] = r.t[j - 1] + dt;
  }
  return r;
}

VehicleProfile limits(double speed, double accel, double decel, double lateral) {
  VehicleProfile v;
  v.max_speed = speed;
  v.max_accel = accel;
  v.max_decel = decel;
  v.max_lateral_accel = lateral;
  return v;
}

struct Sampled {
  std::vector<double> s, k;
  std::vector<int> cusps;
};

// Samples of a path made of pieces: (length, curvature) each, about step apart.
Sampled pieces(std::initializer_list<std::pair<double, double>> list, double step = SAMPLE_STEP) {
  Sampled p{{0.0}, {0.0}, {}};
  for (auto [length, curvature] : list) {
    const int n = std::max(1, static_cast<int>(std::lround(length / step)));
    const double start = p.s.back();
    for (int j = 1; j <= n; ++j) {
      p.s.push_back(start + length * j / n);
      p.k.push_back(curvature);
    }
  }
  return p;
}

std::unique_ptr<SpeedProfile> profile(const Sampled& p, const VehicleProfile& lim) {
  auto out = std::make_unique<SpeedProfile>();
  speed_profile(p.s, p.k, p.cusps, lim, *out);
  return out;
}

TEST(SpeedProfile, MatchesThePlainReferenceAndKeepsEveryLimitOnRandomPaths) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const VehicleProfile lim =
        limits(0.2 + 2.0 * unit(rng), 0.1 + 2.0 * unit(rng), 0.1 + 2.0 * unit(rng), 0.1 + 2.0 * unit(rng));
    const int n = 2 + static_cast<int>(unit(rng) * (trial % 10 == 0 ? MAX_PATH_SAMPLES - 2 : 400));
    Sampled p{{0.0}, {0.0}, {}};
    for (int j = 1; j < n; ++j) {
      const double r = unit(rng);
      // Repeated samples, contour-like gaps, an occasional long straight step.
      p.s.push_back(p.s.back() + (r < 0.05 ? 0.0 : r < 0.95 ? 0.04 * unit(rng) : 2.0 * unit(rng)));
      const double c = unit(rng);
      p.k.push_back(c < 0.4 ? 0.0 : c < 0.9 ? (unit(rng) - 0.5) * 4.0 : (unit(rng) - 0.5) * 80.0);
      if (j < n - 1 && unit(rng) < 0.01) p.cusps.push_back(j);
    }
    const auto out = profile(p, lim);
    const Reference ref = reference_profile(p.s, p.k, p.cusps, lim);
    SCOPED_TRACE(trial);
    ASSERT_EQ(out->last, n - 1);
    EXPECT_EQ(out->v[0], 0.0);
    EXPECT_EQ(out->v[n - 1], 0.0);
    for (int c : p.cusps) EXPECT_EQ(out->v[c], 0.0) << "cusp " << c;
    EXPECT_NEAR(out->travel_time, ref.t.back(), 1e-9);
    for (int j = 0; j < n; ++j) {
      EXPECT_NEAR(out->t[j], ref.t[j], 1e-9) << j;
      EXPECT_NEAR(out->v[j], ref.v[j], 1e-12) << j;
      EXPECT_LE(out->v[j], lim.max_speed) << j;
      EXPECT_LE(out->v[j] * out->v[j] * std::fabs(p.k[j]), lim.max_lateral_accel * (1 + 1e-12)) << j;
      if (j == 0) continue;
      const double dt = out->t[j] - out->t[j - 1];
      ASSERT_GE(dt, 0.0);
      // Speed gained or lost within what the accelerations allow in dt, up to rounding.
      const double dv = out->v[j] - out->v[j - 1];
      EXPECT_LE(dv, lim.max_accel * dt + 1e-12) << j;
      EXPECT_GE(dv, -lim.max_decel * dt - 1e-12) << j;
    }
  }
}

TEST(SpeedProfile, ClosedFormCases) {
  const VehicleProfile lim = limits(1.0, 0.5, 0.5, 0.5);
  // 10 m straight: 2 s up to 1 m/s over 1 m, 8 s at 1 m/s, 2 s down.
  const auto straight = profile(pieces({{10.0, 0.0}}), lim);
  EXPECT_NEAR(straight->travel_time, 12.0, 1e-9);
  EXPECT_NEAR(straight->t[50], 2.0, 1e-9);
  EXPECT_NEAR(straight->t[450], 10.0, 1e-9);
  EXPECT_DOUBLE_EQ(straight->v[250], 1.0);

  // A half turn of radius 1 m: the lateral limit sqrt(0.5) m/s once up to speed.
  // Cut so that the speed is reached at a sample.
  const auto arc = profile(pieces({{0.5, 1.0}, {PI - 1.0, 1.0}, {0.5, 1.0}}), lim);
  const int mid = arc->last / 2;
  EXPECT_DOUBLE_EQ(arc->limit[mid], std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(arc->v[mid], std::sqrt(0.5));
  // Up to speed over 0.5 m (1.414 s), cruise, down: 2 * 1.414 + (pi - 1) / sqrt(0.5).
  EXPECT_NEAR(arc->travel_time, 4 * std::sqrt(0.5) + (PI - 1.0) / std::sqrt(0.5), 1e-9);

  // 5 m out, a cusp, 5 m back: two legs of 7 s each, stopped at the cusp.
  Sampled cusp = pieces({{5.0, 0.0}, {5.0, 0.0}});
  cusp.cusps = {250};
  const auto there = profile(cusp, lim);
  EXPECT_EQ(there->v[250], 0.0);
  EXPECT_GT(there->v[249], 0.0);
  EXPECT_NEAR(there->t[250], 7.0, 1e-9);
  EXPECT_NEAR(there->travel_time, 14.0, 1e-9);

  // Too short for the top speed: 0.5 m up and 0.5 m down, sqrt(2) s each.
  const auto shortest = profile(pieces({{1.0, 0.0}}), lim);
  EXPECT_NEAR(shortest->travel_time, 2 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(shortest->v[25], 0.5 * std::sqrt(2.0), 1e-12);
}

TEST(SpeedProfile, DegenerateInputs) {
  const VehicleProfile lim;
  SpeedProfile out;
  out.travel_time = 5.0;
  speed_profile({}, {}, {}, lim, out);
  EXPECT_EQ(out.last, 0);
  EXPECT_EQ(out.travel_time, 0.0);
  // A single step between two stops: accelerate and brake within it, 0.5 m up and 0.5 m down.
  const std::vector<double> s{0.0, 1.0}, k{0.0, 0.0};
  speed_profile(s, k, {}, lim, out);
  EXPECT_NEAR(out.travel_time, 2 * std::sqrt(2.0), 1e-12);
  // All samples in one place, and a stop index out of range.
  const std::vector<double> same(5, 3.0), zero(5, 0.0);
  const std::vector<int> stops{-1, 7, 2};
  speed_profile(same, zero, stops, lim, out);
  EXPECT_EQ(out.travel_time, 0.0);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(out.v[j], 0.0);
}

}  // namespace
}  // namespace agv
