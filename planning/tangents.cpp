// Common tangents on the grid of index pairs. The threshold scan is exact: it finds the same descents,
// candidates and tables as a walk that evaluates every cell, but it replaces a cell's tangency error by
// "above the threshold" wherever a lower bound proves that, so arc tangents are spent only near tangents.
#include "planning/tangents.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "planning/tangent_list.h"

namespace agv {

using tangent_detail::RawTangent;
using tangent_detail::WorkingList;

namespace {

constexpr double DESCENT_START = 100.0;  // above any tangency error (at most pi)
constexpr int RUN_LOOK_AROUND = 20;
// The crossing walks: from just past the touching point, every CROSS_STRIDE-th point of the contour
// (less CROSS_WALK_EXCLUDED points around the touching point, which always lie beside the segment).
constexpr int FIRST_CROSS_OFFSET = 6;
constexpr int SECOND_CROSS_OFFSET = 4;
constexpr int CROSS_STRIDE = 4;
constexpr int CROSS_WALK_EXCLUDED = 8;
constexpr double CROSS_NEAR_FLOOR = 0.03;  // m^2, squared distance from the far end
constexpr int CROSS_INDEX_MARGIN = 3;
// The column discs are widened by this much, relatively and absolutely, so that rounding in their centre
// and radius never leaves a point outside.
constexpr double DISC_ROUNDING = 1e-12;
using tangent_detail::LAST_ENTRY;
using tangent_detail::RESUME_COLUMN_SKIP;

// Stands for a cell whose error is proven above TANGENCY_THRESHOLD. In the scan's window tests it
// behaves exactly as the true value would: it never starts a descent as the value after or at a row
// minimum, and as the value before one it is larger than any value that could.
constexpr double PROVEN_ABOVE = std::numeric_limits<double>::infinity();

// The skip bounds below compare a sine or an angle computed along another route than tangency_error
// itself; this margin, far above their rounding error (about 1e-14), keeps every skip provably exact.
constexpr double BOUND_MARGIN = 1e-9;
const double SINE_LIMIT = std::sin(TANGENCY_THRESHOLD) + BOUND_MARGIN;

constexpr int BLOCK = SCAN_BLOCK;
constexpr int MAX_BLOCKS = MAX_SCAN_BLOCKS;
constexpr int GROUP = SCAN_GROUP;
using ColumnBlock = ScanBlock;
using ColumnBounds = ContourScanBounds;

bool is_start_circle(int k) { return k == START_LEFT_SLOT || k == START_RIGHT_SLOT; }
bool is_final_circle(int k) { return k == FINAL_LEFT_SLOT || k == FINAL_RIGHT_SLOT; }

double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
double norm2(Vec2 a) { return a.x * a.x + a.y * a.y; }
double dist(Vec2 a, Vec2 b) { return std::sqrt(norm2(sub(a, b))); }

using tangent_detail::point_at;

// Angle between two undirected lines, in [0, HALF_PI].
double line_difference(double u, double v) {
  double d = std::fabs(u - v);
  while (d > PI) d -= PI;
  if (d > HALF_PI) d = PI - d;
  return d;
}

double chord_error(const ContourTable& a, const ContourTable& b, int i, int j) {
  assert(i >= 0 && i < MAX_CONTOUR_POINTS && j >= 0 && j < MAX_CONTOUR_POINTS);
  const Vec2 p1 = a.points[i];
  const Vec2 p2 = b.points[j];
  const double phi = std::atan2(p2.y - p1.y, p2.x - p1.x);
  return line_angle_spread(a.angles[i], b.angles[j], phi);
}

// The error of one contour pair, counting what it evaluates (a local count, no shared state). The
// errors last evaluated are kept by cell: a descent reads again the cells that the walk which started it
// has just evaluated, and the walk of the next row those of the descent's last row, more than half of
// all evaluations on a wall. Rows i and i + 1 share no entries over a stretch of 16 columns.
struct ErrorGrid {
  const ContourTable& first;
  const ContourTable& second;
  long long evaluations = 0;

  struct Known {
    int cell = -1;
    double error = 0.0;
  };
  static constexpr int KNOWN = 64;
  static constexpr int ROW_SHIFT = 14;
  static_assert(MAX_CONTOUR_POINTS <= 1 << ROW_SHIFT);
  std::array<Known, KNOWN> known{};

  ErrorGrid(const ContourTable& a, const ContourTable& b) : first(a), second(b) {}

