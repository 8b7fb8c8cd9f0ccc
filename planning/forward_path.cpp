#include "planning/forward_path.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace agv {
namespace {

// Arc angles here are geometry, not a stored table: the stored TWO_PI lies 4e-9 short of a turn and would
// leave every arc that wraps that much short of the pose it must reach.
constexpr double FULL_TURN = 2 * std::numbers::pi;
// An angle this close below a whole turn is rounding noise around no turn at all.
constexpr double TURN_SLACK = 1e-12;

// The angle as a forward turn in [0, FULL_TURN); headings are never normalised, so it can be many turns off.
double forward_turn(double x) {
  double a = std::fmod(x, FULL_TURN);
  if (a < 0.0) a += FULL_TURN;
  return a >= FULL_TURN - TURN_SLACK * (1.0 + std::fabs(x)) ? 0.0 : a;
}

Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
double norm(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
double ang(Vec2 v) { return std::atan2(v.y, v.x); }

// The two turning circles of a pose: centres one radius to its left and to its right.
struct Circles {
  Vec2 left;
  Vec2 right;
};

Circles circles_of(const Pose& p, double r) {
  const double nx = -std::sin(p.theta);
  const double ny = std::cos(p.theta);
  return {{p.x + r * nx, p.y + r * ny}, {p.x - r * nx, p.y - r * ny}};
}

// Turn, straight, turn: the straight leaves the first circle at heading beta.
void csc(double a1, double straight, double a2, double r, std::array<double, 3>& length) {
  length = {r * forward_turn(a1), straight, r * forward_turn(a2)};
}

// Three arcs: circles a and b turn the same way (left when sign is +1), the middle circle the other way,
// touching both. Of its two places the one giving the shorter path is taken.
bool ccc(Vec2 a, Vec2 b, int sign, double ths, double thf, double r, std::array<double, 3>& length) {
  const Vec2 v = sub(b, a);
  const double d = norm(v);
  if (d > 4 * r || d == 0.0) return false;
  const double h = std::sqrt(std::max(0.0, 4 * r * r - d * d / 4));
  const Vec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const Vec2 perp{-v.y / d, v.x / d};
  double best = std::numeric_limits<double>::infinity();
  for (const double side : {1.0, -1.0}) {
    const Vec2 c{mid.x + side * h * perp.x, mid.y + side * h * perp.y};
    // Heading where the first circle hands over to the middle one, and where the middle one hands over.
    const double b1 = ang(sub(c, a)) + sign * (std::numbers::pi / 2);
    const double b2 = ang(sub(b, c)) - sign * (std::numbers::pi / 2);
    const std::array<double, 3> l = {r * forward_turn(sign * (b1 - ths)), r * forward_turn(sign * (b1 - b2)),
                                     r * forward_turn(sign * (thf - b2))};
    const double total = l[0] + l[1] + l[2];
    if (total < best) {
      best = total;
      length = l;
    }
  }
  return true;
}

// One segment driven forward from p.
Pose drive(const Pose& p, int kind, double length, double r) {
  if (kind == 0) return {p.x + length * std::cos(p.theta), p.y + length * std::sin(p.theta), p.theta};
  const double theta = p.theta + kind * (length / r);
  return {p.x + kind * r * (std::sin(theta) - std::sin(p.theta)),
          p.y - kind * r * (std::cos(theta) - std::cos(p.theta)), theta};
}

// One word's lengths from the poses' circles, computed once per query by the caller.
bool word_lengths(ForwardWord w, const Circles& s, const Circles& f, double ths, double thf, double r,
                  std::array<double, 3>& length) {
  switch (w) {
    case ForwardWord::LSR: {
      // The straight crosses between the circles: v = L u - 2r n in the straight's frame (u, n).
      const Vec2 v = sub(f.right, s.left);
      const double d = norm(v);
      if (d < 2 * r) return false;
      const double straight = std::sqrt(d * d - 4 * r * r);
      const double beta = ang(v) + std::atan2(2 * r, straight);
      csc(beta - ths, straight, beta - thf, r, length);
      return true;
    }
    case ForwardWord::LSL: {
      const Vec2 v = sub(f.left, s.left);
      const double beta = ang(v);
      csc(beta - ths, norm(v), thf - beta, r, length);
      return true;
    }
    case ForwardWord::RSR: {
      const Vec2 v = sub(f.right, s.right);
      const double beta = ang(v);
      csc(ths - beta, norm(v), beta - thf, r, length);
      return true;
    }
    case ForwardWord::RSL: {
      const Vec2 v = sub(f.left, s.right);
      const double d = norm(v);
      if (d < 2 * r) return false;
      const double straight = std::sqrt(d * d - 4 * r * r);
      const double beta = ang(v) - std::atan2(2 * r, straight);
      csc(ths - beta, straight, thf - beta, r, length);
      return true;
    }
    case ForwardWord::LRL:
      return ccc(s.left, f.left, +1, ths, thf, r, length);
    case ForwardWord::RLR:
      return ccc(s.right, f.right, -1, ths, thf, r, length);
  }
  return false;
}

}  // namespace

bool forward_word(ForwardWord w, const Pose& start, const Pose& final_pose, double r,
                  std::array<double, 3>& length) {
  assert(r > 0.0);
  return word_lengths(w, circles_of(start, r), circles_of(final_pose, r), start.theta, final_pose.theta, r,
                      length);
}

ForwardPath shortest_forward_path(const Pose& start, const Pose& final_pose, double radius) {
  ForwardPath best;
  const double r = std::fabs(radius);
  if (!(r > 0.0) || !std::isfinite(r)) return best;
  best.radius = r;
  const Circles s = circles_of(start, r);
  const Circles f = circles_of(final_pose, r);
  double best_total = std::numeric_limits<double>::infinity();
  for (int w = 0; w < FORWARD_PATH_WORDS; ++w) {
    std::array<double, 3> length{};
    if (!word_lengths(static_cast<ForwardWord>(w), s, f, start.theta, final_pose.theta, r, length)) continue;
    double total = length[0] + length[1];
    total += length[2];
    if (total < best_total) {
      best_total = total;
      best.word = w;
      best.length = length;
      best.total_length = total;
    }
  }
  return best;
}

Pose forward_path_end(const Pose& start, const ForwardPath& path) {
  Pose p = start;
  if (path.word < 0) return p;
  const auto& kind = FORWARD_WORD_KINDS[static_cast<std::size_t>(path.word)];
  for (int i = 0; i < 3; ++i) p = drive(p, kind[i], path.length[i], path.radius);
  return p;
}

int sample_forward_path(const Pose& start, const ForwardPath& path, double step, std::span<Pose> out,
                        std::span<double> s, std::span<double> curvature) {
  if (out.empty()) return 0;
  out[0] = start;
  const auto measure = [&](int j, double distance, double k) {
    const auto at = static_cast<std::size_t>(j);
    if (at < s.size()) s[at] = distance;
    if (at < curvature.size()) curvature[at] = k;
  };
  measure(0, 0.0, 0.0);
  if (path.word < 0 || !(step > 0.0)) return 0;
  const auto& kind = FORWARD_WORD_KINDS[static_cast<std::size_t>(path.word)];
  const auto intervals = [&](double size) {
    long long n = 0;
    for (double l : path.length) n += l > 0.0 ? static_cast<long long>(std::ceil(l / size)) : 0;
    return n;
  };
  const long long room = static_cast<long long>(out.size()) - 1;
  // Each segment needs at most one interval more than its share of the total length.
  if (intervals(step) > room) step = path.total_length / static_cast<double>(std::max(1LL, room - 3));
  int at = 0;
  Pose p = start;
  double before = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double l = path.length[i];
    if (!(l > 0.0)) continue;
    const int n = static_cast<int>(std::ceil(l / step));
    const double k = kind[i] / path.radius;
    // A sample where two segments meet belongs to the later one.
    measure(at, before, k);
    for (int j = 1; j <= n && at < room; ++j) {
      out[static_cast<std::size_t>(++at)] = drive(p, kind[i], l * j / n, path.radius);
      measure(at, before + l * j / n, k);
    }
    p = drive(p, kind[i], l, path.radius);
    before += l;
  }
  return at;
}

}  // namespace agv
