// The common-tangent scan written plainly, step by step, evaluating every cell the walk passes. Tests and
// benchmarks compare the program's scan with it: both must give the same tables, and this one's count
// of error evaluations is the baseline.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "geometry/tables.h"

namespace agv::reference {

// Upper bound, in radians, on the spread of a cell for the walk to take it up.
inline constexpr double THRESHOLD = 0.1;
inline constexpr int RAW_CAPACITY = 50;
inline constexpr int LAST = MAX_CONTOUR_POINTS - 1;

// In the k position these slots skip snapping and the crossing test, but their tangents must pass
// the forward test; slots 12 and 13 get the same treatment in the l position.
inline bool start_circle(int k) { return k == 10 || k == 11; }
inline bool final_circle(int k) { return k == 12 || k == 13; }

// Angle between two undirected lines, 0 to HALF_PI: directions half a turn apart count as equal.
// For 0.1 and 3.2, d is 3.1, which folds to about 0.04.
inline double diff(double u, double v) {
  double d = std::fabs(u - v);
  while (d > PI) d = d - PI;
  if (d > HALF_PI) d = PI - d;
  return d;
}

// Sum of the two largest pairwise differences, so it is zero when all three directions agree and
// at most PI. Directions 0, 0.02 and 0.05 give 0.02, 0.03 and 0.05, hence 0.08.
inline double spread(double u1, double u2, double u3) {
  double d1 = diff(u1, u2);
  double d2 = diff(u2, u3);
  double d3 = diff(u3, u1);
  double best = d1 + d2;
  if (d2 + d3 > best) best = d2 + d3;
  if (d3 + d1 > best) best = d3 + d1;
  return best;
}

// An index above LAST yields the last stored point. Negative indices are not clamped, so callers
// add the contour's count before asking.
inline Vec2 pt(const ContourTable& c, int i) { return c.points[i > LAST ? LAST : i]; }
inline double xprod(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline Vec2 minus(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }

// State of one scan of contour k (rows) against contour l (columns). The list and marks are not
// reset by run, so a Scan serves a single run; w is held by reference and must outlive it.
struct Scan {
  const WorldContours& w;
  int k;
  int l;
  long long evaluations = 0;

  const WorldSlot& K() const { return w.slots[k]; }
  const WorldSlot& L() const { return w.slots[l]; }

  // Error of a cell: how far the two contour directions and the line joining the points are from
  // being parallel. Indices go to the tables unclamped, so both must be at most LAST.
  double e(int i, int j) {
    ++evaluations;
    Vec2 p1 = K().contour.points[i];
    Vec2 p2 = L().contour.points[j];
    double phi = std::atan2(p2.y - p1.y, p2.x - p1.x);
    return spread(K().contour.angles[i], L().contour.angles[j], phi);
  }

  // bi, bj, best
  void descend(int i, int j, int& bi, int& bj, double& best) {
    // Greater than any spread, so the first row is accepted. Row minima 0.08, 0.05, 0.06 from row
    // 40 stop at row 42 and give bi = 41.
    best = 100;
    bi = i;
    bj = j;
    int r = i;
    while (true) {
      if (r > LAST) {
        bi = r - 1;
        return;
      }
      double m = 100;
      // Every row starts again at the entry column j, not at the column found in the row above, so
      // bj never falls left of j.
      int col = j;
      while (col <= LAST) {
        double v = e(r, col);
        // Equal errors move on, both here and between rows, so a flat stretch ends at its far
        // side.
        if (v <= m) {
          m = v;
          col = col + 1;
        } else {
          break;
        }
      }
      if (m <= best) {
        best = m;
        bj = col - 1;
        r = r + 1;
      } else {
        bi = r - 1;
        return;
      }
    }
  }

  static bool pinned(const WorldSlot& s, int idx) {
    for (int p = 0; p < s.pinned_points.count; ++p)
      if (s.pinned_points.items[p] == idx) return true;
    return false;
  }

  struct Snapped {
    int I, J, RI, RJ;
    double error;
  };

  // Turns the descent's cell into a candidate (I, J) and a resume cell (RI, RJ). A point inside a
  // run moves to one of the run's ends, while the resume cell goes to the run's last point so that
  // the walk leaves the run behind.
  Snapped snap(int bi, int bj) {
    const ContourTable& ck = K().contour;
    const ContourTable& cl = L().contour;
    int nk = ck.count, nl = cl.count;
    int I = bi, J = bj;
    // Indices from the count upwards repeat the contour's beginning: with nk = 360, row 365
    // becomes 5. RI and RJ keep the unwrapped numbering.
    if (bi >= nk) I = bi - nk;
    if (bj >= nl) J = bj - nl;
    int RI = bi, RJ = bj;
    if (!start_circle(k)) {
      if (pinned(K(), bi)) {
        I = bi;
      } else {
        for (int m = 0; m < K().runs.count; ++m) {
          int f = K().runs.items[m].first, g = K().runs.items[m].last;
          if (f <= I && I <= g) {
            Vec2 Q = pt(cl, J), F = pt(ck, f), G = pt(ck, g);
            double qf = std::sqrt((F.x - Q.x) * (F.x - Q.x) + (F.y - Q.y) * (F.y - Q.y));
            double qg = std::sqrt((G.x - Q.x) * (G.x - Q.x) + (G.y - Q.y) * (G.y - Q.y));
            if (qf < qg) {
              int h = f - 20;
              if (h < 0) h = h + nk;
              Vec2 H = pt(ck, h);
              // Q is the point on the other contour and H lies 20 points beyond the nearer end F.
              // If F and H are on opposite sides of the line from Q to the far end G, that line
              // would cut the contour, so F is taken, otherwise G.
              if (xprod(minus(G, Q), minus(F, Q)) * xprod(minus(G, Q), minus(H, Q)) <= 0)
                I = f;
              else
                I = g;
            } else {
              int h = g + 20;
              if (h > nk) h = h - nk;
              Vec2 H = pt(ck, h);
              if (xprod(minus(F, Q), minus(G, Q)) * xprod(minus(F, Q), minus(H, Q)) <= 0)
                I = g;
              else
                I = f;
            }
            // Adding nk keeps the resume row from going back. With nk = 360, bi = 365 and a run 3
            // to 8, RI becomes 368.
            RI = g < bi ? g + nk : g;
          }
        }
      }
    }
    if (!final_circle(l)) {
      if (pinned(L(), bj)) {
        J = bj;
      } else {
        int J1 = J;
        for (int m = 0; m < L().runs.count; ++m) {
          int f = L().runs.items[m].first, g = L().runs.items[m].last;
          if (f <= J1 && J1 <= g) {
            Vec2 Q = pt(ck, I), F = pt(cl, f), G = pt(cl, g);
            double qf = std::sqrt((F.x - Q.x) * (F.x - Q.x) + (F.y - Q.y) * (F.y - Q.y));
            double qg = std::sqrt((G.x - Q.x) * (G.x - Q.x) + (G.y - Q.y) * (G.y - Q.y));
            if (qf < qg) {
              int h = f - 20;
              if (h < 0) h = h + nl;
              Vec2 H = pt(cl, h);
              if (xprod(minus(G, Q), minus(F, Q)) * xprod(minus(G, Q), minus(H, Q)) <= 0)
                J = f;
              else
                J = g;
            } else {
              int h = g + 20;
              if (h > nl) h = h - nl;
              Vec2 H = pt(cl, h);
              if (xprod(minus(F, Q), minus(G, Q)) * xprod(minus(F, Q), minus(H, Q)) <= 0)
                J = g;
              else
                J = f;
            }
            RJ = g < bj ? g + nl : g;
          }
        }
      }
    }
    // The error is evaluated anew at the snapped cell, since it can differ from the descent's
    // best; this adds to the evaluation count.
    return {I, J, RI, RJ, e(I, J)};
  }

  struct Raw {
    int I, J;
    double error;
  };
  std::array<Raw, RAW_CAPACITY> list{};
  int count = 0;  // raw candidates in the working list
  int valid = 0;  // of them, those that pass validation (before the cut at 20)
  // Last duplicate and last resume mark; 10000 stands for none.
  int dupA = 10000, dupB = 10000;
  int markA = 10000, markB = 10000;

  static bool close(int i, int j, int a, int b) { return std::abs(i - a) < 5 && std::abs(j - b) < 5; }

  // Adds a candidate or folds it into the last one listed. Comparing with the previous duplicate
  // too lets a chain of close finds count as one even when it drifts away from the listed cell.
  void enter(const Snapped& s) {
    bool dup = false;
    if (count > 0) {
      if (close(s.I, s.J, list[count - 1].I, list[count - 1].J)) dup = true;
      if (close(s.I, s.J, markA, markB)) dup = true;
      if (close(s.I, s.J, dupA, dupB)) dup = true;
    }
    if (dup) {
      // A fold keeps the cell of smaller error.
      if (s.error < list[count - 1].error) list[count - 1] = {s.I, s.J, s.error};
      dupA = s.I;
      dupB = s.J;
    } else {
      if (count < RAW_CAPACITY) {
        list[count] = {s.I, s.J, s.error};
        count = count + 1;
      }
      dupA = 10000;
      dupB = 10000;
    }
    // After a find resuming from (40, 70) the mark is (41, 80), so a next find at (41, 82) is a
    // duplicate although its column is 12 away.
    markA = s.RI + 1;
    markB = s.RJ + 10;
  }

  // The walk over rows; fills the working list.
  void walk() {
    int nk = K().contour.count, nl = L().contour.count;
    int i0 = 0;
    while (i0 <= nk) {
      int i = i0;
      int dcol = -1;
      int j = 2;
      double Eprev = 0, Ecur = 0, Enew = 0;
      double v0 = e(i, 0);
      if (v0 < THRESHOLD) {
        dcol = 0;
      } else {
        double v1 = e(i, 1);
        if (v1 < THRESHOLD) {
          dcol = 0;
        } else {
          Eprev = v0;
          Ecur = v1;
        }
      }
      while (true) {
        if (dcol < 0) {
          // Looks for a strict local minimum whose right neighbour is also within the threshold:
          // 0.12, 0.05, 0.09 at columns 30 to 32 give dcol = 31. Running to nl + 2 catches minima
          // at the seam where the contour closes.
          for (; j <= nl + 2; ++j) {
            Enew = e(i, j);
            if (Eprev > Ecur && Ecur < Enew && Enew <= THRESHOLD) {
              dcol = j - 1;
              break;
            }
            Eprev = Ecur;
            Ecur = Enew;
          }
          if (dcol < 0) break;  // the row passed column nl + 2
        }
        int bi, bj;
        double best;
        descend(i, dcol, bi, bj, best);
        Snapped s = snap(bi, bj);
        enter(s);
        // Tested after enter, so the last candidate is still recorded.
        if (s.RI > nk + 2) return;
        // The search goes on in the resume row, to the right of the find; the rows passed over are
        // not scanned again.
        i = s.RI;
        dcol = -1;
        if (s.RJ + 10 > nl + 1) break;  // the resumed row ends at once
        // window seeded with the candidate's error and e(RI, RJ + 10); next column RJ + 11
        Eprev = s.error;
        Ecur = e(i, s.RJ + 10);
        j = s.RJ + 11;
      }
      i0 = i + 1;
    }
  }

  // Within a quarter turn of phi, whatever the number of whole turns in a.
  bool forward(double a, double phi) const {
    // A stored angle of 6.2 and phi = 0.1 differ by 6.1, but one turn less leaves about 0.18,
    // which is forward.
    return std::fabs(a - phi) <= HALF_PI || std::fabs(a + TWO_PI - phi) <= HALF_PI ||
           std::fabs(a - TWO_PI - phi) <= HALF_PI || std::fabs(std::remainder(a - phi, TWO_PI)) <= HALF_PI;
  }

  bool keep(const Raw& r) const {
    const ContourTable& ck = K().contour;
    const ContourTable& cl = L().contour;
    int nk = ck.count, nl = cl.count;
    Vec2 P1 = pt(ck, r.I), P2 = pt(cl, r.J);
    double a1 = ck.angles[r.I], a2 = cl.angles[r.J];
    // 1, 2: forward on the circles
    double phi = std::atan2(P2.y - P1.y, P2.x - P1.x);
    if (phi < 0) phi = phi + TWO_PI;
    if (start_circle(k) && !forward(a1, phi)) return false;
    if (final_circle(l) && !forward(a2, phi)) return false;
    // 3: contour k crossing, seen from P2
    if (!start_circle(k)) {
      Vec2 d = minus(P1, P2);
      double L2 = d.x * d.x + d.y * d.y;
      // The check starts past the tangent point, and past the whole run if that point is the run's
      // first, because the contour there lies almost along the tangent.
      int s = r.I;
      for (int m = 0; m < K().runs.count; ++m)
        if (s == K().runs.items[m].first) s = K().runs.items[m].last;
      s = s + 6;
      Vec2 u = minus(pt(ck, s), P2);
      double zprev = xprod(d, u);
      // When the tangent point is the run's last, the round is shortened by the run's length, so
      // it stops before reaching the run again.
      int M = nk;
      for (int m = 0; m < K().runs.count; ++m)
        if (K().runs.items[m].last == r.I) M = M - (K().runs.items[m].last - K().runs.items[m].first);
      // Every fourth point is sampled. With M = 208, t goes to 49 and the last q is 202 points
      // past r.I, 6 short of coming round to it.
      for (int t = 1; t < (M - 8) / 4; ++t) {
        int q = s + 4 * t;
        if (q > nk) q = q - nk;
        Vec2 v = minus(pt(ck, q), P2);
        double z = xprod(d, v);
        double v2 = v.x * v.x + v.y * v.y;
        // A sign change of the cross product means the contour crossed the tangent's line. It
        // counts if the point is ahead of P2, nearer than P1 and not close to P2; 0.03 is a
        // squared distance, about 0.17.
        if (d.x * v.x + d.y * v.y >= 0 && v2 < L2 && v2 > 0.03 && zprev * z < 0 && std::abs(q - r.I) > 3)
          return false;
        zprev = z;
      }
    }
    // 4: contour l crossing, seen from P1
    if (!final_circle(l)) {
      Vec2 d = minus(P2, P1);
      double L2 = d.x * d.x + d.y * d.y;
      int s = r.J;
      for (int m = 0; m < L().runs.count; ++m)
        if (s == L().runs.items[m].first) s = L().runs.items[m].last;
      s = s + 4;
      Vec2 u = minus(pt(cl, s), P1);
      double Lu = u.x * u.x + u.y * u.y;
      double zprev = xprod(d, u);
      int M = nl;
      for (int m = 0; m < L().runs.count; ++m)
        if (L().runs.items[m].last == r.J) M = M - (L().runs.items[m].last - L().runs.items[m].first);
      for (int t = 1; t < (M - 8) / 4; ++t) {
        int q = s + 4 * t;
        if (q > nl) q = q - nl;
        Vec2 v = minus(pt(cl, q), P1);
        double Lv = v.x * v.x + v.y * v.y;
        double z = xprod(d, v);
        // Unlike the check on contour k, both neighbouring samples must be nearer than P2 and one
        // of them suffices to be clear of P1, so Lu has to move along with zprev.
        if (d.x * v.x + d.y * v.y >= 0 && Lu < L2 && Lv < L2 && (Lu > 0.03 || Lv > 0.03) && zprev * z < 0 &&
            std::abs(q - r.J) > 3)
          return false;
        zprev = z;
        Lu = Lv;
      }
    }
    return true;
  }

  // The whole of common_tangents(k, l) into `table`.
  void run(TangentTable& table) {
    // A contour paired with itself leaves its table entry as it was.
    if (k == l) return;
    walk();
    int kept = 0;
    for (int m = 0; m < count; ++m) {
      if (!keep(list[m])) continue;
      if (kept < MAX_PAIR_TANGENTS) {
        table.at(k, l).candidates[kept] = {list[m].I, list[m].J};
        table.at(l, k).candidates[kept] = {list[m].J, list[m].I};
      }
      // Counting continues beyond the table's capacity so that valid reports all that passed; the
      // stored counts are clamped afterwards.
      kept = kept + 1;
    }
    valid = kept;
    if (kept > MAX_PAIR_TANGENTS) kept = MAX_PAIR_TANGENTS;
    table.at(k, l).count = kept;
    table.at(l, k).count = kept;
  }
};

// common_tangents as the plain scan; returns its error evaluations.
inline long long plain_common_tangents(const WorldContours& w, TangentTable& table, int k, int l) {
  Scan s{w, k, l};
  s.run(table);
  return s.evaluations;
}

// The start-circle merge built on the plain scan (slot 14 is not written: the program's merge does that).
inline long long plain_start_circle_tangents(const WorldContours& w, TangentTable& table, int a) {
  // The two scans write different table entries, so the order in which the operands are evaluated
  // does not matter.
  long long n = plain_common_tangents(w, table, 10, a) + plain_common_tangents(w, table, 11, a);
  int h = w.slots[10].contour.count;
  TangentPair merged;
  const TangentPair& left = table.at(10, a);
  const TangentPair& right = table.at(11, a);
  // Left candidates go in first, so the right circle's are the ones dropped when the entry is
  // full. Adding h tells the circles apart: with h = 100, right point 30 becomes 130.
  for (int c = 0; c < left.count && merged.count < MAX_PAIR_TANGENTS; ++c)
    merged.candidates[merged.count++] = left.candidates[c];
  for (int c = 0; c < right.count && merged.count < MAX_PAIR_TANGENTS; ++c)
    merged.candidates[merged.count++] = {right.candidates[c].first_index + h,
                                         right.candidates[c].second_index};
  table.at(14, a) = merged;
  table.at(a, 14).count = merged.count;
  for (int c = 0; c < merged.count; ++c)
    table.at(a, 14).candidates[c] = {merged.candidates[c].second_index, merged.candidates[c].first_index};
  return n;
}

inline long long plain_final_circle_tangents(const WorldContours& w, TangentTable& table, int a) {
  long long n = plain_common_tangents(w, table, a, 12) + plain_common_tangents(w, table, a, 13);
  // Here the circles are the second contour of the pair, so the offset goes on the second index.
  int h = w.slots[12].contour.count;
  TangentPair merged;
  const TangentPair& left = table.at(a, 12);
  const TangentPair& right = table.at(a, 13);
  for (int c = 0; c < left.count && merged.count < MAX_PAIR_TANGENTS; ++c)
    merged.candidates[merged.count++] = left.candidates[c];
  for (int c = 0; c < right.count && merged.count < MAX_PAIR_TANGENTS; ++c)
    merged.candidates[merged.count++] = {right.candidates[c].first_index,
                                         right.candidates[c].second_index + h};
  table.at(a, 15) = merged;
  // The mirrored entry holds the same candidates in the same order with their indices swapped.
  table.at(15, a).count = merged.count;
  for (int c = 0; c < merged.count; ++c)
    table.at(15, a).candidates[c] = {merged.candidates[c].second_index, merged.candidates[c].first_index};
  return n;
}

}  // namespace agv::reference
