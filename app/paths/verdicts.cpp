/*
 * Gathers a path's poses, arc lengths and curvatures in the scratch and hands them to judge_path.
 * prepare_verdicts must run first and again after the vehicle or the obstacles change, because the
 * judging functions read the scene and limits from the scratch as they find them. Stored paths get
 * their profile from path_profile; the forward path's is worked out here from its samples and
 * word. Both then go through judge.
 */
#include "app/paths/verdicts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "app/paths/path_profile.h"
#include "planning/forward_path.h"

namespace agv {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

int last_sample(const PathSlot& path) { return std::clamp(path.sample_count, 0, MAX_PATH_SAMPLES - 1); }

void copy_poses(const PathSlot& path, int last, VerdictScratch& scratch) {
  for (int j = 0; j <= last; ++j) {
    const PathSample& q = path.samples[at(j)];
    scratch.poses[at(j)] = Pose{q.x, q.y, q.heading};
  }
}

// Expects poses and profile filled for samples 0 to last, which makes last + 1 entries. The spans
// only view the scratch, so nothing is copied.
PathVerdict judge(VerdictScratch& scratch, int last, std::span<double> clearance, std::span<double> body) {
  const std::size_t n = at(last + 1);
  const VerdictPath path{std::span<const Pose>(scratch.poses.data(), n),
                         std::span<const double>(scratch.profile.s.data(), n),
                         std::span<const double>(scratch.profile.curvature.data(), n)};
  // Empty spans are passed on as they are, because first(n) on them would be out of range; a span
  // that is given must hold at least n values.
  return judge_path(scratch.scene, scratch.limits, path,
                    VerdictSampleOut{clearance.empty() ? clearance : clearance.first(n),
                                     body.empty() ? body : body.first(n)});
}

}  // namespace

VerdictLimits verdict_limits(const Scene& scene) {
  const VehicleProfile& v = scene.vehicle;
  VerdictLimits limits;
  limits.min_turning_radius = v.min_turning_radius;
  limits.clearance = v.clearance;
  set_footprint(limits, std::span<const Vec2>(v.footprint.points.data(), at(v.footprint.count)));
  return limits;
}

void prepare_verdicts(const AppState& app, VerdictScratch& scratch) {
  prepare_verdict_scene(app.scene().world, std::clamp(app.scene().obstacle_count, 0, MAX_OBSTACLES),
                        scratch.scene);
  scratch.limits = verdict_limits(app.scene());
}

PathVerdict judge_stored_path(const AppState& app, int p, VerdictScratch& scratch,
                              std::span<double> clearance, std::span<double> body_clearance) {
  const PathSlot& path = app.scene().paths[at(std::clamp(p, 0, PATH_SLOTS - 1))];
  // An empty path returns a default verdict and leaves the caller's clearance spans unwritten.
  if (path.sample_count <= 0) return PathVerdict{};
  const int last = last_sample(path);
  copy_poses(path, last, scratch);
  path_profile(app, p, scratch.profile);
  return judge(scratch, last, clearance, body_clearance);
}

PathVerdict judge_forward_path(const AppState& app, VerdictScratch& scratch, std::span<double> clearance,
                               std::span<double> body_clearance) {
  const PathSlot& path = app.scene().forward_samples;
  const ForwardPath& f = app.scene().forward_path;
  if (f.word < 0 || path.sample_count <= 0) return PathVerdict{};
  const int last = last_sample(path);
  copy_poses(path, last, scratch);
  const auto& kinds = FORWARD_WORD_KINDS[at(f.word)];
  PathProfile& out = scratch.profile;
  out.last = last;
  double s = 0.0;
  for (int j = 0; j <= last; ++j) {
    if (j > 0)
      s += std::hypot(path.samples[at(j)].x - path.samples[at(j - 1)].x,
                      path.samples[at(j)].y - path.samples[at(j - 1)].y);
    out.s[at(j)] = s;
    // The segment the sample lies on (a shared end belongs to the earlier one).
    int i = 0;
    // Moves on while s lies beyond the end of segment i. With lengths 2, 3 and 1, s = 2 stays on
    // segment 0, 2.5 falls on 1 and 5.5 on 2. The small margin keeps rounding from pushing a
    // shared end into the next segment, and i < 2 holds any excess on the last one.
    for (double end = f.length[0]; i < 2 && s > end + 1e-9; end += f.length[at(++i)]) {
    }
    // A kind of 0 is a straight with no curvature; otherwise the sign of the kind becomes the sign
    // of the curvature.
    out.curvature[at(j)] = kinds[at(i)] == 0 ? 0.0 : kinds[at(i)] / f.radius;
  }
  return judge(scratch, last, clearance, body_clearance);
}

}  // namespace agv
