/*
 * Picks the cheapest of twelve arc-and-straight candidates joining two poses and cuts it into time
 * steps for three vehicle models. plan_free_space_path calls evaluate_free_path_words, which
 * derives one Frames from the poses; the word functions read it and return either segment lengths
 * with their sum as cost or a large marker cost. The lowest cost wins, its lengths go into the
 * path, and split_free_path divides each segment's driving time per model. No state outlives a
 * call, but the evaluation order matters, because two words are computed only after a related one
 * has failed.
 */
#include "planning/free_space.h"

#include <cmath>

#include "base/constants.h"
#include "base/vehicle_profile.h"

namespace agv {
namespace {

// Compared with the cross product of two unit headings, which is the sine of the angle between
// them, so opposite headings count as parallel too.
constexpr double PARALLEL_LIMIT = 1e-08;

using Word = FreePathWord;

Word built(double a, double b, double c, double radius) {
  Word w;
  w.length = {a, b, c};
  w.cost = a + b + c;
  w.radius = radius;
  return w;
}

// The lengths stay zero and the cost alone tells that the word failed, so test the cost before
// using the lengths.
Word with_cost(double cost) {
  Word w;
  w.cost = cost;
  return w;
}

Vec2 add(Vec2 a, double s, Vec2 b) { return {a.x + s * b.x, a.y + s * b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 scale(Vec2 a, double s) { return {a.x * s, a.y * s}; }
Vec2 neg(Vec2 a) { return {-a.x, -a.y}; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
double norm(Vec2 a) { return std::sqrt(dot(a, a)); }
Vec2 rotate(Vec2 a, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {c * a.x - s * a.y, s * a.x + c * a.y};
}
double ang(Vec2 v) { return std::atan2(v.y, v.x); }
double wrap(double x) { return x < 0 ? x + TWO_PI : x; }
double angle_between(Vec2 p, Vec2 q) { return std::atan2(cross(p, q), dot(p, q)); }

// Whole turns are taken off with the stored TWO_PI, 4e-9 short of a true turn, so an angle that is
// really a multiple of a turn (a heading turned round by the keys, or a zero arc with rounding noise
// below zero) lands just under TWO_PI. Within this slack per turn it is no turn at all.
constexpr double TURN_SLACK = 1e-8;

// Arc angle as a forward turn in [0, TWO_PI). Headings are never normalised, so a heading difference
// can be many turns off; fmod is exact, and values already in range come back bit for bit.
double forward_turn(double x) {
  if (x >= 0.0 && x < TWO_PI - TURN_SLACK) return x;
  double r = std::fmod(x, TWO_PI);
  if (r < 0.0) r += TWO_PI;
  // For x = -1e-12 the addition above gives a value just under TWO_PI, and this returns 0;
  // otherwise a vanishing arc would become a full circle of length TWO_PI * R. The slack grows
  // with the number of turns removed, as the constant's error does.
  const double slack = TURN_SLACK * (1.0 + std::fabs(x) / TWO_PI);
  return r < TWO_PI - slack ? r : 0.0;
}

// Heading difference as the turn of a single forward arc, in (-PI, PI].
double reduced_difference(double d) {
  // fmod keeps the sign of d, so the remainder lies within one turn of zero and a single
  // correction is enough: 3/2 PI comes back as -PI/2.
  double r = std::fmod(d, TWO_PI);
  if (r > PI) {
    r -= TWO_PI;
  } else if (r <= -PI) {
    r += TWO_PI;
  }
  return r;
}

// cls and crs are the centres of the left and right turning circles through the start, clf and crf
// those through the final pose.
struct Frames {
  Vec2 s, f;    // positions
  Vec2 hs, hf;  // headings
  Vec2 ns, nf;  // left normals
  Vec2 cls, crs, clf, crf;
  double ths = 0.0, thf = 0.0;
  double R = PATH_RADIUS;  // of the turning circles
};

Frames make_frames(const Pose& start, const Pose& final_pose, double radius) {
  const double R = radius;
  Frames fr;
  fr.R = R;
  fr.s = {start.x, start.y};
  fr.f = {final_pose.x, final_pose.y};
  fr.ths = start.theta;
  fr.thf = final_pose.theta;
  fr.hs = {std::cos(fr.ths), std::sin(fr.ths)};
  fr.hf = {std::cos(fr.thf), std::sin(fr.thf)};
  fr.ns = {-std::sin(fr.ths), std::cos(fr.ths)};
  fr.nf = {-std::sin(fr.thf), std::cos(fr.thf)};
  fr.cls = add(fr.s, R, fr.ns);
  fr.crs = add(fr.s, -R, fr.ns);
  fr.clf = add(fr.f, R, fr.nf);
  fr.crf = add(fr.f, -R, fr.nf);
  return fr;
}

// The crossing straight touches both circles, so it needs centres at least 2R apart; w points from
// the left centre to its tangent point. With R = 1, start (0, 0) and final (4, 2), both heading 0,
// the centres are (0, 1) and (4, 1): D = 4, a = 60 degrees, each arc turns 30 degrees and the
// straight is sqrt(16 - 4) = 3.46.
Word word_lsr(const Frames& fr) {
  const double R = fr.R;
  const Vec2 v = sub(fr.crf, fr.cls);
  const double D = norm(v);
  if (D < 2 * R) return with_cost(NOT_FEASIBLE_COST);
  const double a = std::acos(2 * R / D);
  const Vec2 u = scale(v, 1.0 / D);
  const Vec2 w = rotate(u, -a);
  const double phi1 = forward_turn(angle_between(neg(fr.ns), w));
  const double phi2 = forward_turn(angle_between(neg(fr.nf), w));
  return built(R * phi1, std::sqrt(D * D - (2 * R) * (2 * R)), R * phi2, R);
}

Word word_slr(const Frames& fr) {
  const double R = fr.R;
  const Vec2 v = sub(fr.crf, fr.cls);
  const double b = dot(v, fr.hs);
  const double q = dot(v, v) - 4 * R * R;
  // Driving straight by t carries the left centre along hs until it is 2R from crf, which gives t
  // * t - 2 * b * t + q = 0. When word_lsr fails for D < 2R, q is negative, so the root is real
  // and this solution is the positive one.
  const double t = b + std::sqrt(b * b - q);
  const Vec2 cm = add(fr.cls, t, fr.hs);
  const double psi = wrap(ang(sub(fr.crf, cm)));
  const double a1 = forward_turn(HALF_PI + psi - fr.ths);
  const double a2 = forward_turn(HALF_PI + psi - fr.thf);
  return built(t, R * a1, R * a2, R);
}

Word word_lsl(const Frames& fr) {
  const double R = fr.R;
  const Vec2 v = sub(fr.clf, fr.cls);
  const double D = norm(v);
  // Equal circles turned the same way have a tangent parallel to their line of centres and just as
  // long, so psi is the heading on the straight.
  const double psi = ang(v);
  const double a1 = forward_turn(psi - fr.ths);
  const double a2 = forward_turn(fr.thf - psi);
  return built(R * a1, D, R * a2, R);
}

Word word_rsr(const Frames& fr) {
  const double R = fr.R;
  const Vec2 v = sub(fr.crf, fr.crs);
  const double D = norm(v);
  const double psi = ang(v);
  const double a1 = forward_turn(fr.ths - psi);
  const double a2 = forward_turn(psi - fr.thf);
  return built(R * a1, D, R * a2, R);
}

Word word_rsl(const Frames& fr) {
  const double R = fr.R;
  const Vec2 v = sub(fr.clf, fr.crs);
  const double D = norm(v);
  if (D < 2 * R) return with_cost(NOT_FEASIBLE_COST);
  const double a = std::acos(2 * R / D);
  // Heading on the straight: the line of centres turned right by the angle whose sine is 2R / D.
  const double psi = ang(v) + a - HALF_PI;
  const double a1 = forward_turn(fr.ths - psi);
  const double a2 = forward_turn(fr.thf - psi);
  return built(R * a1, D * std::sin(a), R * a2, R);
}

Word word_srl(const Frames& fr) {
  const double R = fr.R;
  const Vec2 v = sub(fr.clf, fr.crs);
  const double b = dot(v, fr.hs);
  const double q = dot(v, v) - 4 * R * R;
  // Mirror of word_slr: the right centre moves along hs until it is 2R from clf, and q < 0 again
  // makes t real and positive.
  const double t = b + std::sqrt(b * b - q);
  const Vec2 cm = add(fr.crs, t, fr.hs);
  const double psi = ang(sub(fr.clf, cm));
  const double a1 = forward_turn(HALF_PI - psi + fr.ths);
  const double a2 = forward_turn(HALF_PI - psi + fr.thf);
  return built(t, R * a1, R * a2, R);
}

Word word_lrs(const Frames& fr) {
  const double R = fr.R;
  const Vec2 m = sub(fr.cls, fr.crf);
  const double h = dot(m, fr.nf);
  if ((2 * R) * (2 * R) - h * h < 0) return with_cost(NOT_FEASIBLE_COST);
  const double g = -dot(m, fr.hf);
  double sq = std::sqrt((2 * R) * (2 * R) - h * h);
  if (g < 0) sq = -sq;
  // The second circle's centre lies on the line through crf along hf, 2R from cls. Q is the foot
  // of the perpendicular from cls on that line and sq the signed way from Q to the centre; of the
  // two crossings, the sign of g takes the one on the final pose's side.
  const Vec2 Q = add(fr.cls, -h, fr.nf);
  const Vec2 c3 = add(Q, sq, fr.hf);
  const Vec2 w = scale(sub(c3, fr.cls), 1.0 / (2 * R));
  const Vec2 t2 = add(c3, R, fr.nf);
  const double phi1 = forward_turn(angle_between(neg(fr.ns), w));
  const double phi2 = forward_turn(angle_between(neg(fr.nf), w));
  const Vec2 e = sub(fr.f, t2);
  // The last straight must run forward along the final heading. If e is exactly zero the quotient
  // is NaN, the test is false and the word stays with a zero straight.
  if (dot(e, fr.hf) / norm(e) < 0) return with_cost(REJECTED_COST);
  return built(R * phi1, R * phi2, norm(e), R);
}

Word word_rls(const Frames& fr) {
  const double R = fr.R;
  const Vec2 m = sub(fr.clf, fr.crs);
  const double h = dot(m, fr.nf);
  if ((2 * R) * (2 * R) - h * h < 0) return with_cost(NOT_FEASIBLE_COST);
  const double g = dot(m, fr.hf);
  double sq = std::sqrt((2 * R) * (2 * R) - h * h);
  if (g < 0) sq = -sq;
  const Vec2 Q = add(fr.crs, h, fr.nf);
  const Vec2 c3 = add(Q, sq, fr.hf);
  const Vec2 w = scale(sub(c3, fr.crs), 1.0 / (2 * R));
  const Vec2 t2 = add(c3, -R, fr.nf);
  const double phi1 = forward_turn(angle_between(w, fr.ns));
  const double phi2 = forward_turn(angle_between(w, fr.nf));
  const Vec2 e = sub(fr.f, t2);
  if (dot(e, fr.hf) / norm(e) < 0) return with_cost(REJECTED_COST);
  return built(R * phi1, R * phi2, norm(e), R);
}

// Words 8 to 11: straight, one arc tangent to both heading lines, straight. At most one is evaluated.
void single_arc_words(const Frames& fr, std::array<Word, FREE_PATH_WORDS>& words) {
  const double k = cross(fr.hs, fr.hf);
  if (std::fabs(k) < PARALLEL_LIMIT) {
    for (int w = 8; w < 12; ++w) words[w] = with_cost(REJECTED_COST);
    return;
  }
  const Vec2 d = sub(fr.f, fr.s);
  // Solves d = t1 * hs + t2 * hf: t1 is the way from the start to the crossing of the heading
  // lines, t2 from there to the final pose. A negative one would mean reversing.
  const double t1 = cross(d, fr.hf) / k;
  const double t2 = -cross(d, fr.hs) / k;
  if (t1 < 0 || t2 < 0) {
    words[8] = with_cost(REJECTED_COST);
    return;
  }
  // Reduced, the sign of D is the side the heading lines turn to (that of k), so r comes out positive.
  const double D = reduced_difference(fr.thf - fr.ths);
  int w = 8;
  double r = 0.0;
  if (D < 0 && t1 <= t2) {
    // Also takes the exact tie t1 == t2, which as word 8 would turn left on a negative radius.
    w = 9;
    r = t1 / std::tan(-D / 2);
    words[w] = built(0, -D * r, t2 - t1, r);
  } else if (D > 0 && t2 < t1) {
    w = 10;
    r = t2 / std::tan(D / 2);
    words[w] = built(t1 - t2, D * r, 0, r);
  } else if (D < 0 && t2 < t1) {
    w = 11;
    r = t2 / std::tan(-D / 2);
    words[w] = built(t1 - t2, -D * r, 0, r);
  } else {
    // An arc tangent to both lines touches them r * tan(D / 2) from the crossing, and the shorter
    // side fixes r. For D = PI/2, t1 = 2 and t2 = 3, r is 2, the arc 3.14 and the last straight 1.
    r = t1 / std::tan(D / 2);
    words[w] = built(0, D * r, t2 - t1, r);
  }
  // A wider arc than fr.R is allowed and keeps its own radius; a tighter one is not drivable.
  if (std::fabs(r) < fr.R) words[w] = with_cost(NOT_FEASIBLE_COST);
}

}  // namespace

void evaluate_free_path_words(const Pose& start, const Pose& final_pose,
                              std::array<FreePathWord, FREE_PATH_WORDS>& words, double radius) {
  const Frames fr = make_frames(start, final_pose, radius);
  words = {};

  words[0] = word_lsr(fr);
  // word_slr relies on centres closer than 2R to have a real root, so it has to wait for
  // word_lsr's result.
  words[1] = words[0].cost >= NOT_FEASIBLE_COST ? word_slr(fr) : with_cost(NOT_FEASIBLE_COST);
  words[2] = word_lsl(fr);
  words[3] = word_rsr(fr);
  words[4] = word_rsl(fr);
  words[5] = words[4].cost >= NOT_FEASIBLE_COST ? word_srl(fr) : with_cost(NOT_FEASIBLE_COST);
  words[6] = word_lrs(fr);
  words[7] = word_rls(fr);
  single_arc_words(fr, words);
}

StepSplit split_duration(double duration, double dt) {
  const double a = std::fabs(duration);
  if (a < STEP_EPSILON) return {0.0, 0};
  // The count is rounded down and the steps stretched to fill the duration exactly: 0.05 at dt
  // 0.02 gives 2 steps of 0.025. The epsilon lets a duration just short of a multiple reach it, so
  // 0.05995 gives 3 steps, not 2.
  const int n = static_cast<int>((a + STEP_EPSILON) / dt);
  if (n == 0) return {duration, 1};
  return {duration / n, n};
}

PlanStatus split_free_path(const FreeSpacePath& path, FreePathSteps& steps) {
  for (int i = 0; i < 3; ++i) {
    for (int q = 0; q < 3; ++q) {
      double T = path.length[i] / REFERENCE_SPEED;
      // Model 2's reference point moves at v cos(phi) on arcs.
      if (q == 1 && path.kind[i] != 0)
        T = path.length[i] / (std::cos(path.path_steer_angle) * REFERENCE_SPEED);
      const StepSplit s = split_duration(T, TIME_STEP);
      steps.step[q][i] = s.h;
      steps.count[q][i] = s.n;
    }
  }
  for (int q = 0; q < 3; ++q) {
    steps.count[q][STEP_TOTAL] = steps.count[q][0] + steps.count[q][1] + steps.count[q][2];
    if (steps.count[q][STEP_TOTAL] >= MAX_PATH_STEPS) return PlanStatus::TOO_LONG;
  }
  return PlanStatus::FITS;
}

PlanStatus plan_free_space_path(const Pose& start, const Pose& final_pose, FreeSpacePath& path,
                                FreePathSteps& steps, double radius, double wheelbase) {
  std::array<Word, FREE_PATH_WORDS> words{};
  evaluate_free_path_words(start, final_pose, words, radius);

  int chosen = 0;
  double best = REJECTED_COST;
  for (int w = 0; w < FREE_PATH_WORDS; ++w) {
    // The strict comparison keeps the earlier word on a tie and can never choose a REJECTED_COST
    // word.
    if (words[w].cost < best) {
      best = words[w].cost;
      chosen = w;
    }
  }

  const Word& c = words[chosen];
  path.word = chosen;
  path.kind = FREE_PATH_WORD_KINDS[chosen];
  path.length = c.length;
  path.total_length = c.cost;
  path.radius = c.radius;
  path.path_curvature = 1.0 / path.radius;
  path.path_steer_angle = std::atan2(wheelbase, path.radius);
  path.wheelbase = wheelbase;
  for (int i = 0; i < 3; ++i) {
    // Curvature and steering are stored as magnitudes; the turning side is in kind alone, so a
    // user has to multiply by it.
    path.curvature[i] = path.kind[i] != 0 ? 1.0 / path.radius : 0.0;
    path.steer_angle[i] = path.kind[i] != 0 ? path.path_steer_angle : 0.0;
  }

  return split_free_path(path, steps);
}

}  // namespace agv
