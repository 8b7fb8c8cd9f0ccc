// The verdicts in the window (F8 in modes 'T' and 'A'): each path's in words beside the length table,
// the place where a path first fails with the footprint drawn there, the candidates that would collide.
#pragma once

#include <array>
#include <string_view>

#include "app/app_state.h"
#include "base/vehicle_profile.h"
#include "planning/verdict.h"
#include "render/canvas.h"

namespace agv {

// Mode 'A': the verdict lines, one per listed path, then the shortest forward path's when F4 shows it,
// from VERDICT_LINES_Y down in steps of 0.05 (under the run prompts, beside the table).
inline constexpr double VERDICT_LINES_X = 0.0;
inline constexpr double VERDICT_LINES_Y = 0.7;
// Mode 'T': the highlighted candidate's verdict, under the prompts.
inline constexpr double CANDIDATE_VERDICT_X = -0.1;
inline constexpr double CANDIDATE_VERDICT_Y = 0.7;
// The mark of a failure, and of a candidate that would collide.
inline constexpr Color VERDICT_MARK_COLOUR = COLOR_BLACK;
inline constexpr double VERDICT_MARK_SIZE = 0.02;     // view units, half the cross
inline constexpr double VERDICT_MARK_WIDTH = 0.0075;  // view units: 3 pixels
inline constexpr double FOOTPRINT_WIDTH = 0.005;      // view units: 2 pixels

// Under the shortest forward path's verdict: what it is.
inline constexpr std::string_view FORWARD_PATH_BOUND = "SF is the obstacle-free lower bound";

using VerdictText = std::array<char, 192>;

// The verdict in words, e.g. "body 0.04 m at s 7.3; clearance 0.12 m" (the first failure along the path
// first, with its s, then the other failed limits with their worst values), "feasible, clearance 0.8 m,
// body 0.213 m", or "crosses obstacle 3 at s 2.14" where the reference point enters an outline. Numbers
// with at most three decimals; kinks in degrees. prefix (e.g. "L1: ") comes first.
std::string_view verdict_words(const PathVerdict& v, std::string_view prefix, VerdictText& out);

// The outline of a footprint placed at pose (world metres), mapped like the paths.
void draw_footprint(Canvas& c, const Footprint& footprint, Pose pose, Vec2 origin, double zoom, double width,
                    Color colour);

// A cross centred on a view position.
void draw_verdict_mark(Canvas& c, Vec2 centre, double half, Color colour);

// Mode 'A' with F8: on the run path, the first failure's cross and the footprint there.
void draw_run_path_failure(const AppState& app, Canvas& c, Vec2 origin, double zoom);
// Mode 'A' with F8: the verdict lines.
void draw_verdict_lines(const AppState& app, Canvas& c);

// F4 with F8 in modes 'P', 'O' and 'T': where the shortest forward path first enters an outline, a
// cross and what it crosses (it is planned without obstacles).
void draw_forward_path_crossing(const AppState& app, Canvas& c, Vec2 origin, double zoom);

// Mode 'T' with F8 while a candidate is chosen: a cross on each candidate that would collide, drawn over
// the highlight; on the highlighted one its cusp dashes again, its first failure and footprint, and its
// verdict in words under the prompts.
void draw_candidate_verdicts(const AppState& app, Canvas& c, Vec2 origin, double zoom);
void draw_candidate_verdict_text(const AppState& app, Canvas& c);

}  // namespace agv
