#include "app/app_state.h"

#include <algorithm>

#include "base/used_copy.h"

namespace agv {

namespace {

// Entries 0..last of a table of capacity, for a last index that may stand outside it.
std::size_t through(int last, std::size_t capacity) {
  return static_cast<std::size_t>(std::clamp(last, 0, static_cast<int>(capacity) - 1)) + 1;
}

template <std::size_t N>
void skip_unused(UnusedBytes<N>& u, const OutlineTable& t) {
  u.keep_first(t.points, through(t.count, MAX_OUTLINE_POINTS));  // entry count closes
}

template <std::size_t N>
void skip_unused(UnusedBytes<N>& u, const FillPolygons& f) {
  u.keep_first(f.items, static_cast<std::size_t>(std::clamp(f.count, 0, MAX_FILL_POLYGONS)));
}

// Every form reads at most entries 0..2n (the tangent sources' fingerprint reads all of them).
template <std::size_t N>
void skip_unused(UnusedBytes<N>& u, const ContourTable& c) {
  const std::size_t used = through(2 * c.count, MAX_CONTOUR_POINTS);
  u.keep_first(c.points, used);
  u.keep_first(c.angles, used);
}

// Samples 0..sample_count; entry 0 even of an empty path, which holds what was there before.
template <std::size_t N>
void skip_unused(UnusedBytes<N>& u, const PathSlot& p) {
  u.keep_first(p.samples, through(p.sample_count, MAX_PATH_SAMPLES));
}

template <std::size_t N>
void skip_unused(UnusedBytes<N>& u, const PathProfile& p) {
  const std::size_t used = through(p.last, MAX_PATH_SAMPLES);
  u.keep_first(p.s, used);
  u.keep_first(p.curvature, used);
  u.keep_first(p.heading, used);
}

// Rows 0..rows[q] of model q; a model of no rows (-1) keeps none.
template <std::size_t N>
void skip_unused(UnusedBytes<N>& u, const TrackTables& t, const std::array<int, VEHICLE_MODELS>& rows) {
  const auto used = [&rows](int q) {
    const int r = rows[static_cast<std::size_t>(q)];
    return r < 0 ? std::size_t{0} : through(r, MAX_PATH_STEPS);
  };
  for (int q = 0; q < VEHICLE_MODELS; ++q) u.keep_first(t.reference_track[q], used(q));
  for (int q = 0; q < VEHICLE_MODELS; ++q) u.keep_first(t.vehicle_track[q], used(q));
  for (int q = 0; q < VEHICLE_MODELS; ++q) u.keep_first(t.wheel_track[q], used(q));
  for (int q = 0; q < VEHICLE_MODELS; ++q) u.keep_first(t.track_deviation[q], used(q));
}

// Ranges a scene's copy leaves out: 4 per world slot and kind shape, 13 for the tracks, 4 + 1 per path.
constexpr std::size_t SCENE_RANGES = 4 * WORLD_SLOTS + 4 * (MAX_OBSTACLES + 1) + 13 + 4 + PATH_SLOTS;
constexpr std::size_t SESSION_RANGES = 2 + 3 + 4 * VEHICLE_MODELS;

}  // namespace

void copy_scene(Scene& to, const Scene& from) {
  UnusedBytes<SCENE_RANGES> u(&from);
  for (const WorldSlot& slot : from.world.slots) {
    skip_unused(u, slot.outline);
    skip_unused(u, slot.fills);
    skip_unused(u, slot.contour);
  }
  for (const KindShape& shape : from.kind_shapes) {
    skip_unused(u, shape.outline);
    skip_unused(u, shape.fills);
    skip_unused(u, shape.limit);
  }
  // A model whose tables do not hold the current plan keeps an older path: copied whole.
  std::array<int, VEHICLE_MODELS> rows{};
  for (int q = 0; q < VEHICLE_MODELS; ++q) {
    const int r = current_track_rows(from.free_steps, q);
    rows[static_cast<std::size_t>(q)] = r < 0 ? MAX_PATH_STEPS - 1 : r;
  }
  skip_unused(u, from.tracks, rows);
  u.keep_first(from.tracks.work, 0);  // written before it is read, model by model
  skip_unused(u, from.forward_samples);
  skip_unused(u, from.forward_profile);
  for (const PathSlot& path : from.paths) skip_unused(u, path);
  copy_used(to, from, u.ranges());
}

void copy_session(Session& to, const Session& from) {
  UnusedBytes<SESSION_RANGES> u(&from);
  // The levels held: count of them from the oldest on, round the ring.
  const SceneHistory& h = from.history;
  const auto size = h.ring.size();
  const auto oldest = static_cast<std::size_t>(std::clamp(h.oldest, 0, static_cast<int>(size) - 1));
  const auto held = static_cast<std::size_t>(std::clamp(h.count, 0, static_cast<int>(size)));
  if (oldest + held <= size) {
    u.skip(h.ring, 0, oldest);
    u.skip(h.ring, oldest + held, size);
  } else {
    u.skip(h.ring, oldest + held - size, oldest);
  }
  skip_unused(u, from.run_profile);
  const TravelRecords& t = from.travel;
  skip_unused(u, t.run_tracks, {t.run_rows, t.run_rows, t.run_rows});
  copy_used(to, from, u.ranges());
}

void restart_from(AppState& app, const AppState& start) {
  copy_scene(app.scene(), start.scene());
  copy_session(app.session, start.session);
}

std::unique_ptr<AppState> make_app_state() { return std::make_unique<AppState>(); }

}  // namespace agv
