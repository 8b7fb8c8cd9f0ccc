// Travel times and the run path's speed profile and models, kept current through the keys.
#include "app/paths/path_speed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/input/keys.h"
#include "app/paths/cusps.h"
#include "app/paths/path_profile.h"
#include "app/refresh.h"
#include "app/scene/scene_file.h"
#include "tests/support/invariants.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/table_bits.h"

namespace agv {
namespace {

using testing::Scene;

// What the time of a path can be: no faster than its length at top speed.
void expect_plausible_time(double time, double length, const VehicleProfile& v) {
  EXPECT_TRUE(std::isfinite(time));
  EXPECT_GT(time, length / v.max_speed);
  EXPECT_LT(time, length / v.max_speed * 20);
}

TEST(PathSpeed, ABuiltPathWithACuspStopsThereAndItsModelsFollowIt) {
  Scene scene;
  scene.type("\r\rTS 3\r   y3 F\ryf");
  const AppState& app = scene.app();
  ASSERT_EQ(app.session.ui.mode, MODE_RUN);
  ASSERT_EQ(app.session.ui.run_path, 1);
  std::array<int, MAX_PATH_SAMPLES> cusps{};
  const int n = path_cusps(app.scene().paths[1], cusps);
  ASSERT_GE(n, 1);
  const SpeedProfile& v = app.session.travel.run_speed;
  const int last = app.scene().paths[1].sample_count;
  ASSERT_EQ(v.last, last);
  EXPECT_EQ(v.v[0], 0.0);
  EXPECT_EQ(v.v[last], 0.0);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(v.v[cusps[i]], 0.0);
    EXPECT_GT(v.v[cusps[i] - 2], 0.0);
  }
  EXPECT_EQ(app.session.travel.travel_time[1], v.travel_time);
  expect_plausible_time(v.travel_time, app.scene().paths[1].length, app.scene().vehicle);

