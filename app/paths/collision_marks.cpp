/*
 * Probes stored paths sample by sample against the clearance scene and keeps one collision mark
 * per path slot. A built path is walked piece by piece, so that a sample is probed with the
 * exemptions its piece allows. A cached mark is measured again only when the path's generation or
 * the clearance generation has moved on; the latter advances when a bitwise comparison finds the
 * obstacles, the frame or the vehicle's clearance changed. The clearance scene has to be prepared
 * before the first path of an update is probed.
 */
#include "app/paths/collision_marks.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/paths/path_generations.h"
#include "app/paths/path_pieces.h"
#include "app/paths/path_speed.h"

namespace agv {

bool path_collides(const ClearanceScene& scene, const PathSlot& path, int p) {
  const int last = path.sample_count;
  if (last <= 0) return false;
  ClearanceProbe probe(scene);
  auto run_clear = [&](int from, int to, ExemptMask first, ExemptMask inner, ExemptMask end) {
    for (int i = from; i <= to && i <= last; ++i) {
      const PathSample& s = path.samples[static_cast<std::size_t>(i)];
      // When from equals to, the single sample takes the first mask and never the end mask, which
      // is why a tangent without intervals puts both of its contours into first. A piece cut off
      // by last does not reach its end mask either.
      const ExemptMask exempt = i == from ? first : (i == to ? end : inner);
      if (!probe.clear(Vec2{s.x, s.y}, exempt)) return false;
    }
    return true;
  };
  if (is_free_space_copy(path, p)) return !run_clear(0, last, 0u, 0u, 0u);

  // An arc along an obstacle is exempt from that obstacle; a tangent's ends from the contours they touch
  // (both ends from both when it has a single sample).
  const PieceWalk walk = walk_pieces(path, last, [&](const PathPiece& piece) {
    const ChainStep& step = path.steps[static_cast<std::size_t>(piece.step)];
    const int to = piece.first + piece.n;
    switch (piece.kind) {
      case PieceKind::START_ARC:
      case PieceKind::CLOSING_ARC:
        return run_clear(piece.first, to, 0u, 0u, 0u);
      case PieceKind::CONTOUR_ARC: {
        const ExemptMask on = exempt_bit(step.first_slot);
        return run_clear(piece.first, to, on, on, on);
      }
      case PieceKind::TANGENT:
        // With 5 intervals from slot 1 to slot 2, the first sample is exempt from 1, the next four
        // from nothing and the sixth from 2, so a tangent that cuts through one of its own
        // obstacles is still found.
        return run_clear(
            piece.first, to,
            exempt_bit(step.first_slot) | (step.tangent_samples == 0 ? exempt_bit(step.second_slot) : 0u), 0u,
            exempt_bit(step.second_slot));
    }
    return true;
  });
  if (walk.stopped) return true;
  if (walk.closed) return false;
  // Samples beyond what the steps account for are checked without exemption.
  return walk.end < last && !run_clear(walk.end, last, 0u, 0u, 0u);
}

namespace {

// What prepare_clearance reads, compared bitwise.
bool same_clearance(const Scene& scene, const ClearanceSource& c) {
  const int count = std::min(scene.obstacle_count, MAX_OBSTACLES);
  // Comparing bit patterns lets a NaN match itself; 0.0 against -0.0 counts as a change, which
  // costs only a new measurement.
  if (c.obstacle_count != count || std::bit_cast<std::uint64_t>(c.vehicle_clearance) !=
                                       std::bit_cast<std::uint64_t>(scene.vehicle.clearance))
    return false;
  for (int k = 1; k <= count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const WorldSlot& slot = scene.world.slots[i];
    if (c.present[i] != holds_obstacle(slot)) return false;
    if (!c.present[i]) continue;
    const int n = slot.outline.count;
    // The counts are compared first, so memcmp reads only entries that keep_clearance stored. The
    // range is n + 1 points, the same as the copy there.
    if (c.outline_count[i] != n || std::memcmp(c.outlines[i].data(), slot.outline.points.data(),
                                               sizeof(Vec2) * static_cast<std::size_t>(n + 1)) != 0)
      return false;
  }
  const ContourTable& frame = scene.world.slots[FRAME_SLOT].contour;
  return c.frame_count == frame.count &&
         std::memcmp(c.frame.data(), frame.points.data(),
                     sizeof(Vec2) * static_cast<std::size_t>(frame.count)) == 0;
}

// Has to store exactly what same_clearance compares, or a change would go unseen or every update
// would measure again. A slot without an obstacle keeps its old outline, which is not read while
// present is false.
void keep_clearance(const Scene& scene, ClearanceSource& c) {
  const int count = std::min(scene.obstacle_count, MAX_OBSTACLES);
  c.obstacle_count = count;
  c.vehicle_clearance = scene.vehicle.clearance;
  for (int k = 1; k <= count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const WorldSlot& slot = scene.world.slots[i];
    c.present[i] = holds_obstacle(slot);
    if (!c.present[i]) continue;
    c.outline_count[i] = slot.outline.count;
    std::copy_n(slot.outline.points.begin(), slot.outline.count + 1, c.outlines[i].begin());
  }
  const ContourTable& frame = scene.world.slots[FRAME_SLOT].contour;
  c.frame_count = frame.count;
  std::copy_n(frame.points.begin(), frame.count, c.frame.begin());
}

}  // namespace

void update_collision_marks(AppState& app) { update_collision_marks(app, path_generations(app)); }

void update_collision_marks(AppState& app, const PathGenerations& generations) {
  PathCache& cache = app.scratch.paths;
  // Generation 0 means that no snapshot was kept yet, so the first update stores one and moves to
  // 1.
  if (cache.clearance_generation == 0 || !same_clearance(app.scene(), cache.clearance)) {
    keep_clearance(app.scene(), cache.clearance);
    ++cache.clearance_generation;
  }
  // The probe is prepared only for a path measured again: a key that moves nothing prepares none.
  bool prepared = false;
  for (int p = 0; p < PATH_SLOTS; ++p) {
    const auto i = static_cast<std::size_t>(p);
    bool mark = false;
    if (p <= app.scene().path_number && app.scene().paths[i].sample_count > 0) {
      const unsigned long generation = generations[i];
      if (cache.collides_generation[i] != generation ||
          cache.collides_world[i] != cache.clearance_generation) {
        if (!prepared) {
          prepare_clearance(app.scene().world, std::min(app.scene().obstacle_count, MAX_OBSTACLES),
                            app.scratch.route.clearance, app.scene().vehicle.clearance);
          prepared = true;
        }
        cache.collides[i] = path_collides(app.scratch.route.clearance, app.scene().paths[i], p);
        cache.collides_generation[i] = generation;
        cache.collides_world[i] = cache.clearance_generation;
      }
      mark = cache.collides[i];
    }
    app.scene().collides[i] = mark;
  }
}

}  // namespace agv