  double operator()(int i, int j) {
    Known& k = known[static_cast<std::size_t>((i * 16 + j) & (KNOWN - 1))];
    const int cell = (i << ROW_SHIFT) | j;
    if (k.cell != cell) {
      ++evaluations;
      k = {cell, chord_error(first, second, i, j)};
    }
    return k.error;
  }
  // tangency_error is a sum containing this line difference, so it is never smaller.
  double angle_bound(int i, int j) const { return line_difference(first.angles[i], second.angles[j]); }
};

DescentResult descend(ErrorGrid& e, int i, int j) {
  DescentResult best{DESCENT_START, i, j};
  for (int r = i;; ++r) {
    if (r > LAST_ENTRY) {  // the walk stops at the table's last row
      best.bi = r - 1;
      return best;
    }
    double m = DESCENT_START;
    int col = j;
    while (col <= LAST_ENTRY) {
      if (e.angle_bound(r, col) > m) break;  // the error is larger still
      const double v = e(r, col);
      if (v > m) break;
      m = v;
      ++col;
    }
    if (m > best.error) {
      best.bi = r - 1;
      return best;
    }
    best.error = m;
    best.bj = col - 1;
  }
}

bool is_pinned(const WorldSlot& s, int index) {
  for (int p = 0; p < s.pinned_points.count; ++p) {
    if (s.pinned_points.items[p] == index) return true;
  }
  return false;
}

// Moves an index inside a straight run of `own` to the run end that the tangent from q touches.
// Returns the snapped index; `resume` gets the run's last index (shifted by n when it lies behind `raw`).
int snap_in_run(const ContourTable& own, StraightRun run, Vec2 q, int raw, int& resume) {
  const int n = own.count;
  const Vec2 f = point_at(own, run.first);
  const Vec2 g = point_at(own, run.last);
  int snapped = 0;
  if (dist(q, f) < dist(q, g)) {
    int h = run.first - RUN_LOOK_AROUND;
    if (h < 0) h += n;
    const Vec2 hp = point_at(own, h);
    snapped = cross(sub(g, q), sub(f, q)) * cross(sub(g, q), sub(hp, q)) <= 0 ? run.first : run.last;
  } else {
    int h = run.last + RUN_LOOK_AROUND;
    if (h > n) h -= n;
    const Vec2 hp = point_at(own, h);
    snapped = cross(sub(f, q), sub(g, q)) * cross(sub(f, q), sub(hp, q)) <= 0 ? run.last : run.first;
  }
  resume = run.last < raw ? run.last + n : run.last;
  return snapped;
}

SnapResult snap(const WorldContours& world, int k, int l, int bi, int bj, ErrorGrid& e) {
  const WorldSlot& sk = world.slots[k];
  const WorldSlot& sl = world.slots[l];
  const int nk = sk.contour.count;
  const int nl = sl.contour.count;
  SnapResult r;
  r.I = bi >= nk ? bi - nk : bi;
  r.J = bj >= nl ? bj - nl : bj;
  r.RI = bi;
  r.RJ = bj;
  if (!is_start_circle(k)) {
    if (is_pinned(sk, bi)) {
      r.I = bi;
    } else {
      for (int m = 0; m < sk.runs.count; ++m) {
        const StraightRun run = sk.runs.items[m];
        if (run.first <= r.I && r.I <= run.last) {
          r.I = snap_in_run(sk.contour, run, point_at(sl.contour, r.J), bi, r.RI);
        }
      }
    }
  }
  if (!is_final_circle(l)) {
    if (is_pinned(sl, bj)) {
      r.J = bj;
    } else {
      const int j0 = r.J;  // every run of l is tested against the unsnapped index
      const Vec2 q = point_at(sk.contour, r.I);
      for (int m = 0; m < sl.runs.count; ++m) {
        const StraightRun run = sl.runs.items[m];
        if (run.first <= j0 && j0 <= run.last) r.J = snap_in_run(sl.contour, run, q, bj, r.RJ);
      }
    }
  }
  r.error = e(r.I, r.J);
  return r;
}

// The contour's direction a at the touching point lies within a quarter turn of the tangent's direction
// phi (in [0, TWO_PI)), whatever the number of turns in a: headings are never wrapped, so a pose turned
// twice round has circle angles beyond the one extra turn compared first. Taking off the nearest whole
// number of turns gives exactly the first comparisons' differences for up to one turn, so their answers
// stay bit-identical; beyond, it is the same test after the turns.
bool travels_forward(double a, double phi) {
  if (std::fabs(a - phi) <= HALF_PI || std::fabs(a + TWO_PI - phi) <= HALF_PI ||
      std::fabs(a - TWO_PI - phi) <= HALF_PI)
    return true;
  const double turns = std::nearbyint((a - phi) / TWO_PI);
  return std::fabs(a - turns * TWO_PI - phi) <= HALF_PI;
}

// Start index of a crossing walk: past the run that begins at the touching index, then `offset` on.
int crossing_start(const WorldSlot& s, int index, int offset) {
  int start = index;
  for (int m = 0; m < s.runs.count; ++m) {
    if (start == s.runs.items[m].first) start = s.runs.items[m].last;
  }
  return start + offset;
}

int effective_count(const WorldSlot& s, int index) {
  int m = s.contour.count;
  for (int r = 0; r < s.runs.count; ++r) {
    if (s.runs.items[r].last == index) m -= s.runs.items[r].last - s.runs.items[r].first;
  }
  return m;
}

// Which points of a crossing walk must lie within the segment's length, and beyond the near floor, for a
// sign change to count. The two contours of a pair are walked with different rules: the first contour's
// walk tests the new point alone, the second's the new and the previous point (both within the length,
// either beyond the floor), and the walks start at different offsets. So a scan of (k, l) is not the
// mirror of a scan of (l, k): the two orders of a pair can keep different candidates, and the route
// search scans each order of its own.
enum class CrossingRule { NEW_POINT, BOTH_POINTS };

// The contour of `slot` crosses the segment between its own touching point `own` (at index `touching`)
// and the far end `other`: walking the contour, a point seen from `other` changes sides of the segment
// while it lies ahead of `other` and within the segment's length.
bool contour_crosses(const WorldSlot& slot, int touching, Vec2 own, Vec2 other, int offset,
                     CrossingRule rule) {
  const ContourTable& c = slot.contour;
  const int n = c.count;
  const Vec2 d = sub(own, other);
  const double len2 = norm2(d);
  const int s = crossing_start(slot, touching, offset);
  const Vec2 u = sub(point_at(c, s), other);
  double lu = norm2(u);
  double z_prev = cross(d, u);
  const int steps = (effective_count(slot, touching) - CROSS_WALK_EXCLUDED) / CROSS_STRIDE;
  for (int k = 1; k < steps; ++k) {
    int q = s + CROSS_STRIDE * k;
    if (q > n) q -= n;
    const Vec2 v = sub(point_at(c, q), other);
    const double lv = norm2(v);
    const double z = cross(d, v);
    const bool within = rule == CrossingRule::NEW_POINT
                            ? lv < len2 && lv > CROSS_NEAR_FLOOR
                            : lu < len2 && lv < len2 && (lu > CROSS_NEAR_FLOOR || lv > CROSS_NEAR_FLOOR);
    if (dot(d, v) >= 0 && within && z_prev * z < 0 && std::abs(q - touching) > CROSS_INDEX_MARGIN)
      return true;
    z_prev = z;
    lu = lv;
  }
  return false;
}

bool is_valid(int k, int l, const WorldSlot& sk, const WorldSlot& sl, const RawTangent& t) {
  double phi = std::atan2(t.p2.y - t.p1.y, t.p2.x - t.p1.x);
  if (phi < 0) phi += TWO_PI;
  if (is_start_circle(k) && !travels_forward(t.a1, phi)) return false;
  if (is_final_circle(l) && !travels_forward(t.a2, phi)) return false;
  if (!is_start_circle(k) &&
      contour_crosses(sk, t.I, t.p1, t.p2, FIRST_CROSS_OFFSET, CrossingRule::NEW_POINT))
    return false;
  if (!is_final_circle(l) &&
      contour_crosses(sl, t.J, t.p2, t.p1, SECOND_CROSS_OFFSET, CrossingRule::BOTH_POINTS))
    return false;
  return true;
}

// offset > sine * (sqrt(distance2) + spread), without the square root: every chord between two discs
// `spread` apart in radius whose sideways offset from a line is at least `offset` leaves it at more
// than asin(sine). Rounding of the squares is far below the margin in every sine.
bool leaves_by(double offset, double spread, double sine, double distance2) {
  const double ahead = offset - sine * spread;
  return ahead > 0.0 && ahead * ahead > sine * sine * distance2;
}

// std::nearbyint(x) for |x| < 2^51 in the default rounding, inline where nearbyint is a call: adding
// 1.5 * 2^52 leaves no bits for a fraction, so the sum is x rounded to an integer, ties to even, and the
// difference is exact. Only a zero result always has the sign +, which the bounds below never see: d
// minus a zero is d, and a zero d adds nothing to dmin and dmax.
double nearest_integer(double x) {
  constexpr double SHIFT = 6755399441055744.0;  // 1.5 * 2^52
  return (x + SHIFT) - SHIFT;
}

// The sines and cosines of the last block's direction and width: the blocks along a straight side
// repeat both, bit for bit, so consecutive blocks take them from here instead of recomputing them.
struct BoundTrig {
  bool has_unit = false;
  std::uint64_t direction = 0;
  Vec2 unit;
  bool has_sine = false;
  std::uint64_t half_width = 0;
  double chord_sine = 0.0;

