// Preallocated scratch of the shortest-route search (F2) and of the collision marks, kept in the AppState
// so that neither allocates a table on the key path.
#pragma once

#include <array>

#include "app/records.h"
#include "base/constants.h"
#include "base/indexed_heap.h"
#include "geometry/tables.h"
#include "planning/collision.h"
#include "planning/tangents.h"
#include "planning/verdict.h"

namespace agv {

// Contours a route may run along: the obstacles and the frame.
inline constexpr int MAX_ROUTE_CONTOURS = MAX_OBSTACLES + 1;
// One move per candidate of every pair (S or a contour first, a contour or F second), self tangents twice.
inline constexpr int MAX_ROUTE_MOVES =
    (MAX_ROUTE_CONTOURS + 1) * (MAX_ROUTE_CONTOURS + 1) * MAX_PAIR_TANGENTS +
    MAX_ROUTE_CONTOURS * MAX_PAIR_TANGENTS;
// The free-space path (the pair S F) as one more terminal state.
inline constexpr int MAX_ROUTE_STATES = MAX_ROUTE_MOVES + 1;

// One accepted candidate: the step the accept key would build from it, with its fixed pieces measured.
struct RouteMove {
  int first_slot = 0;     // 14 or a contour
  int second_slot = 0;    // a contour or 15
  int candidate = 0;      // index in the pair's candidate list
  bool reversed = false;  // a self tangent used from its second index to its first
  int depart = 0;         // touching indices as the step stores them
  int arrive = 0;
  int direction = 1;  // of the arc along first_slot that ends at depart (steps after the first)
  double tangent_length = 0.0;
  int tangent_samples = 0;
  double heading = 0.0;      // heading of the tangent's samples
  bool has_heading = false;  // false for a tangent of length 0, which keeps the heading before it
  bool clear = false;        // the tangent's samples keep the clearance
  bool reverses_at_end =
      false;  // the start arc runs against the tangent, or the tangent against the closing arc
  double end_arc_length = 0.0;  // the start arc (first_slot 14) or the closing arc (second_slot 15)
  int end_arc_samples = 0;
  bool end_arc_clear = true;
};

// Dijkstra label of a state: the best path found so far that ends with the state's move.
struct RouteLabel {
  double length = 0.0;
  int samples = 0;       // sample_count of that path
  int steps = 0;         // ChainSteps it uses
  double heading = 0.0;  // heading of its last sample
  int previous = -1;     // state before, -1 for the first step
};

struct RouteSearchStats {
  int pairs = 0;              // common-tangent scans run
  int threads = 0;            // threads they were handed to
  long long evaluations = 0;  // tangency errors evaluated by the scans
  int moves = 0;
  int settled = 0;           // states taken from the queue (the last search)
  int searches = 0;          // Dijkstra runs: one, and one more after each infeasible route
  int judged = 0;            // routes whose verdict was taken
  int bans = 0;              // pieces and junctions ruled out by those verdicts
  long long placements = 0;  // footprint placements the verdicts made
};

// Where a sample of a trial route comes from, so that a verdict's failure there can be pinned on the part
// of the graph that decides it: a move alone (its start arc, tangent and closing arc, or the free-space
// path), a point of an arc along a contour travelled in a direction, or a step (its arc and tangent with
// the move before it).
struct SampleOrigin {
  int step = 0;
  int move = 0;  // >= 0: decided by this move alone; ARC_SAMPLE or STEP_SAMPLE otherwise
  int slot = 0;  // ARC_SAMPLE: the contour, its reduced index and the travel direction
  int index = 0;
  int direction = 1;
};
inline constexpr int ARC_SAMPLE = -1;
inline constexpr int STEP_SAMPLE = -2;

// Arcs that cover samples start, start + direction, ... (intervals + 1 of them, reduced indices) of a
// contour with the contour's own heading fail the verdict whatever comes before or after.
struct ArcBan {
  int start = 0;
  int intervals = 0;
  int next = -1;  // next ban of the same contour and direction
};
// The move `to` may not follow the state it is listed under.
struct StepBan {
  int to = 0;
  int next = -1;
};
inline constexpr int MAX_ROUTE_BANS = 4096;

// Why the routes a feasible search turned down fail.
struct RouteRefusal {
  int routes = 0;                            // infeasible routes turned down
  std::array<int, VERDICT_KINDS> by_kind{};  // their first failures, by kind
  VerdictReason first_body;                  // the first failure of the body's clearance met, if any
  VerdictReason first_clearance;             // and of the reference point's
  int shortest_steps = 0;                    // the shortest turned-down route's moves
  std::array<int, MAX_CHAIN_STEPS> shortest{};
  PathVerdict verdict;   // its whole verdict, taken once the search has ended without a route
  bool gave_up = false;  // the bans ran out of room before the search ended
};

struct RouteWorkspace {
  // F2's settings, which route_problem (app/route/route.h) hands to the search in its problem; the search
  // itself reads the problem alone.
  // Threads for the tangent scans, checks and verdicts: 0 uses every core, 1 runs the search on the
  // calling thread alone. They run on the state's pool (AppState::route_workers), which start_up sizes to
  // this.
  int threads = 0;
  // Routes with a cusp (app/paths/cusps.h) are left out when set, as F2 does by default: where a tangent
  // meets an arc that runs back from it (the accept key's direction rule lets an arc along a contour run
  // back from where the tangent arrived). Cleared, every path the builder can make counts.
  bool forward_only = true;