  // The models are computed for the F3 panel, not before.
  EXPECT_FALSE(run_tracks_current(app));
  handle_special_key(scene.app(), scene.console(), SPECIAL_KEY_F3);
  ASSERT_TRUE(run_tracks_current(app));
  ASSERT_EQ(app.session.travel.run_rows, last);
  for (int q = 0; q < VEHICLE_MODELS; ++q) {
    for (int j = 0; j <= last; ++j) {
      const TrackRow& dev = app.session.travel.run_tracks.track_deviation[q][j];
      ASSERT_TRUE(std::isfinite(dev[TRACK_X]) && std::isfinite(dev[TRACK_Y]) &&
                  std::isfinite(dev[TRACK_HEADING]));
      EXPECT_EQ(app.session.travel.run_tracks.reference_track[q][j][TRACK_X],
                app.scene().paths[1].samples[j].x);
    }
  }
  // On the free-space path the design's own tables serve; the run path's are not for it.
  scene.type("h");
  ASSERT_EQ(app.session.ui.run_path, 0);
  EXPECT_FALSE(run_tracks_current(app));
  EXPECT_EQ(app.session.travel.run_speed.travel_time, app.session.travel.travel_time[0]);
}

TEST(PathSpeed, EveryPathHasItsTimeUnderTheVehicleAndTheTimesFollowTheVehicle) {
  Scene scene;
  scene.type("\r\rTS 1\ry1 F\ryc");
  AppState& app = scene.app();
  ASSERT_EQ(app.scene().path_number, 2);
  for (int p = 0; p <= 1; ++p)
    expect_plausible_time(app.session.travel.travel_time[p], app.scene().paths[p].length,
                          app.scene().vehicle);
  EXPECT_EQ(app.session.travel.travel_time[2], 0.0);  // not built yet
  ASSERT_GE(app.scene().forward_path.word, 0);
  expect_plausible_time(app.session.travel.forward_travel_time, app.scene().forward_path.total_length,
                        app.scene().vehicle);
  // The free-space path and F4's path share words with the same radius: the forward path is never longer.
  EXPECT_LE(app.scene().forward_path.total_length, app.scene().paths[0].length + 1e-9);

  const double before = app.session.travel.travel_time[1];
  app.scene().vehicle.max_speed = 0.5;
  update_travel_times(app);
  EXPECT_GT(app.session.travel.travel_time[1], before);
  expect_plausible_time(app.session.travel.travel_time[1], app.scene().paths[1].length, app.scene().vehicle);
}

TEST(PathSpeed, TheRouteF2StoresHasTheTimeOfItsPath) {
  Scene scene;
  scene.type("\r\rT");
  AppState& app = scene.app();
  handle_special_key(app, scene.console(), SPECIAL_KEY_F2);
  ASSERT_GT(app.scratch.route.route_steps, 0);
  const int p = app.session.ui.current_path;
  EXPECT_GT(app.session.travel.route_travel_time, 0.0);
  EXPECT_EQ(app.session.travel.route_travel_time, app.session.travel.travel_time[p]);
}

// The refresh keeps each path's time, and the run path's profile and speed, from key to key; whatever
// writes a path, its samples, steps, the plan it copies or the vehicle, the kept figures must follow.
// Each change is made to the state directly, as no key would, and must change what the run path's
// figures are, so that a refresh keeping the old ones is caught.
TEST(PathSpeed, KeptFiguresFollowEveryChangeOfWhatTheyAreMeasuredFrom) {
  struct Case {
    const char* name;
    const char* keys;
    void (*change)(AppState&);
  };
  const Case cases[] = {
      {"one sample turned half a turn (a cusp; count and steps as they were)", "\r\rTS 3\r   y3 F\ryf",
       [](AppState& a) { a.scene().paths[1].samples[40].heading += PI; }},
      {"a contour arc's samples spread", "\r\rTS 3\r   y3 F\ryf",
       [](AppState& a) {
         PathSlot& path = a.scene().paths[1];
         const int from = path.steps[0].arc_samples + path.steps[0].tangent_samples;
         for (int j = from; j <= path.sample_count; ++j) path.samples[j].x *= 1.05;
       }},
      {"a tangent's length", "\r\rTS 3\r   y3 F\ryf",
       [](AppState& a) { a.scene().paths[1].steps[0].tangent_length += 0.5; }},
      {"the lateral limit", "\r\rTS 3\r   y3 F\ryf",
       [](AppState& a) { a.scene().vehicle.max_lateral_accel = 0.2; }},
      {"the turning radius", "\r\rTS 3\r   y3 F\ryf",
       [](AppState& a) { a.scene().vehicle.turning_radius = 1.3; }},
      {"the plan a copy of the free-space path is profiled by", "\r\rA",
       [](AppState& a) { a.scene().free_path.length[1] += 0.5; }},
      {"a scene swapped in with another path", "\r\rTS 3\r   y3 F\ryf",
       [](AppState& a) {
         a.spare_scene() = a.scene();
         a.spare_scene().paths[1].samples[40].heading += PI;
         a.take_spare_scene();
       }},
      {"a session and scene restarted from another run", "\r\rTS 3\r   y3 F\ryf",
       [](AppState& a) {
         Scene other;
         other.type("\r\rTS 2\r   y2 F\ryf");
         restart_from(a, other.app());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.type(c.keys);
    AppState& app = scene.app();
    ASSERT_EQ(app.session.ui.mode, MODE_RUN);
    ASSERT_EQ(testing::check_travel(app), "");
    const double before = app.session.travel.run_speed.travel_time;
    const PathProfile profile_before = app.session.run_profile;
    c.change(app);
    refresh_derived(app, Changes{}, HistoryUpdate::Keep);
    EXPECT_EQ(testing::check_travel(app), "");
    EXPECT_TRUE(app.session.travel.run_speed.travel_time != before ||
                app.session.run_profile.s != profile_before.s ||
                app.session.run_profile.heading != profile_before.heading)
        << "the change leaves the run path's figures as they were";
  }
}

using testing::table_bits;

// A 24 by 18 m hall, the poses beside its side walls: the path along the wall has 2975 samples.
nlohmann::json hall(const nlohmann::json& vehicle) {
  nlohmann::json doc{{"format", "agvsim-scene"},
                     {"version", 1},
                     {"field", {{"width", 24.0}, {"height", 18.0}}},
                     {"start", {{"x", -11.0}, {"y", -7.0}, {"heading", HALF_PI}}},
                     {"final", {{"x", 11.0}, {"y", -7.0}, {"heading", -HALF_PI}}},
                     {"final_confirmed", true},
                     {"obstacles", nlohmann::json::array()},
                     {"paths", nlohmann::json::array()}};
  if (!vehicle.is_null()) doc["vehicle"] = vehicle;
  return doc;
}

// The models' tables on built run paths and the free-space path's trajectory tables, to the bit, as
// they were computed before the integrator was made faster: any reordering of their floating-point
// operations changes these figures.
TEST(PathSpeed, TheModelsTablesKeepTheirBits) {
  struct Case {
    const char* name;
    nlohmann::json doc;  // loaded first unless null
    const char* keys;
    int run_rows;
    std::array<const char*, VEHICLE_MODELS> run, free_space;
  };
  const Case cases[] = {
      {"a path with a cusp",
       nullptr,
       "\r\rTS 3\r   y3 F\ryf",
       1463,
       {"2182e58e5e7fc417", "9e612f2fe0f1c4ea", "17bc61e7d9bac3ca"},
       {"00cc2f8f921d1206", "e2922ac967630d82", "57ba1b1b9d943288"}},
      {"along the wall frame",
       nullptr,
       "\r\rTS 8\ry8 F\ryf",
       1900,
       {"ca978817bb718845", "5a367866631cdba8", "ab7a226351e70d6a"},
       {"00cc2f8f921d1206", "e2922ac967630d82", "57ba1b1b9d943288"}},
      {"the hall's long path",
       hall(nullptr),
       "TS 8\ry8 F\ryf",
       2974,
       {"298c6a1a9d95cd83", "a7d31e76c0ef9fbd", "7192ed4e42d5850a"},
       {"6ec3d63140e905cf", "ea20a92d3c57ac87", "2fc7c316da5f5025"}},
      {"the hall under another vehicle",
       hall({{"wheelbase", 0.6},
             {"max_speed", 0.8},
             {"max_accel", 0.3},
             {"max_decel", 0.7},
             {"max_lateral_accel", 0.25}}),
       "TS 8\ry8 F\ryf",
       2974,
       {"9cf13a029f4b40da", "cfa501be4cb664e4", "a88f94b4dcf1ea15"},
       {"28b8518da2417aaa", "fd07192cf6700727", "ddca5510a67041c3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    AppState& app = scene.app();
    if (!c.doc.is_null()) {
      ASSERT_TRUE(load_scene(app, scene.console(), c.doc).loaded);
    }
    scene.type(c.keys);
    ASSERT_EQ(app.session.ui.mode, MODE_RUN);
    ASSERT_EQ(app.session.ui.run_path, 1);
    handle_special_key(app, scene.console(), SPECIAL_KEY_F3);
    ASSERT_TRUE(run_tracks_current(app));
    EXPECT_EQ(app.session.travel.run_rows, c.run_rows);
    for (int q = 0; q < VEHICLE_MODELS; ++q) {
      SCOPED_TRACE(q);
      EXPECT_EQ(table_bits(app.session.travel.run_tracks, q, app.session.travel.run_rows), c.run[q]);
      const int rows = current_track_rows(app.scene().free_steps, q);
      ASSERT_GE(rows, 0);
      EXPECT_EQ(table_bits(app.scene().tracks, q, rows), c.free_space[q]);
    }
  }
}

}  // namespace
}  // namespace agv