  Vec2 unit_of(double a) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
    if (!has_unit || bits != direction) {
      has_unit = true;
      direction = bits;
      unit = {std::cos(a), std::sin(a)};
    }
    return unit;
  }
  double chord_sine_of(double w) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(w);
    if (!has_sine || bits != half_width) {
      has_sine = true;
      half_width = bits;
      chord_sine = std::sin(TANGENCY_THRESHOLD + w) + BOUND_MARGIN;
    }
    return chord_sine;
  }
};

ColumnBlock bound_columns(const ContourTable& c, int from, int to, BoundTrig& trig) {
  ColumnBlock b;
  Vec2 lo = c.points[from], hi = c.points[from];
  for (int j = from; j < to; ++j) {
    lo = {std::min(lo.x, c.points[j].x), std::min(lo.y, c.points[j].y)};
    hi = {std::max(hi.x, c.points[j].x), std::max(hi.y, c.points[j].y)};
  }
  b.centre = {0.5 * (lo.x + hi.x), 0.5 * (lo.y + hi.y)};
  double r2 = 0.0;
  for (int j = from; j < to; ++j) r2 = std::max(r2, norm2(sub(c.points[j], b.centre)));
  b.radius = std::sqrt(r2) * (1 + DISC_ROUNDING) + DISC_ROUNDING;

  const double ref = c.angles[from];
  const std::uint64_t ref_bits = std::bit_cast<std::uint64_t>(ref);
  double dmin = 0.0, dmax = 0.0;
  for (int j = from; j < to; ++j) {
    // The reference's own angle gives d = +0, which leaves dmin and dmax as they are.
    if (std::bit_cast<std::uint64_t>(c.angles[j]) == ref_bits) continue;
    double d = c.angles[j] - ref;
    d -= PI * nearest_integer(d / PI);
    dmin = std::min(dmin, d);
    dmax = std::max(dmax, d);
  }
  if (dmax - dmin < HALF_PI) {
    b.has_direction = true;
    b.direction = ref + 0.5 * (dmin + dmax);
    b.unit = trig.unit_of(b.direction);
    b.half_width = 0.5 * (dmax - dmin) + BOUND_MARGIN;
    if (TANGENCY_THRESHOLD + b.half_width < HALF_PI) b.chord_sine = trig.chord_sine_of(b.half_width);
  }
  return b;
}

void bound_blocks(const ContourTable& c, int count, std::array<ColumnBlock, MAX_BLOCKS>& blocks) {
  BoundTrig trig;
  for (int b = 0; b * BLOCK < count; ++b)
    blocks[b] = bound_columns(c, b * BLOCK, std::min((b + 1) * BLOCK, count), trig);
}

void bound_all_columns(const ContourTable& c, int columns, ColumnBounds& out) {
  out.columns = columns;
  BoundTrig trig;
  out.whole = bound_columns(c, 0, columns, trig);
  for (int g = 0; g * GROUP < columns; ++g) {
    out.groups[g] = bound_columns(c, g * GROUP, std::min((g + 1) * GROUP, columns), trig);
  }
  bound_blocks(c, columns, out.blocks);
}

// Every cell between a block of rows and a block of columns has an error above the threshold: the
// directions differ by more, or every chord between the two discs leaves the rows' lines (or the
// columns' lines) at more than the threshold. The row tests below are the same with a row's own line.
bool blocks_above(const ColumnBlock& rows, const ColumnBlock& cols) {
  if (rows.has_direction && cols.has_direction &&
      line_difference(rows.direction, cols.direction) - rows.half_width - cols.half_width >
          TANGENCY_THRESHOLD + BOUND_MARGIN) {
    return true;
  }
  const Vec2 to = sub(cols.centre, rows.centre);
  const double spread = rows.radius + cols.radius;
  const double distance2 = norm2(to);
  if (leaves_by(std::fabs(cross(rows.unit, to)) - spread, spread, rows.chord_sine, distance2)) return true;
  return leaves_by(std::fabs(cross(cols.unit, to)) - spread, spread, cols.chord_sine, distance2);
}

// The rows in blocks and, per row block, the column blocks that no bound proves above the threshold
// for all its rows (one bit each), settled when the scan first reaches the row block. A row skips the
// proven column blocks without testing them itself; a row block with none open is not walked at all.
struct RowBounds {
  static constexpr int WORDS = (MAX_BLOCKS + 63) / 64;
  using OpenBlocks = std::array<std::uint64_t, WORDS>;

  const std::array<ColumnBlock, MAX_BLOCKS>* blocks = nullptr;  // the row contour's
  std::bitset<MAX_BLOCKS> settled;
  std::bitset<MAX_BLOCKS> none_open;  // of the settled row blocks
  std::array<OpenBlocks, MAX_BLOCKS> open;