  // Routes whose verdict for the scene's vehicle fails (curvature, kinks, the body's or the point's
  // clearance, cusps where forward_only is set) are left out when set, as F2 does by default: the search
  // takes the shortest route, judges it, rules out the part of the graph its first failure pins down and
  // searches again. Cleared, the shortest collision-free route by the reference point counts.
  bool feasible_only = true;

  ClearanceScene clearance;
  // The search's own candidates and merged circle slots, so the scene's tables stay as the user left them.
  TangentTable tangents;
  ContourTable start_circles;
  ContourTable final_circles;
  // The scan bounds of every contour the scans read (the usable contours and the four turning circles),
  // prepared once per search: scan_bounds[scan_entry[k]] for slot k.
  std::array<ContourScanBounds, MAX_ROUTE_CONTOURS + 4> scan_bounds{};
  std::array<int, WORLD_SLOTS> scan_entry{};
  // blocked[k][i]: points of contour k before index i that lie too close to another obstacle or outside
  // the frame, over the doubled index range (merged slots: over their own range 0..count).
  std::array<std::array<int, MAX_CONTOUR_POINTS + 1>, WORLD_SLOTS> blocked{};
  // arc_steps[arc_entry[k]][i]: the chord from point i to point i + 1 (modulo the count) of the usable
  // contour k, measured once per search so that the search sums an arc's chords without measuring them.
  std::array<std::array<double, MAX_CONTOUR_POINTS>, MAX_ROUTE_CONTOURS> arc_steps{};
  std::array<int, WORLD_SLOTS> arc_entry{};
  // The running sums of those chords from where the state being expanded arrives, along its contour
  // (arc_sums[0]) and against it ([1]): arc_sums[d][n] for n up to arc_sums_count[d], which has reached
  // point arc_sums_at[d].
  std::array<std::array<double, MAX_CONTOUR_POINTS + 1>, 2> arc_sums{};
  std::array<int, 2> arc_sums_count{};
  std::array<int, 2> arc_sums_at{};
  // candidate_clear[k][l][j]: the tangent of candidate j of scan (k, l) keeps the clearance, checked with
  // the scans (a start or final circle's candidate at its place on the merged circles); of a self pair
  // (k, k) the scene's candidate run from its first index, reversed_clear[k][j] from its second.
  std::array<std::array<std::array<bool, MAX_PAIR_TANGENTS>, WORLD_SLOTS>, WORLD_SLOTS> candidate_clear{};
  std::array<std::array<bool, MAX_PAIR_TANGENTS>, WORLD_SLOTS> reversed_clear{};

  int move_count = 0;
  std::array<RouteMove, MAX_ROUTE_MOVES> moves{};
  // Moves grouped by first slot: first_moves[k] .. first_moves[k + 1] - 1 start on slot k.
  std::array<int, WORLD_SLOTS + 1> first_moves{};

  // Bans from the verdicts of turned-down routes: whole moves (and the free-space path, state move_count),
  // arc windows per contour and direction (0: along the contour, 1: against it), and step junctions.
  std::array<bool, MAX_ROUTE_STATES> banned{};
  std::array<std::array<int, 2>, WORLD_SLOTS> arc_ban_head{};
  int arc_ban_count = 0;
  std::array<ArcBan, MAX_ROUTE_BANS> arc_bans{};
  std::array<int, MAX_ROUTE_STATES> step_ban_head{};
  int step_ban_count = 0;
  std::array<StepBan, MAX_ROUTE_BANS> step_bans{};
  RouteRefusal refusal;

  // A trial route built as the accept key builds it (without touching the scene), its samples' origins
  // and what its verdict reads.
  PathSlot trial;
  std::array<SampleOrigin, MAX_PATH_SAMPLES> origins{};
  PathProfile trial_profile;
  std::array<Pose, MAX_PATH_SAMPLES> trial_poses{};
  VerdictScene verdict_scene;
  VerdictLimits verdict_limits;

  std::array<RouteLabel, MAX_ROUTE_STATES> labels{};
  std::array<bool, MAX_ROUTE_STATES> settled{};
  // States queued by label length.
  IndexedHeap<MAX_ROUTE_STATES> queue;

  // The route found last: its moves in order (a single -1 for the free-space path), and its length.
  int route_steps = 0;
  std::array<int, MAX_CHAIN_STEPS> route{};
  double route_length = 0.0;
  RouteSearchStats stats;
};

}  // namespace agv
