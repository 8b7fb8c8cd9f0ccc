#include "app/paths/path_profile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace agv {
namespace {

std::size_t at(int j) { return static_cast<std::size_t>(j); }

// The change from heading a to b within half a turn either way. Most are small and need no reduction.
double heading_change(double a, double b) {
  const double d = b - a;
  return std::fabs(d) < HALF_PI ? d : std::remainder(d, TWO_PI);
}

// The free-space path as copied from model 1's reference track: rows of segment i follow each other
// count[0][i] steps of length[i] / count apart (the step is the duration at the reference speed).
void free_path_profile(const Scene& scene, int last, PathProfile& out) {
  const FreeSpacePath& f = scene.free_path;
  const auto& counts = scene.free_steps.count[0];
  int row = 0;
  double before = 0.0;
  int segment = -1;
  for (int i = 0; i < 3; ++i) {
    const int n = counts[at(i)];
    if (n <= 0) {
      before += f.length[at(i)];
      continue;
    }
    segment = i;
    const double curvature = f.kind[at(i)] == 0 ? 0.0 : f.kind[at(i)] / f.radius;
    const double step = f.length[at(i)] / n;
    for (int k = 0; k < n && row + k <= last; ++k) {
      out.s[at(row + k)] = before + k * step;
      out.curvature[at(row + k)] = curvature;
    }
    row += n;
    before += f.length[at(i)];
  }
  // Row 0 of a plan without rows is the start, already written.
  if (last == row || (row > 0 && last > row)) {
    out.s[at(row)] = before;
    out.curvature[at(row)] = segment < 0 || f.kind[at(segment)] == 0 ? 0.0 : f.kind[at(segment)] / f.radius;
  }
  // Rows the plan does not account for (a slot holding a copy of an older plan) keep the distance reached,
  // standing: every row is written, so the profile never depends on what the buffer held.
  for (int j = row + 1; j <= last; ++j) {
    out.s[at(j)] = before;
    out.curvature[at(j)] = 0.0;
  }
}

enum class Piece { CIRCLE_ARC, CONTOUR_ARC, TANGENT };

double distance(const PathSample& a, const PathSample& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// One piece over samples first..first+n, length L, ending at start + L. Along a contour s adds up the
// chords (its samples are unevenly spaced); on circles and tangents it runs evenly.
void measure_piece(const PathSlot& path, Piece kind, int first, int n, double length, int last, double radius,
                   PathProfile& out) {
  const double start = out.s[at(first)];
  const int end = std::min(first + n, last);
  for (int j = first; j <= end; ++j) {
    if (j == first + n) {
      out.s[at(j)] = start + length;
    } else if (kind == Piece::CONTOUR_ARC) {
      out.s[at(j)] =
          j == first ? start : out.s[at(j - 1)] + distance(path.samples[at(j - 1)], path.samples[at(j)]);
    } else {
      out.s[at(j)] = start + (j - first) * (length / n);
    }
  }
  if (kind == Piece::TANGENT || n <= 0) {
    for (int j = first; j <= end; ++j) out.curvature[at(j)] = 0.0;
    return;
  }
  const auto turn = [&](int a, int b) {
    return heading_change(path.samples[at(a)].heading, path.samples[at(b)].heading);
  };
  // The shared end sample already holds the next piece's heading; only the last piece reads its own end.
  const int top = std::max(first + n < last ? first + n - 1 : std::min(first + n, last), first);
  const int reach = top > first ? top : std::min(first + n, last);
  if (kind == Piece::CIRCLE_ARC) {
    // The way the first step turns: the whole arc can turn more than half a turn.
    const double sign = turn(first, std::min(first + 1, last)) < 0.0 ? -1.0 : 1.0;
    for (int j = first; j <= end; ++j) out.curvature[at(j)] = sign / radius;
    return;
  }
  for (int j = first; j <= end; ++j) {
    const int a = std::clamp(j - 1, first, reach);
    const int b = std::clamp(j + 1, first, reach);
    double gap = 0.0;
    for (int k = a; k < b; ++k) gap += distance(path.samples[at(k)], path.samples[at(k + 1)]);
    out.curvature[at(j)] = gap > 0.0 ? turn(a, b) / gap : 0.0;
  }
}

}  // namespace

void path_profile(const AppState& app, int p, PathProfile& out) {
  const int slot = std::clamp(p, 0, PATH_SLOTS - 1);
  const PathSlot& path = app.scene().paths[at(slot)];
  profile_of_path(app.scene(), path, is_free_space_copy(path, slot), out);
}

void profile_of_path(const Scene& scene, const PathSlot& path, bool free_space_copy, PathProfile& out) {
  const int last = std::clamp(path.sample_count, 0, MAX_PATH_SAMPLES - 1);
  out.last = last;
  out.s[0] = 0.0;
  out.curvature[0] = 0.0;
  out.heading[0] = path.samples[0].heading;
  for (int j = 1; j <= last; ++j) {
    out.heading[at(j)] =
        out.heading[at(j - 1)] + heading_change(path.samples[at(j - 1)].heading, path.samples[at(j)].heading);
  }
  if (free_space_copy) {
    free_path_profile(scene, last, out);
    return;
  }
  // Each later piece overwrites the sample they share.
  const int j = walk_pieces(path, last, [&](const PathPiece& piece) {
                  const Piece kind = piece.kind == PieceKind::TANGENT       ? Piece::TANGENT
                                     : piece.kind == PieceKind::CONTOUR_ARC ? Piece::CONTOUR_ARC
                                                                            : Piece::CIRCLE_ARC;
                  measure_piece(path, kind, piece.first, piece.n, piece.length, last,
                                scene.vehicle.turning_radius, out);
                  return true;
                }).end;
  // Samples beyond what the steps account for: along the chords, straight.
  for (int k = j + 1; k <= last; ++k) {
    out.s[at(k)] = out.s[at(k - 1)] + distance(path.samples[at(k - 1)], path.samples[at(k)]);
    out.curvature[at(k)] = 0.0;
  }
}

}  // namespace agv