  // `may_open(b)` false proves column block b above for every row of the block by itself (no column of
  // it near the rows' shared angle), so its bounds are not tested.
  template <typename MayOpen>
  const OpenBlocks& open_blocks(int row_block, const ColumnBounds& cols, MayOpen may_open) {
    OpenBlocks& o = open[row_block];
    if (!settled[row_block]) {
      settled[row_block] = true;
      o.fill(0);
      const ColumnBlock& row = (*blocks)[row_block];
      if (!blocks_above(row, cols.whole)) {
        for (int g = 0; g * GROUP < cols.columns; ++g) {
          if (blocks_above(row, cols.groups[g])) continue;  // and so every block of the group
          for (int b = g * (GROUP / BLOCK); b < (g + 1) * (GROUP / BLOCK) && b * BLOCK < cols.columns; ++b) {
            if (may_open(b) && !blocks_above(row, cols.blocks[b])) o[b / 64] |= std::uint64_t{1} << (b % 64);
          }
        }
      }
      none_open[row_block] = std::all_of(o.begin(), o.end(), [](std::uint64_t w) { return w == 0; });
    }
    return o;
  }

  const OpenBlocks& open_blocks(int row_block, const ColumnBounds& cols) {
    return open_blocks(row_block, cols, [](int) { return true; });
  }

  bool all_above(int row_block, const ColumnBounds& cols) {
    open_blocks(row_block, cols);
    return none_open[row_block];
  }

  // The first open column block from b to last_block, or `none` when there is none.
  static int next_open(const OpenBlocks& o, int b, int last_block, int none) {
    for (int w = b / 64; w <= last_block / 64; ++w) {
      std::uint64_t bits = o[w];
      if (w == b / 64) bits &= ~std::uint64_t{0} << (b % 64);
      if (bits != 0) {
        const int open = w * 64 + std::countr_zero(bits);
        return open <= last_block ? open : none;
      }
    }
    return none;
  }
};

// Unit directions of a contour's lines, each computed when a scan first needs it. A straight side
// repeats one angle point after point: its unit is taken from the last one computed, which holds the
// same bits (the angle is compared bitwise, so -0 and 0 keep their own sines).
struct LineUnits {
  struct Unit {
    double x, y;  // left unset until known: the table is not cleared for every scan
  };
  static_assert(std::is_trivially_default_constructible_v<Unit>);
  std::array<Unit, MAX_CONTOUR_POINTS> units;
  std::bitset<MAX_CONTOUR_POINTS> known;
  bool has_last = false;
  std::uint64_t last_angle = 0;
  Unit last_unit{0.0, 0.0};

  Vec2 at(const ContourTable& c, int j) {
    assert(j >= 0 && j < MAX_CONTOUR_POINTS);
    if (!known[j]) {
      known[j] = true;
      const double a = c.angles[j];
      const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
      if (!has_last || bits != last_angle) {
        has_last = true;
        last_angle = bits;
        last_unit = {std::cos(a), std::sin(a)};
      }
      units[j] = last_unit;
    }
    return {units[j].x, units[j].y};
  }
};

// For one row angle, the columns whose lines lie within the threshold of it (the first test of a
// cell's error, made by the same expression), a block at a time, each block found when a row first
// needs it. The rows of a straight side repeat one angle, and with it these answers, row after row.
struct NearColumns {
  std::uint64_t angle = 0;  // the row angle's bits
  std::bitset<MAX_BLOCKS> known;
  std::array<std::uint32_t, MAX_BLOCKS> near;    // bit t for column b * BLOCK + t; left unset until known
  std::array<double, MAX_BLOCKS * BLOCK> lines;  // the line differences themselves, by column; unset too

  void forget() { known.reset(); }

  std::uint32_t block(const ContourTable& columns, double row_angle, int b) {
    assert(b >= 0 && b < MAX_BLOCKS);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(row_angle);
    if (bits != angle) {
      angle = bits;
      known.reset();
    }
    if (!known[b]) {
      known[b] = true;
      std::uint32_t n = 0;
      const int end = std::min((b + 1) * BLOCK, MAX_CONTOUR_POINTS);
      for (int j = b * BLOCK; j < end; ++j) {
        lines[static_cast<std::size_t>(j)] = line_difference(row_angle, columns.angles[j]);
        if (!(lines[static_cast<std::size_t>(j)] > TANGENCY_THRESHOLD))
          n |= std::uint32_t{1} << (j - b * BLOCK);
      }
      near[b] = n;
    }
    return near[b];
  }

  // The line difference of column j from the row angle, as block() found it.
  double line(const ContourTable& columns, double row_angle, int j) {
    block(columns, row_angle, j / BLOCK);
    return lines[static_cast<std::size_t>(j)];
  }
};

// The columns left to walk for a row block whose rows share one angle (a straight side's): those in a
// column block open to the row block, near the angle's line (value()'s first test, for every row alike),
// and not proven above for all the block's rows by the chord bounds from the rows' disc to the column's
// point. Its rows then walk these columns alone, without testing groups and blocks row by row, and a
// block with none left is not walked at all. Built when the scan first reaches the block; rows come in
// order, so one block is kept.
struct RowBlockColumns {
  static constexpr int WORDS = (MAX_CONTOUR_POINTS + 63) / 64;
  int row_block = -1;
  bool shared_angle = false;
  bool any = false;                       // whether any column is left; without one, `open` is unset
  std::array<std::uint64_t, WORDS> open;  // bit j % 64 of word j / 64 for column j; unset until built

  void forget() { row_block = -1; }
};

// For each column block whose points share one angle (a straight side's), the unit of that angle and how
// far the points lie from the line through the block's centre along it; each block found when a scan
// first needs it.
struct ColumnLines {
  struct Line {
    bool shared;
    double ux, uy, side;  // left unset until known
  };
  static_assert(std::is_trivially_default_constructible_v<Line>);
  std::array<Line, MAX_BLOCKS> lines;
  std::bitset<MAX_BLOCKS> known;

  void forget() { known.reset(); }

  const Line& at(const ContourTable& c, const ColumnBounds& bounds, LineUnits& units, int b) {
    Line& l = lines[static_cast<std::size_t>(b)];
    if (!known[b]) {
      known[b] = true;
      const int from = b * BLOCK;
      const int to = std::min((b + 1) * BLOCK, bounds.columns);
      const std::uint64_t first = std::bit_cast<std::uint64_t>(c.angles[from]);
      l.shared = true;
      for (int j = from + 1; j < to; ++j)
        l.shared = l.shared && std::bit_cast<std::uint64_t>(c.angles[j]) == first;
      if (l.shared) {
        const Vec2 u = units.at(c, from);
        const Vec2 centre = bounds.blocks[static_cast<std::size_t>(b)].centre;
        double side = 0.0;
        for (int j = from; j < to; ++j) side = std::max(side, std::fabs(cross(u, sub(c.points[j], centre))));
        l.ux = u.x;
        l.uy = u.y;
        l.side = side * (1 + DISC_ROUNDING) + DISC_ROUNDING;
      }
    }
    return l;
  }
};

