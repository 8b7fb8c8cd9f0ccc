// The shortest collision-free route from P0 to Pf among the paths mode 'T' can build (F2): a problem in,
// a result out, and the F2 key that builds the route it finds.
#pragma once

#include <array>
#include <string_view>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "app/paths/collision_marks.h"
#include "app/route/route_status.h"
#include "base/job_pool.h"

namespace agv {

// What the search is asked: the scene it reads (its contours and tangent tables, the poses' turning
// circles and free-space path, the vehicle), which routes count, and the threads it runs on.
struct RouteProblem {
  const Scene* scene = nullptr;
  // Routes with a cusp (app/paths/cusps.h) are left out when set.
  bool forward_only = true;
  // Routes whose verdict for the scene's vehicle fails are left out when set.
  bool feasible_only = true;
  int threads = 0;          // 0: every core; 1: the calling thread alone
  JobPool* pool = nullptr;  // the helpers of the other threads; without one the calling thread runs alone
};

// What it found. For FOUND the route: its moves in order (indices in the workspace's moves, which stay as
// the search left them; a single -1 for the free-space path) and its length. The refusal says why the
// collision-free routes a feasible search took were turned down (NO_FEASIBLE_ROUTE names it).
struct RouteResult {
  RouteStatus status = RouteStatus::NO_ROUTE;
  int steps = 0;
  std::array<int, MAX_CHAIN_STEPS> moves{};
  double length = 0.0;
  RouteRefusal refusal;
};

// Searches the graph of every usable pair's candidates on the workspace's own tables; the scene is only
// read. Without a route it tells the three cases apart: routes the vehicle cannot drive, routes that all
// back up somewhere (searched again allowing cusps, where forward_only is set), none at all. The
// workspace keeps the route found as well (route_steps, route, route_length: none without one).
RouteResult plan_route(const RouteProblem& problem, RouteWorkspace& ws);

// F2's problem for the state as it stands: its scene, the workspace's settings and the state's pool.
RouteProblem route_problem(const AppState& app);

// plan_route on the state's problem: true when a route was found.
bool find_shortest_route(AppState& app);

// F2 in mode 'T' without its "No collision-free route" notice: plans the route, keeps its status in
// ui.route_status and builds a route found into the current path slot with the path builder's own
// operations, exactly as the user's keys would (tangent state 2, the last step ending at F). Routes
// that all back up: the status line says ONLY_REVERSING_ROUTES; routes the vehicle cannot drive: it says
// what blocks them. Nothing is stored without a route.
bool compute_shortest_route(AppState& app);

inline constexpr std::string_view ONLY_REVERSING_ROUTES = "Only routes with a reversal";

// The F2 key: compute_shortest_route and its notice (the caller refreshes the marks). Always redraws.
KeyResult route_key(AppState& app);

}  // namespace agv
