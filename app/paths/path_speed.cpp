#include "app/paths/path_speed.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "app/paths/cusps.h"
#include "app/paths/path_pieces.h"
#include "app/paths/path_profile.h"
#include "planning/path_following.h"

namespace agv {
namespace {

std::size_t count_of(int last) { return static_cast<std::size_t>(std::max(last, 0)) + 1; }

int slot_of(int p) { return std::clamp(p, 0, PATH_SLOTS - 1); }

int cusps_of(const PathSlot& path, std::span<int> out) {
  return std::min(path_cusps(path, out), static_cast<int>(out.size()));
}

void profile_speed(const PathProfile& profile, std::span<const int> stops, const VehicleProfile& vehicle,
                   SpeedProfile& out) {
  const std::size_t n = count_of(profile.last);
  speed_profile(std::span(profile.s).first(n), std::span(profile.curvature).first(n), stops, vehicle, out);
}

bool same_source(const AppState& app, int r) {
  const TravelRecords& tr = app.session.travel;
  const PathProfile& p = app.session.run_profile;
  if (tr.source_slot != r || tr.source_last != p.last || !(tr.source_vehicle == app.scene().vehicle))
    return false;
  const std::size_t n = count_of(p.last);
  const auto same = [n](const auto& a, const auto& b) {
    return std::memcmp(a.data(), b.data(), n * sizeof a[0]) == 0;
  };
  return same(tr.source_samples, app.scene().paths[static_cast<std::size_t>(r)].samples) &&
         same(tr.source_profile.s, p.s) && same(tr.source_profile.curvature, p.curvature) &&
         same(tr.source_profile.heading, p.heading);
}

void keep_source(AppState& app, int r) {
  TravelRecords& tr = app.session.travel;
  const PathProfile& p = app.session.run_profile;
  const std::size_t n = count_of(p.last);
  tr.source_slot = r;
  tr.source_last = p.last;
  tr.source_vehicle = app.scene().vehicle;
  const PathSlot& path = app.scene().paths[static_cast<std::size_t>(r)];
  std::copy_n(path.samples.begin(), n, tr.source_samples.begin());
  std::copy_n(p.s.begin(), n, tr.source_profile.s.begin());
  std::copy_n(p.curvature.begin(), n, tr.source_profile.curvature.begin());
  std::copy_n(p.heading.begin(), n, tr.source_profile.heading.begin());
  tr.source_profile.last = p.last;
}

bool built_run_path(const AppState& app, int r) {
  const PathSlot& path = app.scene().paths[static_cast<std::size_t>(r)];
  return path.sample_count > 0 && !is_free_space_copy(path, r);
}

void run_models(AppState& app, int r) {
  TravelRecords& tr = app.session.travel;
  const PathProfile& p = app.session.run_profile;
  const PathSlot& path = app.scene().paths[static_cast<std::size_t>(r)];
  const std::size_t n = count_of(p.last);
  for (std::size_t j = 0; j < n; ++j) tr.poses[j] = Pose{path.samples[j].x, path.samples[j].y, p.heading[j]};
  const int cusp_count = cusps_of(path, tr.cusps);
  const TimedPath timed{std::span<const Pose>(tr.poses).first(n), std::span<const double>(p.s).first(n),
                        std::span<const double>(tr.run_speed.t).first(n),
                        std::span<const int>(tr.cusps).first(static_cast<std::size_t>(cusp_count))};
  tr.run_rows = follow_timed_path(timed, app.scene().vehicle.wheelbase, tr.run_tracks);
}

}  // namespace

void path_speed(const AppState& app, int p, const PathProfile& profile, SpeedProfile& out) {
  std::array<int, MAX_PATH_SAMPLES> stops{};
  const int count = cusps_of(app.scene().paths[static_cast<std::size_t>(slot_of(p))], stops);
  // The curvature measure of the path profile: the kinks of sharp contour corners are in it as the
  // heading change over the step's length.
  profile_speed(profile, std::span<const int>(stops).first(static_cast<std::size_t>(count)),
                app.scene().vehicle, out);
}

void update_travel_times(AppState& app) {
  TravelRecords& tr = app.session.travel;
  tr.travel_time.fill(0.0);
  const int last = std::clamp(app.scene().path_number, 0, PATH_SLOTS - 1);
  for (int p = 0; p <= last; ++p) {
    if (app.scene().paths[static_cast<std::size_t>(p)].sample_count <= 0) continue;
    slot_speed(app, p, tr.profile, tr.speed);
    tr.travel_time[static_cast<std::size_t>(p)] = tr.speed.travel_time;
  }
  tr.forward_travel_time = 0.0;
  if (app.scene().forward_path.word >= 0) {
    forward_path_speed(app, tr.speed);
    tr.forward_travel_time = tr.speed.travel_time;
  }
}

void note_route_travel_time(AppState& app, bool stored) {
  const int p = slot_of(app.session.ui.current_path);
  app.session.travel.route_travel_time =
      stored ? app.session.travel.travel_time[static_cast<std::size_t>(p)] : 0.0;
  app.session.travel.route_slot = stored ? p : -1;
}

void slot_speed(const AppState& app, int p, PathProfile& profile, SpeedProfile& out) {
  path_profile(app, p, profile);
  path_speed(app, p, profile, out);
}

void forward_path_speed(const AppState& app, SpeedProfile& out) {
  profile_speed(app.session.travel.forward_profile, {}, app.scene().vehicle, out);
}

void update_run_travel(AppState& app, bool any_mode) {
  TravelRecords& tr = app.session.travel;
  const int r = slot_of(app.session.ui.run_path);
  if (!same_source(app, r)) {
    path_speed(app, r, app.session.run_profile, tr.run_speed);
    keep_source(app, r);
    tr.run_tracks_stale = true;
    tr.run_rows = -1;
  }
  const bool shown = app.session.ui.mode == MODE_RUN && app.session.ui.plot_panel;
  if (!tr.run_tracks_stale || !(any_mode || shown) || !built_run_path(app, r)) return;
  run_models(app, r);
  tr.run_tracks_stale = false;
}

bool run_tracks_current(const AppState& app) {
  const TravelRecords& tr = app.session.travel;
  return !tr.run_tracks_stale && tr.run_rows >= 0 && tr.source_slot == slot_of(app.session.ui.run_path) &&
         built_run_path(app, tr.source_slot);
}

}  // namespace agv