// What one scan derives from its two contours: the open column blocks of its row blocks, the line
// units of both sides and the near columns of the last repeated row angle, with the bounds it reads (the
// rows' blocks, the columns' blocks and groups).
struct ScanState {
  RowBounds rows;
  LineUnits row_units;
  const ColumnBounds* column_side = nullptr;
  LineUnits column_units;
  NearColumns near_columns;
  RowBlockColumns block_columns;
  ColumnLines column_lines;
  std::uint64_t last_row_angle = 0;  // the bits of the last row's angle

  // Bounds prepared once for all the route search's scans of the two contours.
  void share(const ColumnBounds& row_bounds, const ColumnBounds& column_bounds) {
    rows.blocks = &row_bounds.blocks;
    row_units.known.reset();
    column_side = &column_bounds;
    column_units.known.reset();
    near_columns.forget();
    block_columns.forget();
    column_lines.forget();
    rows.settled.reset();
  }

  // Whether the row angle repeats the last row's.
  bool repeats(double angle) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(angle);
    const bool same = bits == last_row_angle;
    last_row_angle = bits;
    return same;
  }
};

// A scan's own bounds. The two scans of a circle merge share one side (the partner's rows or its
// columns), so the cache keeps the slot each side was built for; it lives for one call, while the
// contours do not change.
struct ScanCache {
  int row_slot = -1;
  ColumnBounds own_rows;
  int column_slot = -1;
  ColumnBounds own_columns;
  ScanState state;

  void prepare(const ContourTable& ck, int k, int rows_needed, const ContourTable& cl, int l,
               int columns_needed) {
    if (row_slot != k) {
      row_slot = k;
      bound_blocks(ck, rows_needed, own_rows.blocks);
      state.row_units.known.reset();
    }
    if (column_slot != l) {
      column_slot = l;
      bound_all_columns(cl, columns_needed, own_columns);
      state.column_units.known.reset();
    }
    state.rows.blocks = &own_rows.blocks;
    state.column_side = &own_columns;
    state.near_columns.forget();
    state.block_columns.forget();
    state.column_lines.forget();
    state.rows.settled.reset();  // the open blocks depend on both sides
  }
};

// Whether a scan of contours of these counts runs at all: no table is built this large.
bool scanned(int nk, int nl) { return nl + 2 <= LAST_ENTRY && nk + 2 <= LAST_ENTRY; }

// The bounds a scan reads of a contour of count n: rows (and columns) up to n + 2, where a descent can
// resume the walk.
int bounded_points(int n) { return n + 3; }

// The columns left to walk for row block rb of contour `rows` against `columns`, built when the scan
// first reaches the block; for a block whose rows do not share one angle, only that answer.
void build_block_columns(ScanState& state, const ContourTable& rows, const ContourTable& columns, int rb) {
  RowBlockColumns& out = state.block_columns;
  out.row_block = rb;
  out.any = false;
  const int first = rb * BLOCK;
  const int rows_end = std::min((rb + 1) * BLOCK, bounded_points(rows.count));
  const double angle = rows.angles[first];
  out.shared_angle = true;
  for (int r = first; r < rows_end; ++r) {
    if (std::bit_cast<std::uint64_t>(rows.angles[r]) != std::bit_cast<std::uint64_t>(angle)) {
      out.shared_angle = false;
      return;
    }
  }
  const ColumnBounds& bounds = *state.column_side;
  NearColumns& near_columns = state.near_columns;
  const RowBounds::OpenBlocks& open_blocks =
      state.rows.open_blocks(rb, bounds, [&](int b) { return near_columns.block(columns, angle, b) != 0; });
  if (state.rows.none_open[rb]) return;
  const Vec2 unit = state.row_units.at(rows, first);
  // The rows lie within `side` of the line through the disc's centre along their shared direction and
  // within the disc's radius along it: every row's line is that line within `side`.
  const ColumnBlock& disc = (*state.rows.blocks)[rb];
  double side = 0.0;
  for (int r = first; r < rows_end; ++r)
    side = std::max(side, std::fabs(cross(unit, sub(rows.points[r], disc.centre))));
  side = side * (1 + DISC_ROUNDING) + DISC_ROUNDING;
  const int words = (bounds.columns + 63) / 64;
  std::fill(out.open.begin(), out.open.begin() + words, std::uint64_t{0});
  constexpr double K = TANGENCY_THRESHOLD + BOUND_MARGIN;
  for (int b = RowBounds::next_open(open_blocks, 0, MAX_BLOCKS - 1, MAX_BLOCKS); b < MAX_BLOCKS;
       b = RowBounds::next_open(open_blocks, b + 1, MAX_BLOCKS - 1, MAX_BLOCKS)) {
    std::uint32_t near = near_columns.block(columns, angle, b);
    while (near != 0) {
      const int j = b * BLOCK + std::countr_zero(near);
      near &= near - 1;
      if (j >= bounds.columns) break;
      // For every row p of the block, the chord to q is at most |q - centre| + radius long; it leaves
      // the row's line by at least o3 and q's line by at least o2 (the rows run along their line, so
      // q's line sees them move by the sine between the lines over the radius). As in value(): s3 or
      // s2 above the sine limit, or with d1 (the same for all rows) above K, or their sum above K.
      const Vec2 q = columns.points[j];
      const Vec2 to = sub(q, disc.centre);
      const double distance2 = norm2(to);
      const double o3 = std::fabs(cross(unit, to)) - side;
      const double rest = std::min(SINE_LIMIT, K - near_columns.lines[static_cast<std::size_t>(j)]);
      if (leaves_by(o3, disc.radius, rest, distance2)) continue;
      const Vec2 column_unit = state.column_units.at(columns, j);
      const double o2 =
          std::fabs(cross(column_unit, to)) - disc.radius * std::fabs(cross(column_unit, unit)) - side;
      if (leaves_by(o2, disc.radius, rest, distance2) || leaves_by(o2 + o3, disc.radius, K, distance2))
        continue;
      out.open[static_cast<std::size_t>(j / 64)] |= std::uint64_t{1} << (j % 64);
      out.any = true;
    }
  }
}

const RowBlockColumns& block_columns(ScanState& state, const ContourTable& rows, const ContourTable& columns,
                                     int rb) {
  if (state.block_columns.row_block != rb) build_block_columns(state, rows, columns, rb);
  return state.block_columns;
}

