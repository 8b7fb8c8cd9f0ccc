// The shortest forward path of bounded curvature between two poses: the best of the six words that can
// be optimal for a vehicle that only drives forward and turns no tighter than a radius (two arcs joined
// by a straight, four ways, and three arcs turning left-right-left or right-left-right).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "base/pose.h"

namespace agv {

inline constexpr int FORWARD_PATH_WORDS = 6;

// The words in evaluation order: the four turn-straight-turn words in the order the free-space path
// evaluates them, then the two three-turn words. Ties keep the earlier word.
enum class ForwardWord { LSR, LSL, RSR, RSL, LRL, RLR };

inline constexpr std::array<std::string_view, FORWARD_PATH_WORDS> FORWARD_WORD_NAMES = {"LSR", "LSL", "RSR",
                                                                                        "RSL", "LRL", "RLR"};
// Per word and segment: +1 left arc, 0 straight, -1 right arc.
inline constexpr std::array<std::array<int, 3>, FORWARD_PATH_WORDS> FORWARD_WORD_KINDS = {{
    {+1, 0, -1},
    {+1, 0, +1},
    {-1, 0, -1},
    {-1, 0, +1},
    {+1, -1, +1},
    {-1, +1, -1},
}};

struct ForwardPath {
  int word = -1;                   // ForwardWord index, -1 before any was computed
  std::array<double, 3> length{};  // metres, each >= 0 (an arc's length is radius times its angle)
  double total_length = 0.0;
  double radius = 0.0;
};

// Segment lengths of one word between the poses with turning radius r > 0; false when the word does not
// exist for them (the circles too close for a crossing straight, too far apart for three arcs).
bool forward_word(ForwardWord w, const Pose& start, const Pose& final_pose, double r,
                  std::array<double, 3>& length);

// The shortest of the six words. The radius is taken as its magnitude.
ForwardPath shortest_forward_path(const Pose& start, const Pose& final_pose, double radius);

// The pose reached after driving the path from start, computed in closed form per segment.
Pose forward_path_end(const Pose& start, const ForwardPath& path);

// Poses along the path from start to its end, evenly spaced about `step` apart within each segment (the
// step grows when the path would need more than out.size() poses). Returns the index of the last pose
// written, 0 for an empty output or path. Where given, s and curvature receive each pose's distance from
// the start (m) and its signed curvature (1/m; a pose where two segments meet takes the later one's).
int sample_forward_path(const Pose& start, const ForwardPath& path, double step, std::span<Pose> out,
                        std::span<double> s = {}, std::span<double> curvature = {});

}  // namespace agv
