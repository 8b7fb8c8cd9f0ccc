#include "planning/path_following.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "planning/speed_profile.h"
#include "tests/support/table_bits.h"

namespace agv {
namespace {

// A path of arcs and straights, (length, curvature) each, sampled SAMPLE_STEP apart and timed by its
// speed profile.
struct Built {
  std::vector<Pose> poses;
  std::vector<double> s, k, t;
  std::vector<int> cusps;
  TimedPath timed() const { return {poses, s, t, cusps}; }
};

Built build(std::initializer_list<std::pair<double, double>> pieces, const VehicleProfile& vehicle) {
  Built b;
  Pose p{0.0, 0.0, 0.3};
  b.poses.push_back(p);
  b.s.push_back(0.0);
  for (auto [length, curvature] : pieces) {
    const int n = std::max(1, static_cast<int>(std::lround(length / SAMPLE_STEP)));
    const double ds = length / n;
    b.k.push_back(curvature);  // the step from the piece's first sample on
    for (int j = 1; j <= n; ++j) {
      const double th = p.theta + curvature * ds;
      if (curvature == 0.0) {
        p = {p.x + ds * std::cos(p.theta), p.y + ds * std::sin(p.theta), th};
      } else {
        p = {p.x + (std::sin(th) - std::sin(p.theta)) / curvature,
             p.y - (std::cos(th) - std::cos(p.theta)) / curvature, th};
      }
      b.poses.push_back(p);
      b.s.push_back(b.s.back() + ds);
      if (j < n) b.k.push_back(curvature);
    }
  }
  b.k.push_back(b.k.back());
  auto speed = std::make_unique<SpeedProfile>();
  speed_profile(b.s, b.k, b.cusps, vehicle, *speed);
  b.t.assign(speed->t.begin(), speed->t.begin() + static_cast<long>(b.s.size()));
  return b;
}

struct Deviation {
  double position = 0.0, heading = 0.0;
};

Deviation largest(const TrackTables& t, int q, int last) {
  Deviation d;
  for (int j = 0; j <= last; ++j) {
    const auto& row = t.track_deviation[q][j];
    EXPECT_TRUE(std::isfinite(row[TRACK_X]) && std::isfinite(row[TRACK_Y]) &&
                std::isfinite(row[TRACK_HEADING]));
    d.position = std::max(d.position, std::hypot(row[TRACK_X], row[TRACK_Y]));
    d.heading = std::max(d.heading, std::fabs(row[TRACK_HEADING]));
  }
  return d;
}

VehicleProfile slow_vehicle() {
  VehicleProfile v;
  v.max_speed = 0.5;
  return v;
}

TEST(FollowTimedPath, ReferenceColumnsAreThePathAndDifferentialDriveRepeatsIt) {
  const VehicleProfile v = slow_vehicle();
  const Built b = build({{1.0, 0.0}, {2.0, 1 / 1.5}, {2.0, -1 / 1.5}, {1.0, 0.0}}, v);
  auto tables = std::make_unique<TrackTables>();
  const int last = follow_timed_path(b.timed(), v.wheelbase, *tables);
  ASSERT_EQ(last, static_cast<int>(b.s.size()) - 1);
  for (int q = 0; q < VEHICLE_MODELS; ++q) {
    for (int j = 0; j <= last; ++j) {
      const TrackRow& ref = tables->reference_track[q][j];
      EXPECT_EQ(ref[TRACK_DISTANCE], b.s[j]);
      EXPECT_EQ(ref[TRACK_X], b.poses[j].x);
      EXPECT_EQ(ref[TRACK_HEADING], b.poses[j].theta);
      EXPECT_NEAR(ref[TRACK_KAPPA], b.k[j], 1e-9);
    }
  }
  // No steering dynamics: the vehicle is where the path is, to integration error.
  EXPECT_LT(largest(*tables, 0, last).position, 1e-6);
  EXPECT_LT(largest(*tables, 0, last).heading, 1e-6);
  EXPECT_NEAR(tables->vehicle_track[0][last][TRACK_DISTANCE], b.s.back(), 1e-7);
}

// The models are open loop, as on the free-space path: what the steering lag costs stays. Entering an
// arc from a straight, the rear-drive model steers at STEER_RATE_MAX up to phi_ref, falling behind in
// heading by v (kappa T + ln(cos(rate T)) / (rate l)) with T = phi_ref / rate.
TEST(FollowTimedPath, SteeredModelsLagAsTheirSteeringRateSaysAndMoreOnTightArcs) {
  const VehicleProfile v = slow_vehicle();
  const double R = 1.5;
  const Built gentle = build({{1.0, 0.0}, {HALF_PI * R, 1 / R}, {1.0, 0.0}}, v);
  const Built tight = build({{1.0, 0.0}, {1.0, 1 / 0.4}, {1.0, -1 / 0.4}, {1.0, 0.0}}, v);
  auto a = std::make_unique<TrackTables>();
  auto b = std::make_unique<TrackTables>();
  const int la = follow_timed_path(gentle.timed(), v.wheelbase, *a);
  const int lb = follow_timed_path(tight.timed(), v.wheelbase, *b);

  const double phi_ref = std::atan(v.wheelbase / R);
  const double T = phi_ref / STEER_RATE_MAX;
  const double lag = 0.5 * (T / R + std::log(std::cos(STEER_RATE_MAX * T)) / (STEER_RATE_MAX * v.wheelbase));
  // Its steering then settles a little above phi_ref (the full-rate law within the Gill stages), so
  // the lag is largest where the steering reaches the target.
  EXPECT_NEAR(largest(*a, 2, la).heading, lag, 0.03 * lag);

  for (int q : {1, 2}) {
    const Deviation g = largest(*a, q, la);
    const Deviation t = largest(*b, q, lb);
    SCOPED_TRACE(q);
    EXPECT_GT(g.position, 1e-3);
    EXPECT_LT(g.position, 0.2);
    EXPECT_GT(t.position, 2 * g.position);
    EXPECT_GT(t.heading, 2 * g.heading);
  }
}

// Side by side on a pool the models give their tables to the bit, batch after batch.
TEST(FollowTimedPath, OnAPoolTheTablesAreTheSameBits) {
  const VehicleProfile v;
  const Built b = build({{1.0, 0.0}, {2.0, 1 / 1.5}, {0.5, 0.0}, {2.0, -1 / 0.7}, {1.0, 0.0}}, v);
  auto alone = std::make_unique<TrackTables>();
  const int last = follow_timed_path(b.timed(), v.wheelbase, *alone);
  const auto rows = static_cast<std::size_t>(last) + 1;
  JobPool pool(VEHICLE_MODELS - 1);
  for (int round = 0; round < 20; ++round) {
    auto shared = std::make_unique<TrackTables>();
    ASSERT_EQ(follow_timed_path(b.timed(), v.wheelbase, *shared, &pool), last);
    for (int q = 0; q < VEHICLE_MODELS; ++q) {
      EXPECT_EQ(std::memcmp(shared->vehicle_track[q].data(), alone->vehicle_track[q].data(),
                            rows * sizeof(TrackRow)),
                0);
      EXPECT_EQ(
          std::memcmp(shared->wheel_track[q].data(), alone->wheel_track[q].data(), rows * sizeof(WheelRow)),
          0);
      EXPECT_EQ(std::memcmp(shared->track_deviation[q].data(), alone->track_deviation[q].data(),
                            rows * sizeof(TrackRow)),
                0);
    }
  }
}

// Samples 0.02 m apart in the pattern of long_path below, the heading reversed at each of cusps, and a
// sample at each of repeats where the previous one is (a step of no length).
Built wiggly_path(const VehicleProfile& vehicle, int samples, std::vector<int> cusps,
                  std::vector<int> repeats) {
  Built b;
  Pose p{-7.0, -7.0, 0.0};
  b.cusps = cusps;
  double s = 0.0;
  const auto listed = [](const std::vector<int>& list, int j) {
    return std::find(list.begin(), list.end(), j) != list.end();
  };
  for (int j = 0; j < samples; ++j) {
    const int piece = (j / 150) % 4;
    const double k = piece == 1 ? 1 / 1.5 : piece == 3 ? -1 / 0.7 : 0.0;
    if (listed(cusps, j)) p.theta += PI;
    if (j > 0 && !listed(repeats, j)) {
      p.theta += k * 0.02 + (j % 700 == 0 ? 1.4 : 0.0);
      p.x += 0.02 * std::cos(p.theta);
      p.y += 0.02 * std::sin(p.theta);
      s += 0.02;
    }
    b.poses.push_back(p);
    b.s.push_back(s);
    b.k.push_back(j % 700 == 699 ? 70.0 : k);
  }
  auto speed = std::make_unique<SpeedProfile>();
  speed_profile(b.s, b.k, b.cusps, vehicle, *speed);
  b.t.assign(speed->t.begin(), speed->t.begin() + static_cast<long>(b.s.size()));
  return b;
}

// 3000 samples 0.02 m apart: straights, arcs of 1.5 m and 0.7 m, a kink every 700 samples (a corner
// of curvature 70), a cusp half way.
Built long_path(const VehicleProfile& vehicle) {
  Built b;
  Pose p{-7.0, -7.0, 0.0};
  b.cusps = {1500};
  for (int j = 0; j < MAX_PATH_SAMPLES; ++j) {
    const int piece = (j / 150) % 4;
    const double k = piece == 1 ? 1 / 1.5 : piece == 3 ? -1 / 0.7 : 0.0;
    b.poses.push_back(p);
    b.s.push_back(0.02 * j);
    b.k.push_back(j % 700 == 699 ? 70.0 : k);
    p.theta += k * 0.02 + (j % 700 == 699 ? 1.4 : 0.0) + (j == 1499 ? PI : 0.0);
    p.x += 0.02 * std::cos(p.theta);
    p.y += 0.02 * std::sin(p.theta);
  }
  auto speed = std::make_unique<SpeedProfile>();
  speed_profile(b.s, b.k, b.cusps, vehicle, *speed);
  b.t.assign(speed->t.begin(), speed->t.begin() + static_cast<long>(b.s.size()));
  return b;
}

using testing::table_bits;

// The tables as they were computed before the integrator was made faster, alone and on a pool, for the
// default vehicle and one of a shorter wheelbase and lower limits: any reordering of the models'
// floating-point operations changes these figures.
TEST(FollowTimedPath, TheTablesOfALongPathKeepTheirBits) {
  struct Case {
    const char* name;
    VehicleProfile vehicle;
    std::array<const char*, VEHICLE_MODELS> bits;
  };
  VehicleProfile other;
  other.wheelbase = 0.6;
  other.max_speed = 0.8;
  other.max_accel = 0.3;
  other.max_lateral_accel = 0.25;
  const Case cases[] = {
      {"default vehicle", VehicleProfile{}, {"0130d89d2288928f", "4aaba0bd8617156c", "fbf52b2f081c6c85"}},
      {"another vehicle", other, {"9cace3e41a3056fa", "6bf15a5a5588c1a5", "d094a3fd2b01e2bf"}},
  };
  JobPool pool(VEHICLE_MODELS - 1);
  auto work = std::make_unique<FollowWork>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built b = long_path(c.vehicle);
    for (JobPool* p : {static_cast<JobPool*>(nullptr), &pool}) {
      auto tables = std::make_unique<TrackTables>();
      const int last = follow_timed_path(b.timed(), c.vehicle.wheelbase, *tables, p, work.get());
      ASSERT_EQ(last, MAX_PATH_SAMPLES - 1);
      for (int q = 0; q < VEHICLE_MODELS; ++q) EXPECT_EQ(table_bits(*tables, q, last), c.bits[q]) << q;
    }
  }
}

// The passes give the tables of the single steps to the bit wherever a path can trip them: steps of no
// length, a cusp right after the start and cusps one after the other, tight arcs, a vehicle so slow that
// the path has more time steps than the passes hold (then followed step by step), on pools of every size.
TEST(FollowTimedPath, InPassesTheTablesAreTheBitsOfTheSingleSteps) {
  VehicleProfile slow;
  slow.max_speed = 0.05;
  VehicleProfile tight;
  tight.wheelbase = 1.2;
  tight.max_lateral_accel = 2.0;
  struct Case {
    const char* name;
    Built path;
    double wheelbase;
    bool in_passes;
  };
  const VehicleProfile v;
  const Case cases[] = {
      {"kinks and a cusp", long_path(v), v.wheelbase, true},
      {"repeated samples", wiggly_path(v, 900, {}, {1, 2, 160, 161, 162, 500, 899}), v.wheelbase, true},
      {"cusps at the start and in a row", wiggly_path(v, 800, {1, 300, 301, 302, 650}, {303}), v.wheelbase,
       true},
      {"tight arcs, long wheelbase",
       build({{0.5, 0.0}, {1.0, 1 / 0.4}, {1.0, -1 / 0.3}, {0.2, 0.0}, {2.0, 1 / 0.5}}, tight),
       tight.wheelbase, true},
      {"too many time steps", wiggly_path(slow, 1200, {600}, {}), slow.wheelbase, false},
      {"two samples", wiggly_path(v, 2, {}, {}), v.wheelbase, true},
  };
  auto work = std::make_unique<FollowWork>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto alone = std::make_unique<TrackTables>();
    const int last = follow_timed_path(c.path.timed(), c.wheelbase, *alone);
    ASSERT_EQ(last, static_cast<int>(c.path.s.size()) - 1);
    const auto rows = static_cast<std::size_t>(last) + 1;
    for (int helpers : {0, 2, 5}) {
      SCOPED_TRACE(helpers);
      JobPool pool(helpers);
      auto passes = std::make_unique<TrackTables>();
      ASSERT_EQ(follow_timed_path(c.path.timed(), c.wheelbase, *passes, &pool, work.get()), last);
      EXPECT_EQ(work->in_passes, c.in_passes);
      for (int q = 0; q < VEHICLE_MODELS; ++q) {
        EXPECT_EQ(std::memcmp(passes->reference_track[q].data(), alone->reference_track[q].data(),
                              rows * sizeof(TrackRow)),
                  0);
        EXPECT_EQ(std::memcmp(passes->vehicle_track[q].data(), alone->vehicle_track[q].data(),
                              rows * sizeof(TrackRow)),
                  0);
        EXPECT_EQ(
            std::memcmp(passes->wheel_track[q].data(), alone->wheel_track[q].data(), rows * sizeof(WheelRow)),
            0);
        EXPECT_EQ(std::memcmp(passes->track_deviation[q].data(), alone->track_deviation[q].data(),
                              rows * sizeof(TrackRow)),
                  0);
      }
    }
  }
}

}  // namespace
}  // namespace agv