// One row of the grid: point i of k with its direction line.
struct Row {
  ErrorGrid& e;
  ScanState& state;
  LineUnits& column_units;
  NearColumns* near_columns;  // null unless the row repeats the last row's angle
  int i;
  Vec2 p;
  double angle;
  Vec2 unit;

  Row(ErrorGrid& grid, ScanState& cache, int row)
      : e(grid),
        state(cache),
        column_units(cache.column_units),
        near_columns(cache.repeats(grid.first.angles[row]) ? &cache.near_columns : nullptr),
        i(row),
        p(grid.first.points[row]),
        angle(grid.first.angles[row]),
        unit(cache.row_units.at(grid.first, row)) {}

  // Bit j - b * BLOCK for each column j of block b that the first test of value() lets through: with
  // the near columns of a repeated angle, those alone; else every column.
  std::uint32_t open_columns(int b) {
    return near_columns != nullptr ? near_columns->block(e.second, angle, b) : ~std::uint32_t{0};
  }

  // Every cell of a block whose points share one angle, with line difference d1 from the row, has an
  // error above the threshold. Its points q lie along their common line within `side` of it and within
  // the block's radius of its centre: a chord leaves that line by at least o2, and the row's line by at
  // least o3 (along their line the points move across the row's by the sine between the lines), and is
  // at most the radius longer than the centre's. The tests are value()'s, for the whole block.
  bool line_above(const ColumnLines::Line& line, const ColumnBlock& b, double d1) const {
    constexpr double K = TANGENCY_THRESHOLD + BOUND_MARGIN;
    const Vec2 u{line.ux, line.uy};
    const Vec2 to = sub(b.centre, p);
    const double distance2 = norm2(to);
    const double rest = std::min(SINE_LIMIT, K - d1);
    const double o2 = std::fabs(cross(u, to)) - line.side;
    if (leaves_by(o2, b.radius, rest, distance2)) return true;
    const double o3 = std::fabs(cross(unit, to)) - b.radius * std::fabs(cross(unit, u)) - line.side;
    return leaves_by(o3, b.radius, rest, distance2) || leaves_by(o2 + o3, b.radius, K, distance2);
  }

  // Every cell of the block has an error above the threshold: its chords leave the row's line, or meet
  // the block's lines, at more than the threshold, or the directions differ by more.
  bool block_above(const ColumnBlock& b) const {
    const Vec2 to = sub(b.centre, p);
    const double distance2 = norm2(to);
    if (leaves_by(std::fabs(cross(unit, to)) - b.radius, b.radius, SINE_LIMIT, distance2)) return true;
    if (!b.has_direction) return false;
    if (line_difference(angle, b.direction) - b.half_width > TANGENCY_THRESHOLD + BOUND_MARGIN) return true;
    return leaves_by(std::fabs(cross(b.unit, to)) - b.radius, b.radius, b.chord_sine, distance2);
  }

  // The cell's error, or PROVEN_ABOVE when a bound shows it above the threshold. The error is the
  // largest pairwise sum of three line differences: d1 (row to column line, exact here), d2 (column line
  // to chord) and d3 (chord to row line); each of the last two is at least its sine, s2 = |c2| / L and
  // s3 = |c| / L for the chord's length L. The sums of the bound are compared with K = threshold +
  // margin multiplied out by L and squared, which spares a square root and two divisions per cell.
  double value(int j) { return value(j, e.angle_bound(i, j)); }

  // value(j) with d1 = e.angle_bound(i, j) given.
  double value(int j, double d1) {
    if (d1 > TANGENCY_THRESHOLD) return PROVEN_ABOVE;
    const Vec2 chord = sub(e.second.points[j], p);
    const double c = cross(unit, chord);
    const double chord2 = norm2(chord);
    if (c * c > SINE_LIMIT * SINE_LIMIT * chord2) return PROVEN_ABOVE;
    const double c2 = cross(column_units.at(e.second, j), chord);
    constexpr double K = TANGENCY_THRESHOLD + BOUND_MARGIN;
    const double rest = K - d1;  // s2 + d1 > K and s3 + d1 > K: s > rest, with rest > 0
    const double rest2 = rest * rest * chord2;
    const double both = std::fabs(c) + std::fabs(c2);  // s2 + s3 > K
    if (c * c > rest2 || c2 * c2 > rest2 || both * both > K * K * chord2) return PROVEN_ABOVE;
    return e(i, j);
  }

