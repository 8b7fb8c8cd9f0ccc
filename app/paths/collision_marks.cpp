#include "app/paths/collision_marks.h"

#include <algorithm>
#include <cstddef>

#include "app/paths/path_pieces.h"

namespace agv {

bool path_collides(const ClearanceScene& scene, const PathSlot& path, int p) {
  const int last = path.sample_count;
  if (last <= 0) return false;
  ClearanceProbe probe(scene);
  auto run_clear = [&](int from, int to, ExemptMask first, ExemptMask inner, ExemptMask end) {
    for (int i = from; i <= to && i <= last; ++i) {
      const PathSample& s = path.samples[static_cast<std::size_t>(i)];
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

void update_collision_marks(AppState& app) {
  RouteWorkspace& ws = app.scratch.route;
  prepare_clearance(app.scene().world, std::min(app.scene().obstacle_count, MAX_OBSTACLES), ws.clearance,
                    app.scene().vehicle.clearance);
  for (int p = 0; p < PATH_SLOTS; ++p) {
    app.scene().collides[static_cast<std::size_t>(p)] =
        p <= app.scene().path_number &&
        path_collides(ws.clearance, app.scene().paths[static_cast<std::size_t>(p)], p);
  }
}

}  // namespace agv
