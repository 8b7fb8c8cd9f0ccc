// What F2's route search found (app/route/route.h).
#pragma once

namespace agv {

enum class RouteStatus {
  FOUND,                  // the shortest route that keeps every limit asked for
  NO_ROUTE,               // no collision-free route at all
  ONLY_REVERSING_ROUTES,  // collision-free routes, each of which backs up somewhere
  NO_FEASIBLE_ROUTE,      // collision-free routes, none of which the vehicle can drive
};

}  // namespace agv