  // walk() over the columns left to walk of a row block with a shared angle, skipping the others as
  // walk() skips proven columns.
  int walk_open(const RowBlockColumns& open, int from, int last, double prev, double cur) {
    int j = from;
    for (int w = from / 64; w <= last / 64; ++w) {
      std::uint64_t bits = open.open[static_cast<std::size_t>(w)];
      if (w == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
      while (bits != 0) {
        const int c = w * 64 + std::countr_zero(bits);
        if (c > last) return -1;
        bits &= bits - 1;
        if (c > j) {  // as skipping in walk()
          prev = c - j >= 2 ? PROVEN_ABOVE : cur;
          cur = PROVEN_ABOVE;
          j = c;
        }
        const double next = value(j, state.near_columns.line(e.second, angle, j));
        if (prev > cur && cur < next && next <= TANGENCY_THRESHOLD) return j - 1;
        prev = cur;
        cur = next;
        ++j;
      }
    }
    return -1;
  }

  // Walks columns from..last with the window (prev, cur) of the two values before `from`; returns the
  // column of the first row minimum that starts a descent, or -1.
  int walk(const ColumnBounds& bounds, RowBounds& rows, int from, int last, double prev, double cur) {
    int j = from;
    // Skipping m >= 1 columns proven above leaves the window as walking them would.
    auto skip_to = [&](int end) {
      prev = end - j >= 2 ? PROVEN_ABOVE : cur;
      cur = PROVEN_ABOVE;
      j = end;
    };
    if (const RowBlockColumns& shared = block_columns(state, e.first, e.second, i / BLOCK);
        shared.shared_angle) {
      return shared.any ? walk_open(shared, from, last, prev, cur) : -1;
    }
    const RowBounds::OpenBlocks& open_blocks = rows.open_blocks(i / BLOCK, bounds);
    int checked_group = -1;
    while (j <= last) {
      const int b = j / BLOCK;
      const int open = RowBounds::next_open(open_blocks, b, last / BLOCK, MAX_BLOCKS);
      if (open != b) {  // the blocks up to the open one are proven above for this row's block
        skip_to(std::min(open * BLOCK, last + 1));
        continue;
      }
      const int g = j / GROUP;
      if (g != checked_group) {
        checked_group = g;
        if (block_above(bounds.groups[g])) {
          skip_to(std::min((g + 1) * GROUP, last + 1));
          continue;
        }
      }
      const int end = std::min((b + 1) * BLOCK, last + 1);
      if (block_above(bounds.blocks[b])) {
        skip_to(end);
        continue;
      }
      // A block of one angle has one line difference from the row, and a line of its own.
      const ColumnLines::Line& line = state.column_lines.at(e.second, bounds, column_units, b);
      const double block_d1 = line.shared ? e.angle_bound(i, b * BLOCK) : 0.0;
      if (line.shared && (block_d1 > TANGENCY_THRESHOLD || line_above(line, bounds.blocks[b], block_d1))) {
        skip_to(end);
        continue;
      }
      // The columns left out of the mask are proven above by value()'s own first test.
      const std::uint32_t columns = open_columns(b) & ((std::uint32_t{1} << (end - b * BLOCK)) - 1);
      while (j < end) {
        const std::uint32_t ahead = columns >> (j - b * BLOCK);
        if (ahead == 0) {
          skip_to(end);
          break;
        }
        const int c = j + std::countr_zero(ahead);
        if (c > j) skip_to(c);
        const double next = near_columns != nullptr
                                ? value(j, near_columns->lines[static_cast<std::size_t>(j)])
                            : line.shared ? value(j, block_d1)
                                          : value(j);
        if (prev > cur && cur < next && next <= TANGENCY_THRESHOLD) return j - 1;
        prev = cur;
        cur = next;
        ++j;
      }
    }
    return -1;
  }
};

void scan(const WorldContours& world, int k, int l, WorkingList& list, ErrorGrid& e, ScanState& cache) {
  const ContourTable& ck = world.slots[k].contour;
  const ContourTable& cl = world.slots[l].contour;
  const int nk = ck.count;
  const int nl = cl.count;
  const int last_column = nl + 2;
  assert(scanned(nk, nl));
  const ColumnBounds& bounds = *cache.column_side;
  RowBounds& rows = cache.rows;

  int i0 = 0;
  while (i0 <= nk) {
    const int row_block = i0 / BLOCK;
    // A block of one angle with no column left to walk holds no cell at or below the threshold.
    const RowBlockColumns& shared = block_columns(cache, ck, cl, row_block);
    if (shared.shared_angle ? !shared.any : rows.all_above(row_block, bounds)) {
      i0 = (row_block + 1) * BLOCK;  // none of its rows can start a descent
      continue;
    }
    Row row(e, cache, i0);
    int start = -1;
    if (!row.block_above(bounds.whole)) {
      const double e0 = row.value(0);
      if (e0 < TANGENCY_THRESHOLD) {
        start = 0;
      } else {
        const double e1 = row.value(1);
        start = e1 < TANGENCY_THRESHOLD ? 0 : row.walk(bounds, rows, 2, last_column, e0, e1);
      }
    }
    int i = i0;
    while (start >= 0) {
      const DescentResult d = descend(e, i, start);
      const SnapResult s = snap(world, k, l, d.bi, d.bj, e);
      list.enter(ck, cl, s);
      if (s.RI > nk + 2) return;
      i = s.RI;
      if (s.RJ + RESUME_COLUMN_SKIP > nl + 1) break;
      Row resumed(e, cache, i);
      const double next = resumed.value(s.RJ + RESUME_COLUMN_SKIP);
      start = resumed.walk(bounds, rows, s.RJ + RESUME_COLUMN_SKIP + 1, last_column, s.error, next);
    }
    i0 = i + 1;
  }
}

void assert_slot(int k) {
  assert(k >= 0 && k < WORLD_SLOTS);
  (void)k;
}

}  // namespace

double line_angle_spread(double u1, double u2, double u3) {
  const double d1 = line_difference(u1, u2);
  const double d2 = line_difference(u2, u3);
  const double d3 = line_difference(u3, u1);
  return std::max({d1 + d2, d2 + d3, d3 + d1});
}

double tangency_error(const WorldContours& world, int k, int l, int i, int j) {
  assert_slot(k);
  assert_slot(l);
  return chord_error(world.slots[k].contour, world.slots[l].contour, i, j);
}

DescentResult descend_tangency(const WorldContours& world, int k, int l, int i, int j) {
  assert_slot(k);
  assert_slot(l);
  ErrorGrid e{world.slots[k].contour, world.slots[l].contour};
  return descend(e, i, j);
}

SnapResult snap_to_runs(const WorldContours& world, int k, int l, int bi, int bj) {
  assert_slot(k);
  assert_slot(l);
  ErrorGrid e{world.slots[k].contour, world.slots[l].contour};
  return snap(world, k, l, bi, bj, e);
}

namespace {

// shared: the scan state with both sides' bounds in place; else the cache's own are prepared.
// The candidates go to forward (k, l) and, given, to its mirror (l, k).
void pair_tangents(const WorldContours& world, TangentPair& forward, TangentPair* mirror, int k, int l,
                   TangentScanStats* stats, ScanCache* cache, ScanState* shared) {
  assert_slot(k);
  assert_slot(l);
  assert(k != START_CIRCLES_SLOT && k != FINAL_CIRCLES_SLOT && l != START_CIRCLES_SLOT &&
         l != FINAL_CIRCLES_SLOT);
  if (k == l) return;
  const WorldSlot& sk = world.slots[k];
  const WorldSlot& sl = world.slots[l];
  ErrorGrid e{sk.contour, sl.contour};
  WorkingList list;
  if (scanned(sk.contour.count, sl.contour.count)) {
    if (shared == nullptr) {
      cache->prepare(sk.contour, k, bounded_points(sk.contour.count), sl.contour, l,
                     bounded_points(sl.contour.count));
      shared = &cache->state;
    }
    scan(world, k, l, list, e, *shared);
  }

  int kept = 0;
  for (int m = 0; m < list.count && kept < MAX_PAIR_TANGENTS; ++m) {
    const RawTangent& t = list.items[m];
    if (!is_valid(k, l, sk, sl, t)) continue;
    forward.candidates[kept] = {t.I, t.J};
    if (mirror != nullptr) mirror->candidates[kept] = {t.J, t.I};
    ++kept;
  }
  forward.count = kept;
  if (mirror != nullptr) mirror->count = kept;
  if (stats != nullptr) stats->evaluations += e.evaluations;
}

}  // namespace

