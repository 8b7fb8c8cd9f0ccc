/*
 * Checks listed paths sample by sample against the obstacles and stores one collision flag per
 * path slot. The update prepares the shared clearance data first, because the path checks probe
 * it. A chained path is walked step by step, an arc and then a tangent, so that samples touching
 * the obstacle they round or meet can be exempted from it.
 */
#include "app/collision_marks.h"

#include <algorithm>
#include <cstddef>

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
  const ChainStep& first = path.steps[0];
  const bool plain = p == FREE_SPACE_PATH ||
                     (first.first_slot == START_CIRCLES_SLOT && first.second_slot == FINAL_CIRCLES_SLOT);
  if (plain) return !run_clear(0, last, 0u, 0u, 0u);

  // Pieces in the order the builder appends them; consecutive pieces share their joining sample.
  int at = 0;
  for (int s = 0; s < MAX_CHAIN_STEPS && at < last; ++s) {
    const ChainStep& step = path.steps[static_cast<std::size_t>(s)];
    if (s > 0 && path.steps[static_cast<std::size_t>(s - 1)].second_slot == FINAL_CIRCLES_SLOT) {
      return !run_clear(at, at + step.arc_samples, 0u, 0u, 0u);  // the closing arc to Pf
    }
    const ExemptMask on_first = s == 0 ? 0u : exempt_bit(step.first_slot);
    if (!run_clear(at, at + step.arc_samples, on_first, on_first, on_first)) return true;
    // With 10 arc and 5 tangent samples the arc covers 0..10, the tangent 10..15, and the next arc
    // starts at 15.
    at += step.arc_samples;
    // A tangent of no samples is one point on both slots, and run_clear applies only the first
    // mask there, so that mask carries both exemptions.
    if (!run_clear(
            at, at + step.tangent_samples,
            exempt_bit(step.first_slot) | (step.tangent_samples == 0 ? exempt_bit(step.second_slot) : 0u), 0u,
            exempt_bit(step.second_slot))) {
      return true;
    }
    at += step.tangent_samples;
  }
  // Samples beyond what the steps account for are checked without exemption.
  return at < last && !run_clear(at, last, 0u, 0u, 0u);
}

void update_collision_marks(AppState& app) {
  RouteWorkspace& ws = app.route;
  prepare_clearance(app.world, std::min(app.ui.obstacle_count, MAX_OBSTACLES), ws.clearance);
  for (int p = 0; p < PATH_SLOTS; ++p) {
    // Slots past path_number get false, which clears marks left by a longer list.
    app.collides[static_cast<std::size_t>(p)] =
        p <= app.ui.path_number && path_collides(ws.clearance, app.paths[static_cast<std::size_t>(p)], p);
  }
}

}  // namespace agv
