// The verdict on a sampled path for one vehicle: can it drive it? The largest curvature and the kinks
// against its tightest turn, the clearance of its reference point and of its swept footprint from every
// obstacle outline and the wall, and the cusps. A value in, a result out: no scene state is kept.
#pragma once

#include <array>
#include <span>

#include "base/constants.h"
#include "base/job_pool.h"
#include "base/pose.h"
#include "base/vehicle_profile.h"
#include "geometry/tables.h"
#include "planning/collision.h"

namespace agv {

// A heading change above this is a reversal. Tangent junctions turn by almost nothing or by almost half a
// turn; the sharpest corner a limit contour has (the concave corners of the angular shapes) turns a
// quarter turn, which is driven, not reversed. Three eighths of a turn lies well clear of both.
inline constexpr double REVERSAL_TURN = 0.75 * PI;  // rad
// True when travelling in direction `to` right after `from` reverses the path; headings modulo whole turns.
bool heading_reverses(double from, double to);

// A heading change at a single sample above this is a kink: twice the mismatch the sampling leaves where a
// tangent meets a contour (up to about 2.5 degrees), well below a concave corner's quarter turn, and above
// the step of any arc of 0.23 m radius or more sampled every 0.02 m. A kink's curvature is its heading
// change over the chord to the sample before.
inline constexpr double KINK_ANGLE = 5.0 * PI / 180.0;  // rad
// Relative: arcs of exactly the vehicle's tightest radius pass, though their curvature measured over the
// sampled points (heading change over the chords) comes out up to about (step angle)^2 / 24 higher.
inline constexpr double CURVATURE_TOLERANCE = 1e-3;
// Between two samples the footprint is placed so often that none of its points moves more than this from
// one placement to the next (the motion taken as a straight move and an even turn); a placement is also
// made at every sample. An obstacle the swept body reaches deeper than half of it is never missed, and
// the reported body clearance is at most that much above the true one.
inline constexpr double SWEEP_STEP = 0.005;  // m

// What the verdict reads of a vehicle profile.
struct VerdictLimits {
  double min_turning_radius = LIMIT_OFFSET;  // m
  double clearance = LIMIT_OFFSET;           // m, of the reference point
  // The body must keep this much and never touch an outline; the reference point keeps clearance less
  // CLEARANCE_TOLERANCE (the sampled limit contours lie that close).
  double body_margin = 0.0;  // m
  // Cusps are counted but do not fail the path (a search told to allow routes that back up).
  bool cusps_allowed = false;
  // The footprint in the vehicle frame (x forward, the reference point at the origin), counter-clockwise,
  // footprint_count vertices and entry footprint_count repeating entry 0.
  int footprint_count = 0;
  std::array<Vec2, MAX_FOOTPRINT_VERTICES + 1> footprint{};
};

// Copies a simple polygon in as the footprint, counter-clockwise whichever way it was given.
void set_footprint(VerdictLimits& limits, std::span<const Vec2> vertices);

// The outlines of the obstacles and of the wall as drawn. An obstacle outline is read in place from its
// world slot; the wall is the band between the frame's outer and inner squares.
// An outline's edges in runs of OUTLINE_CHUNK, each with the box of its points: a footprint's distance
// and its vertex's winding test pass over a run whose box is out of their reach with one comparison.
inline constexpr int OUTLINE_CHUNK = 16;
struct OutlineChunks {
  int count = 0;
  std::array<BoundingBox, MAX_OUTLINE_POINTS / OUTLINE_CHUNK + 1> boxes{};
};

struct VerdictScene {
  const WorldContours* world = nullptr;
  int obstacle_count = 0;
  std::array<BoundingBox, MAX_OBSTACLES + 1> boxes{};  // index 1..obstacle_count
  std::array<OutlineChunks, MAX_OBSTACLES + 1> chunks{};
  // Slots 1..obstacle_count that hold an outline (a removed obstacle leaves its number vacant).
  std::array<bool, MAX_OBSTACLES + 1> present{};
  // The field inside the wall, closed counter-clockwise, and the wall's outer square.
  std::array<Vec2, 5> field{};
  std::array<Vec2, 5> wall_outer{};
};

void prepare_verdict_scene(const WorldContours& world, int obstacle_count, VerdictScene& scene);

enum class VerdictKind { CURVATURE, KINK, CLEARANCE, BODY, CUSP };
inline constexpr int VERDICT_KINDS = 5;
const char* verdict_kind_name(VerdictKind kind);  // "curvature", "kink", "clearance", "body", "cusp"

// One failed limit: where it first fails (sample, s), the worst value over the whole path and the limit.
// curvature 1/m against 1/min_turning_radius; kink: the largest heading change at a single sample (rad)
// against KINK_ANGLE; clearance and body: the smallest distance (m) against the limit; cusp: the number of
// reversals against 0. slot: the obstacle (1..7) or FRAME_SLOT for the wall of the worst clearance.
struct VerdictReason {
  VerdictKind kind = VerdictKind::CURVATURE;
  int sample = 0;
  double s = 0.0;
  double value = 0.0;
  double limit = 0.0;
  int slot = 0;
};

struct PathVerdict {
  bool judged = false;  // false: no path (fewer than one sample)
  bool feasible = true;
  int reason_count = 0;
  std::array<VerdictReason, VERDICT_KINDS> reasons{};  // in kind order
  double max_curvature = 0.0;                          // 1/m, kinks included
  double max_kink = 0.0;                               // rad
  double min_clearance = 0.0;                          // m, of the reference point
  int clearance_slot = 0;
  double min_body_clearance = 0.0;  // m, of the swept footprint (0 where it overlaps)
  int body_slot = 0;
  int cusps = 0;
  int placements = 0;       // footprint placements made (samples and between them)
  int exact_distances = 0;  // polygon distances measured for them (the rest were bounded away)
};

// The path: n samples with their distance s and signed curvature (1/m; along contours the contour's own).
struct VerdictPath {
  std::span<const Pose> samples;
  std::span<const double> s;
  std::span<const double> curvature;
};

// Per-sample outputs, each empty or as long as the path: the clearance of the reference point and of the
// footprint placed at the sample.
struct VerdictSampleOut {
  std::span<double> clearance;
  std::span<double> body_clearance;
};

// WHOLE_PATH measures every figure over the whole path; FIRST_FAILURE stops at the first sample where a
// limit fails and measures distances only where they could fail, so its minima are not the path's (the
// route search's use: is it feasible, and where does it first fail).
enum class VerdictMode { WHOLE_PATH, FIRST_FAILURE };

PathVerdict judge_path(const VerdictScene& scene, const VerdictLimits& limits, const VerdictPath& path,
                       const VerdictSampleOut& out = {}, VerdictMode mode = VerdictMode::WHOLE_PATH);

// judge_path's FIRST_FAILURE verdict with the path cut into runs of about VERDICT_PART_SAMPLES samples
// judged side by side on the pool (at most `helpers` of its helpers beside the calling thread; without a
// pool on the calling thread alone): the same verdict to the bit, but for exact_distances, which counts
// the distances measured and so depends on where the runs start.
inline constexpr int VERDICT_PART_SAMPLES = 48;
inline constexpr int MAX_VERDICT_PARTS = 64;
PathVerdict judge_path_in_parts(const VerdictScene& scene, const VerdictLimits& limits,
                                const VerdictPath& path, JobPool* pool, int helpers);

// The reason of a kind in v, or nullptr.
const VerdictReason* find_reason(const PathVerdict& v, VerdictKind kind);

// The footprint of limits placed at pose, closed (count + 1 entries).
void place_footprint(const VerdictLimits& limits, Pose pose, std::span<Vec2> out);

}  // namespace agv
