// The pieces of a built path in the order the path builder appended them, for every reader that walks a
// path piece by piece (the collision marks, the path profile).
#pragma once

#include <cstddef>

#include "app/records.h"
#include "geometry/tables.h"

namespace agv {

// True for the free-space path: slot 0, or a path of the pair S F, which copies it. It has no pieces.
inline bool is_free_space_copy(const PathSlot& path, int p) {
  const ChainStep& first = path.steps[0];
  return p == FREE_SPACE_PATH ||
         (first.first_slot == START_CIRCLES_SLOT && first.second_slot == FINAL_CIRCLES_SLOT);
}

enum class PieceKind {
  START_ARC,    // step 0's arc on the start circles
  CONTOUR_ARC,  // a later step's arc along its first slot
  TANGENT,      // a step's tangent segment
  CLOSING_ARC,  // the arc on the final circles, stored in the entry after the step that ends at F
};

// Samples first..first + n of the path; consecutive pieces share their joining sample.
struct PathPiece {
  PieceKind kind = PieceKind::START_ARC;
  int step = 0;  // the ChainStep that stores the piece
  int first = 0;
  int n = 0;
  double length = 0.0;
};

struct PieceWalk {
  int end = 0;           // the sample the visited pieces reached
  bool closed = false;   // the walk ended with the closing arc
  bool stopped = false;  // visit asked to stop
};

// Calls visit(piece) for the pieces of a built path, in order, while a step starts before sample `last`;
// visit returns false to stop. Samples after `end` are not accounted for by the steps.
template <typename Visit>
PieceWalk walk_pieces(const PathSlot& path, int last, const Visit& visit) {
  PieceWalk w;
  for (int s = 0; s < MAX_CHAIN_STEPS && w.end < last; ++s) {
    const ChainStep& step = path.steps[static_cast<std::size_t>(s)];
    const bool closing =
        s > 0 && path.steps[static_cast<std::size_t>(s - 1)].second_slot == FINAL_CIRCLES_SLOT;
    const PieceKind arc =
        closing ? PieceKind::CLOSING_ARC : (s == 0 ? PieceKind::START_ARC : PieceKind::CONTOUR_ARC);
    if (!visit(PathPiece{arc, s, w.end, step.arc_samples, step.arc_length})) {
      w.stopped = true;
      return w;
    }
    w.end += step.arc_samples;
    if (closing) {
      w.closed = true;
      return w;
    }
    if (!visit(PathPiece{PieceKind::TANGENT, s, w.end, step.tangent_samples, step.tangent_length})) {
      w.stopped = true;
      return w;
    }
    w.end += step.tangent_samples;
  }
  return w;
}

}  // namespace agv
