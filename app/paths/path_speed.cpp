/*
 * Turns path profiles into speed profiles and travel times, and repeats that work when the inputs
 * differ bit for bit from a kept copy. Each path slot has such a copy with a generation number,
 * and a travel time is reused while its number still matches. The run path has copies of its own
 * and goes through a chain: samples to profile, profile to speed, and speed to the tracks of the
 * vehicle models. Each stage reads what the one before left in app.session, so the stages have to
 * run in that order.
 */
#include "app/paths/path_speed.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "app/paths/cusps.h"
#include "app/paths/path_generations.h"
#include "app/paths/path_pieces.h"
#include "app/paths/path_profile.h"
#include "base/job_pool.h"
#include "planning/path_following.h"

namespace agv {
namespace {

// Longer than profiling and timing a run path of the most samples takes.
constexpr auto MODELS_AHEAD = std::chrono::microseconds(1000);

// Turns a last index into a number of entries: 4 gives 5, and 0 or a negative index gives 1, so
// entry 0 is included even for an empty path.
std::size_t count_of(int last) { return static_cast<std::size_t>(std::max(last, 0)) + 1; }

int slot_of(int p) { return std::clamp(p, 0, PATH_SLOTS - 1); }

// The count is capped at the size of out, so callers can take first(count) of their buffer without
// running past it.
int cusps_of(const PathSlot& path, std::span<int> out) {
  return std::min(path_cusps(path, out), static_cast<int>(out.size()));
}

void profile_speed(const PathProfile& profile, std::span<const int> stops, const VehicleProfile& vehicle,
                   SpeedProfile& out) {
  // Entries after profile.last are cut off: the profile buffers are reused and can still hold
  // values of a longer path there.
  const std::size_t n = count_of(profile.last);
  speed_profile(std::span(profile.s).first(n), std::span(profile.curvature).first(n), stops, vehicle, out);
}

// Compares bits, not values: a NaN matches itself and so does not force a new measurement every
// time, while 0.0 and -0.0 count as different, which costs one extra measurement.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The members that the profile, the speed and the models read.
bool same_vehicle(const VehicleProfile& a, const VehicleProfile& b) {
  // A vehicle member that the timing or the models start to read has to be added here, or results
  // kept for its old value stay in use.
  return same_bits(a.turning_radius, b.turning_radius) && same_bits(a.wheelbase, b.wheelbase) &&
         same_bits(a.max_speed, b.max_speed) && same_bits(a.max_accel, b.max_accel) &&
         same_bits(a.max_decel, b.max_decel) && same_bits(a.max_lateral_accel, b.max_lateral_accel);
}

bool same_step(const ChainStep& a, const ChainStep& b) {
  // The lengths count as well as the samples, because the profile takes s at the end of a piece
  // from the stored length.
  return a.first_slot == b.first_slot && a.depart_index == b.depart_index && a.second_slot == b.second_slot &&
         a.arrive_index == b.arrive_index && same_bits(a.arc_length, b.arc_length) &&
         a.arc_samples == b.arc_samples && same_bits(a.tangent_length, b.tangent_length) &&
         a.tangent_samples == b.tangent_samples;
}

// n counts doubles, not bytes; the comparison is bitwise, as in same_bits.
bool same_doubles(const double* a, const double* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// The samples path_profile reads: 0 to the clamped sample_count.
std::size_t samples_read(const PathSlot& path) {
  return count_of(std::clamp(path.sample_count, 0, MAX_PATH_SAMPLES - 1));
}

// The profile of a free-space copy is computed from the plan's words, lengths, radius and step
// counts, so a changed plan has to show even where the copied samples are the same.
bool same_free_plan(const AppState& app, const PathSource& src) {
  const FreeSpacePath& f = app.scene().free_path;
  const auto& counts = app.scene().free_steps.count[0];
  for (std::size_t i = 0; i < 3; ++i) {
    if (src.free_kind[i] != f.kind[i] || !same_bits(src.free_length[i], f.length[i]) ||
        src.free_counts[i] != counts[i])
      return false;
  }
  return same_bits(src.free_radius, f.radius);
}

// Steps and counts first: a path that changed mostly shows it there, before its samples are compared.
bool same_path_source(const AppState& app, int p, const PathSource& src) {
  // p indexes the slots unclamped here and in keep_path_source, so callers pass it through slot_of
  // or take it from a clamped loop.
  const PathSlot& path = app.scene().paths[static_cast<std::size_t>(p)];
  if (src.slot != p || src.sample_count != path.sample_count ||
      !same_vehicle(src.vehicle, app.scene().vehicle))
    return false;
  for (std::size_t i = 0; i < path.steps.size(); ++i) {
    if (!same_step(src.steps[i], path.steps[i])) return false;
  }
  // The plan is compared for free-space copies alone; a new plan leaves the results of built paths
  // valid.
  const bool free_copy = is_free_space_copy(path, p);
  if (src.free_copy != free_copy || (free_copy && !same_free_plan(app, src))) return false;
  // Three doubles without padding, so memcmp sees nothing but the sample values.
  static_assert(sizeof(PathSample) == 3 * sizeof(double));
  return std::memcmp(src.samples.data(), path.samples.data(), samples_read(path) * sizeof(PathSample)) == 0;
}

// Has to store everything same_path_source compares. Samples past the count keep older values in
// src, which does no harm because the counts are compared before the samples.
void keep_path_source(const AppState& app, int p, PathSource& src) {
  const PathSlot& path = app.scene().paths[static_cast<std::size_t>(p)];
  src.slot = p;
  src.sample_count = path.sample_count;
  std::copy_n(path.samples.begin(), samples_read(path), src.samples.begin());
  src.steps = path.steps;
  src.vehicle = app.scene().vehicle;
  src.free_copy = is_free_space_copy(path, p);
  const FreeSpacePath& f = app.scene().free_path;
  src.free_kind = f.kind;
  src.free_length = f.length;
  src.free_radius = f.radius;
  std::copy_n(app.scene().free_steps.count[0].begin(), 3, src.free_counts.begin());
}

bool same_forward_source(const AppState& app, const PathCache& cache) {
  const PathProfile& f = app.scene().forward_profile;
  if (cache.forward_last != f.last || !same_vehicle(cache.forward_vehicle, app.scene().vehicle)) return false;
  const std::size_t n = count_of(f.last);
  // The headings are left out: the speed is computed from s and curvature.
  return same_doubles(cache.forward_s.data(), f.s.data(), n) &&
         same_doubles(cache.forward_curvature.data(), f.curvature.data(), n);
}

void keep_forward_source(const AppState& app, PathCache& cache) {
  const PathProfile& f = app.scene().forward_profile;
  const std::size_t n = count_of(f.last);
  cache.forward_last = f.last;
  std::copy_n(f.s.begin(), n, cache.forward_s.begin());
  std::copy_n(f.curvature.begin(), n, cache.forward_curvature.begin());
  cache.forward_vehicle = app.scene().vehicle;
}

// app.session.run_profile for the run path, profiled again only when what it was measured from changed.
void keep_run_profile(AppState& app, int r) {
  TravelRecords& tr = app.session.travel;
  if (same_path_source(app, r, tr.profile_source)) return;
  path_profile(app, r, app.session.run_profile);
  keep_path_source(app, r, tr.profile_source);
  // Tells update_run_travel that the speed computed from the former profile is out of date.
  ++tr.profile_version;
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
  // The heading comes from the profile, which adds up the changes and so has no jump at half a
  // turn: samples of 3.1 and then -3.1 become 3.1 and about 3.183.
  for (std::size_t j = 0; j < n; ++j) tr.poses[j] = Pose{path.samples[j].x, path.samples[j].y, p.heading[j]};
  const int cusp_count = cusps_of(path, tr.cusps);
  const TimedPath timed{std::span<const Pose>(tr.poses).first(n), std::span<const double>(p.s).first(n),
                        std::span<const double>(tr.run_speed.t).first(n),
                        std::span<const int>(tr.cusps).first(static_cast<std::size_t>(cusp_count))};
  tr.run_rows = follow_timed_path(timed, app.scene().vehicle.wheelbase, tr.run_tracks, app.workers.get(),
                                  &app.scratch.follow);
}

}  // namespace

// profile must already hold the profile of slot p; here the slot itself supplies just the cusps,
// as the samples to stop at.
void path_speed(const AppState& app, int p, const PathProfile& profile, SpeedProfile& out) {
  std::array<int, MAX_PATH_SAMPLES> stops{};
  const int count = cusps_of(app.scene().paths[static_cast<std::size_t>(slot_of(p))], stops);
  // The curvature measure of the path profile: the kinks of sharp contour corners are in it as the
  // heading change over the step's length.
  profile_speed(profile, std::span<const int>(stops).first(static_cast<std::size_t>(count)),
                app.scene().vehicle, out);
}

unsigned long path_generation(AppState& app, int p) {
  PathCache& cache = app.scratch.paths;
  const auto i = static_cast<std::size_t>(slot_of(p));
  // Generation 0 means not yet measured, so the first call stores a copy and returns 1. Later
  // calls return 1 until something in the source changes, then 2.
  if (cache.generation[i] == 0 || !same_path_source(app, slot_of(p), cache.sources[i])) {
    keep_path_source(app, slot_of(p), cache.sources[i]);
    ++cache.generation[i];
  }
  return cache.generation[i];
}

PathGenerations path_generations(AppState& app) {
  PathGenerations out{};
  const int last = std::clamp(app.scene().path_number, 0, PATH_SLOTS - 1);
  for (int p = 0; p <= last; ++p) {
    // Empty slots keep 0, a number path_generation does not give to a slot it has just measured.
    if (app.scene().paths[static_cast<std::size_t>(p)].sample_count > 0)
      out[static_cast<std::size_t>(p)] = path_generation(app, p);
  }
  return out;
}

void update_travel_times(AppState& app) { update_travel_times(app, path_generations(app)); }

void update_travel_times(AppState& app, const PathGenerations& generations) {
  TravelRecords& tr = app.session.travel;
  PathCache& cache = app.scratch.paths;
  // Clears the times of slots that were emptied or now lie past path_number; the loop then
  // restores the others from the cache, including those not timed again.
  tr.travel_time.fill(0.0);
  const int last = std::clamp(app.scene().path_number, 0, PATH_SLOTS - 1);
  for (int p = 0; p <= last; ++p) {
    const auto i = static_cast<std::size_t>(p);
    if (app.scene().paths[i].sample_count <= 0) continue;
    const unsigned long generation = generations[i];
    if (cache.travel_generation[i] != generation) {
      // tr.profile and tr.speed are work buffers that the next slot overwrites, so the time is
      // taken out at once.
      slot_speed(app, p, tr.profile, tr.speed);
      cache.travel_time[i] = tr.speed.travel_time;
      cache.travel_generation[i] = generation;
    }
    tr.travel_time[i] = cache.travel_time[i];
  }
  tr.forward_travel_time = 0.0;
  // A negative word leaves the time at 0 but keeps the cached one for when the same forward
  // profile returns.
  if (app.scene().forward_path.word >= 0) {
    if (!same_forward_source(app, cache)) {
      forward_path_speed(app, tr.speed);
      keep_forward_source(app, cache);
      cache.forward_time = tr.speed.travel_time;
    }
    tr.forward_travel_time = cache.forward_time;
  }
}

// Reads the time that update_travel_times left for the current slot, so that has to run first once
// a route is stored.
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
  profile_speed(app.scene().forward_profile, {}, app.scene().vehicle, out);
}

void update_run_travel(AppState& app, bool any_mode) {
  TravelRecords& tr = app.session.travel;
  const int r = slot_of(app.session.ui.run_path);
  const bool built = built_run_path(app, r);
  // Decided before the profile is renewed, against the source the tracks were computed from, which
  // can be older than the profile's.
  const bool current = built && tr.run_rows >= 0 && same_path_source(app, r, tr.tracks_source);
  const bool shown = app.session.ui.mode == MODE_RUN && app.session.ui.plot_panel;
  const bool models_due = built && !current && (any_mode || shown);
  // The models' passes want every helper: wake them while the path is profiled and timed.
  if (models_due && app.workers.get() != nullptr) app.workers.get()->wake(MAX_POOL_HELPERS, MODELS_AHEAD);
  keep_run_profile(app, r);
  if (tr.source_slot != r || tr.source_version != tr.profile_version ||
      !same_vehicle(tr.source_vehicle, app.scene().vehicle)) {
    path_speed(app, r, app.session.run_profile, tr.run_speed);
    tr.source_slot = r;
    tr.source_version = tr.profile_version;
    tr.source_vehicle = app.scene().vehicle;
  }
  // The models follow the path's samples timed by its speed, all of which its source fixes.
  tr.run_tracks_stale = !current;
  // Without a need for the models the old tracks stay in place, marked stale if the path changed.
  // They are computed once any_mode is set or the plot panel is open in run mode.
  if (!models_due) return;
  run_models(app, r);
  // Recorded after the models have run, so the copy describes the tracks now held. If run_rows is
  // negative, the next call that needs the models runs them again.
  keep_path_source(app, r, tr.tracks_source);
  tr.run_tracks_stale = false;
}

void update_run_profile(AppState& app) { update_run_travel(app); }

// Does not compare samples: it relies on update_run_travel having run since the last change to the
// path. A switch to another run path is noticed here through the slot.
bool run_tracks_current(const AppState& app) {
  const TravelRecords& tr = app.session.travel;
  return !tr.run_tracks_stale && tr.run_rows >= 0 &&
         tr.tracks_source.slot == slot_of(app.session.ui.run_path) &&
         built_run_path(app, tr.tracks_source.slot);
}

}  // namespace agv
