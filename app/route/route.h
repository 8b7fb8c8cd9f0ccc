// The shortest collision-free route from P0 to Pf among the paths mode 'T' can build (F2).
#pragma once

#include <string_view>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "app/paths/collision_marks.h"

namespace agv {

// Searches the graph of every usable pair's candidates on the workspace's own tables; the scene is left as
// it is. Returns false when no collision-free route exists; otherwise app.scratch.route holds it (route_steps
// moves, or the single -1 of the free-space path, and route_length).
bool find_shortest_route(AppState& app);

// F2 in mode 'T': finds the route and builds it into the current path slot by typing its pairs and
// accepting its candidates, exactly as the user would (tangent state 2, the last step ending at F).
// Without a route: ui.no_route_found = true and nothing else changes.
// Without a drivable route while forward_only is set, but with routes that have a cusp:
// ui.only_reversing_routes = true and the status line says ONLY_REVERSING_ROUTES; nothing is stored.
bool compute_shortest_route(AppState& app);

inline constexpr std::string_view ONLY_REVERSING_ROUTES = "Only routes with a reversal";

// The F2 key: compute_shortest_route and its notice (the caller refreshes the marks). Always redraws.
KeyResult route_key(AppState& app);

}  // namespace agv