void common_tangents(const WorldContours& world, TangentTable& tangents, int k, int l,
                     TangentScanStats* stats) {
  ScanCache cache;
  pair_tangents(world, tangents.at(k, l), &tangents.at(l, k), k, l, stats, &cache, nullptr);
}

void prepare_scan_bounds(const ContourTable& c, ContourScanBounds& bounds) {
  bounds.columns = 0;
  if (!scanned(c.count, c.count)) return;
  bound_all_columns(c, bounded_points(c.count), bounds);
}

void common_tangents(const WorldContours& world, TangentTable& tangents, int k, int l,
                     const ContourScanBounds& k_bounds, const ContourScanBounds& l_bounds,
                     TangentScanStats* stats) {
  ScanState state;
  state.share(k_bounds, l_bounds);
  pair_tangents(world, tangents.at(k, l), &tangents.at(l, k), k, l, stats, nullptr, &state);
}

void common_tangents(const WorldContours& world, TangentPair& forward, int k, int l,
                     const ContourScanBounds& k_bounds, const ContourScanBounds& l_bounds,
                     TangentScanStats* stats) {
  ScanState state;
  state.share(k_bounds, l_bounds);
  pair_tangents(world, forward, nullptr, k, l, stats, nullptr, &state);
}

// The step i = n writes the first circle's point n over the second's point 0 at index n: the same pose.
void join_circles(const ContourTable& first, const ContourTable& second, ContourTable& merged) {
  const int n = first.count;
  assert(2 * n < MAX_CONTOUR_POINTS);
  for (int i = 0; i <= n; ++i) {
    merged.points[i] = first.points[i];
    merged.angles[i] = first.angles[i];
    merged.points[i + n] = second.points[i];
    merged.angles[i + n] = second.angles[i];
  }
  merged.count = 2 * n;
  merged.form = MERGED_CIRCLES_FORM;
}

void merge_circle_candidates(const TangentPair& first, const TangentPair& second, int shift_first,
                             int shift_second, TangentPair& merged, TangentPair& mirror) {
  int m = 0;
  for (int c = 0; c < first.count && m < MAX_PAIR_TANGENTS; ++c) merged.candidates[m++] = first.candidates[c];
  for (int c = 0; c < second.count && m < MAX_PAIR_TANGENTS; ++c) {
    merged.candidates[m++] = {second.candidates[c].first_index + shift_first,
                              second.candidates[c].second_index + shift_second};
  }
  merged.count = m;
  mirror.count = m;
  for (int c = 0; c < m; ++c) {
    mirror.candidates[c] = {merged.candidates[c].second_index, merged.candidates[c].first_index};
  }
}

namespace {

void assert_merge_partner(int a) {
  assert_slot(a);
  assert(a != START_CIRCLES_SLOT && a != FINAL_CIRCLES_SLOT);
  (void)a;
}

}  // namespace

void start_circle_tangents(WorldContours& world, TangentTable& tangents, int a, TangentScanStats* stats) {
  assert_merge_partner(a);
  ScanCache cache;  // both scans have a's columns
  pair_tangents(world, tangents.at(START_LEFT_SLOT, a), &tangents.at(a, START_LEFT_SLOT), START_LEFT_SLOT, a,
                stats, &cache, nullptr);
  pair_tangents(world, tangents.at(START_RIGHT_SLOT, a), &tangents.at(a, START_RIGHT_SLOT), START_RIGHT_SLOT,
                a, stats, &cache, nullptr);
  const int n = world.slots[START_LEFT_SLOT].contour.count;
  join_circles(world.slots[START_LEFT_SLOT].contour, world.slots[START_RIGHT_SLOT].contour,
               world.slots[START_CIRCLES_SLOT].contour);

  merge_circle_candidates(tangents.at(START_LEFT_SLOT, a), tangents.at(START_RIGHT_SLOT, a), n, 0,
                          tangents.at(START_CIRCLES_SLOT, a), tangents.at(a, START_CIRCLES_SLOT));
}

void final_circle_tangents(WorldContours& world, TangentTable& tangents, int a, TangentScanStats* stats) {
  assert_merge_partner(a);
  ScanCache cache;  // both scans have a's rows
  pair_tangents(world, tangents.at(a, FINAL_LEFT_SLOT), &tangents.at(FINAL_LEFT_SLOT, a), a, FINAL_LEFT_SLOT,
                stats, &cache, nullptr);
  pair_tangents(world, tangents.at(a, FINAL_RIGHT_SLOT), &tangents.at(FINAL_RIGHT_SLOT, a), a,
                FINAL_RIGHT_SLOT, stats, &cache, nullptr);
  const int n = world.slots[FINAL_LEFT_SLOT].contour.count;
  join_circles(world.slots[FINAL_LEFT_SLOT].contour, world.slots[FINAL_RIGHT_SLOT].contour,
               world.slots[FINAL_CIRCLES_SLOT].contour);

  merge_circle_candidates(tangents.at(a, FINAL_LEFT_SLOT), tangents.at(a, FINAL_RIGHT_SLOT), 0, n,
                          tangents.at(a, FINAL_CIRCLES_SLOT), tangents.at(FINAL_CIRCLES_SLOT, a));
}

}  // namespace agv

namespace agv::tangent_detail {

void WorkingList::enter(const ContourTable& ck, const ContourTable& cl, const SnapResult& s) {
  const RawTangent t{point_at(ck, s.I),
                     ck.angles[std::min(s.I, LAST_ENTRY)],
                     s.I,
                     point_at(cl, s.J),
                     cl.angles[std::min(s.J, LAST_ENTRY)],
                     s.J,
                     s.error};
  bool duplicate = false;
  if (count > 0) {
    const RawTangent& last = items[count - 1];
    duplicate =
        near(s.I, s.J, last.I, last.J) || near(s.I, s.J, mark_i, mark_j) || near(s.I, s.J, dup_i, dup_j);
  }
  if (duplicate) {
    if (s.error < items[count - 1].error) items[count - 1] = t;
    dup_i = s.I;
    dup_j = s.J;
  } else {
    if (count < MAX_RAW_TANGENTS) items[count++] = t;
    dup_i = NO_PAIR;
    dup_j = NO_PAIR;
  }
  mark_i = s.RI + 1;
  mark_j = s.RJ + RESUME_COLUMN_SKIP;
}

}  // namespace agv::tangent_detail
