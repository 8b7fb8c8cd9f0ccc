// One variant evaluated as the window would: its document through the real loader, then F2 (the
// shortest collision-free route whose verdict is feasible for the scene's vehicle), then the route's
// measures and its verdict.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/paths/verdicts.h"

namespace agv::batch {

// What became of a variant.
inline constexpr std::string_view STATUS_OK = "ok";                        // a route was found
inline constexpr std::string_view STATUS_NO_ROUTE = "no_route";            // none exists
inline constexpr std::string_view STATUS_REVERSAL_ONLY = "reversal_only";  // only routes that back up
// Collision-free routes exist, but the vehicle can drive none (the reason names the limit).
inline constexpr std::string_view STATUS_NO_FEASIBLE = "no_feasible_route";
inline constexpr std::string_view STATUS_REFUSED = "refused";  // the loader refused the scene
// Not evaluated at all (the scene file unreadable, or the evaluation itself failed).
inline constexpr std::string_view STATUS_ERROR = "error";

// True for the statuses that mean the variant could not be evaluated (rather than "no route").
bool failed_to_evaluate(std::string_view status);

struct VariantRow {
  long variant = 0;
  std::string seed;  // the variant's seed in decimal; empty for a scene file given as it is
  std::string status;
  std::string reason;  // the loader's refusal or the status line's notice; empty when ok
  bool has_route = false;
  double length = 0.0;       // m
  double travel_time = 0.0;  // s, the route's travel time under the vehicle's limits
  // The route's verdict: the largest |curvature| (kinks included), the smallest clearance of the
  // reference point and of the swept footprint from the outlines and the wall.
  double max_curvature = 0.0;       // 1/m
  double min_clearance = 0.0;       // m
  double min_body_clearance = 0.0;  // m
  int steps = 0;                    // tangent steps of the route (0: the free-space path)
  int samples = 0;                  // the route's last sample index
  bool operator==(const VariantRow&) const = default;
};

// One per thread: a state made once, and a pristine copy of it that every variant starts from, so that
// a row depends on its document alone and never on the variants evaluated before it on that thread.
class Evaluator {
 public:
  Evaluator();
  // Loads `scene` (a document's bytes), runs F2 and measures its route. With saved given, it receives
  // the scene document with the route stored (empty when the scene was refused).
  VariantRow evaluate(std::string_view scene, std::string* saved);

 private:
  std::unique_ptr<AppState> pristine_;
  std::unique_ptr<AppState> work_;
  std::unique_ptr<VerdictScratch> verdict_;
};

}  // namespace agv::batch
