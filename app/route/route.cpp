#include "app/route/route.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <thread>

#include "app/input/entry_line.h"
#include "app/input/notices.h"
#include "app/input/status_line.h"
#include "app/paths/collision_marks.h"
#include "app/paths/cusps.h"
#include "app/paths/path_building.h"
#include "app/paths/path_profile.h"
#include "app/paths/piece_measures.h"
#include "app/paths/verdicts.h"
#include "base/parallel_jobs.h"
#include "planning/tangents.h"

namespace agv {
namespace {

// One search: what it was asked, the scene it reads, and its workspace.
struct Search {
  const RouteProblem& problem;
  const Scene& scene;
  RouteWorkspace& ws;
};

// Pieces are measured with the path builder's own rules (app/paths/piece_measures.h), so that the search
// counts each piece exactly as the accept key will build it (the route tests compare the two to the last
// bit).
constexpr int LAST_SAMPLE = MAX_PATH_SAMPLES - 1;
constexpr int LAST_STEP = MAX_CHAIN_STEPS - 1;
constexpr double UNREACHED = std::numeric_limits<double>::infinity();
constexpr int MAX_SCAN_JOBS = MAX_ROUTE_CONTOURS * (MAX_ROUTE_CONTOURS - 1) + 4 * MAX_ROUTE_CONTOURS;

// The contours the search reads: the scene's for obstacles and the frame, its own merged circle slots.
const ContourTable& route_contour(const Search& search, int k) {
  if (k == START_CIRCLES_SLOT) return search.ws.start_circles;
  if (k == FINAL_CIRCLES_SLOT) return search.ws.final_circles;
  return search.scene.world.slots[static_cast<std::size_t>(k)].contour;
}

Vec2 point_of(const Search& search, int k, int i) {
  const ContourTable& c = route_contour(search, k);
  return c.points[static_cast<std::size_t>(reduced_index(c, i))];
}

double angle_of(const Search& search, int k, int i) {
  const ContourTable& c = route_contour(search, k);
  return c.angles[static_cast<std::size_t>(reduced_index(c, i))];
}

int contour_arc_count(const Search& search, int k, int from, int to, int direction) {
  return arc_interval_count(route_contour(search, k), from, to, direction);
}

// Contours a route may run along, in slot order: the placed obstacles, then the frame.
int usable_contours(const Search& search, std::array<int, MAX_ROUTE_CONTOURS>& out) {
  int n = 0;
  for (int k = 1; k <= search.scene.obstacle_count && k <= MAX_OBSTACLES; ++k) {
    if (obstacle_placed(search.scene, k)) out[static_cast<std::size_t>(n++)] = k;
  }
  out[static_cast<std::size_t>(n++)] = FRAME_SLOT;
  return n;
}

// ---- Blocked points -------------------------------------------------------------------------------

int& blocked_at(RouteWorkspace& ws, int k, int i) {
  return ws.blocked[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
}

// Points of contour k that an arc along k may not pass: too close to another obstacle (k's own outline is
// exempt) or outside the frame. Points 0..count-1 on a closed or doubled contour, whose arcs wrap at
// count; points 0..count on the merged circles, whose arcs never wrap.
int last_marked_point(const ContourTable& c) { return c.form == MERGED_CIRCLES_FORM ? c.count : c.count - 1; }

// Marks points from..to of contour k, blocked[k][i + 1] = 1 for a blocked point i; chunks of one contour
// run as separate jobs, each with a probe of its own (its anchors only save work, they decide nothing).
void mark_blocked(Search& search, int k, int from, int to) {
  RouteWorkspace& ws = search.ws;
  const ContourTable& c = route_contour(search, k);
  assert(to + 2 <= static_cast<int>(ws.blocked[0].size()));
  ClearanceProbe probe(ws.clearance);
  for (int i = from; i <= to; ++i) {
    blocked_at(ws, k, i + 1) = probe.clear(c.points[static_cast<std::size_t>(i)], exempt_bit(k)) ? 0 : 1;
  }
  // The chords of a usable contour's arcs, as contour_arc_length measures them.
  const int entry = ws.arc_entry[static_cast<std::size_t>(k)];
  if (entry < 0) return;
  auto& steps = ws.arc_steps[static_cast<std::size_t>(entry)];
  for (int i = from; i <= to; ++i) {
    const Vec2 a = c.points[static_cast<std::size_t>(i)];
    const Vec2 b = c.points[static_cast<std::size_t>(i + 1 < c.count ? i + 1 : 0)];
    steps[static_cast<std::size_t>(i)] = std::hypot(b.x - a.x, b.y - a.y);
  }
}

// contour_arc_length of usable contour k from the chords measured with its blocked points, to the bit: the
// same chords added in the same order (a chord run backwards has its differences negated, which leaves
// hypot's result as it is). The arcs a state's moves continue with all start where the state arrives, so
// their lengths are read off one running sum per direction, taken as far as the longest: each is the sum
// the arc's own loop would reach, operation for operation.
void start_arc_lengths(Search& search, int k, int from) {
  RouteWorkspace& ws = search.ws;
  const ContourTable& c = route_contour(search, k);
  for (int d = 0; d < 2; ++d) {
    ws.arc_sums[static_cast<std::size_t>(d)][0] = 0.0;
    ws.arc_sums_count[static_cast<std::size_t>(d)] = 0;
    ws.arc_sums_at[static_cast<std::size_t>(d)] = c.count > 0 ? reduced_index(c, from) : 0;
  }
}

// The arc of n intervals in direction from the index start_arc_lengths was given, along the same contour.
double arc_length(Search& search, int k, int n, int direction) {
  RouteWorkspace& ws = search.ws;
  const ContourTable& c = route_contour(search, k);
  if (c.count <= 0) return 0.0;
  const auto& steps = ws.arc_steps[static_cast<std::size_t>(ws.arc_entry[static_cast<std::size_t>(k)])];
  const auto d = static_cast<std::size_t>(direction > 0 ? 0 : 1);
  auto& sums = ws.arc_sums[d];
  int& measured = ws.arc_sums_count[d];
  int& at = ws.arc_sums_at[d];
  double length = sums[static_cast<std::size_t>(measured)];
  while (measured < n) {
    if (direction > 0) {
      length += steps[static_cast<std::size_t>(at)];
      at = at + 1 < c.count ? at + 1 : 0;
    } else {
      at = at > 0 ? at - 1 : c.count - 1;
      length += steps[static_cast<std::size_t>(at)];
    }
    sums[static_cast<std::size_t>(++measured)] = length;
  }
  return sums[static_cast<std::size_t>(n)];
}

// The marks of contour k turned into prefix counts: blocked[k][i] is the number of blocked points before i.
void count_blocked(Search& search, int k) {
  RouteWorkspace& ws = search.ws;
  const int last = last_marked_point(route_contour(search, k));
  blocked_at(ws, k, 0) = 0;
  for (int i = 0; i <= last; ++i) blocked_at(ws, k, i + 1) += blocked_at(ws, k, i);
}

// Blocked points among the n + 1 points lo, lo + 1, ..., lo + n of a closed contour of count points.
int blocked_on_closed(RouteWorkspace& ws, int k, int count, int lo, int n) {
  assert(lo >= 0 && lo < count && n >= 0 && n < count);
  const int hi = lo + n;
  if (hi < count) return blocked_at(ws, k, hi + 1) - blocked_at(ws, k, lo);
  return (blocked_at(ws, k, count) - blocked_at(ws, k, lo)) + blocked_at(ws, k, hi - count + 1);
}

int blocked_on_merged(RouteWorkspace& ws, int k, int lo, int hi) {
  return blocked_at(ws, k, hi + 1) - blocked_at(ws, k, lo);
}

// Whether the arc along contour k from index from, n intervals in direction, passes a blocked point.
bool arc_clear(Search& search, int k, int from, int n, int direction) {
  const ContourTable& c = route_contour(search, k);
  if (c.count <= 0) return true;
  const int start = reduced_index(c, from);
  int lo = direction > 0 ? start : start - n;
  if (lo < 0) lo += c.count;
  return blocked_on_closed(search.ws, k, c.count, lo, n) == 0;
}

// ---- Tangent scans and blocked points ------------------------------------------------------------------

// Tells the pool's helpers that a batch follows within `ahead`, so that they are awake for it: the
// search's serial parts between its batches (the moves, Dijkstra) outlast the pool's own watch, and a
// helper woken from its sleep starts late.
void keep_helpers_awake(const Search& search, std::chrono::microseconds ahead) {
  const int threads = job_thread_count(search.problem.threads, MAX_JOB_THREADS);
  if (search.problem.pool != nullptr && threads > 1) search.problem.pool->wake(threads - 1, ahead);
}
// The scans' batch, and each verdict's, from when the search wakes the helpers for it.
constexpr auto FIRST_BATCH_AHEAD = std::chrono::microseconds(500);
constexpr auto VERDICT_AHEAD = std::chrono::microseconds(2000);

// Runs job(i) for i = 0..count - 1 on the problem's pool, on as many threads as it asks for (the calling
// thread alone without a pool). Returns the threads the jobs were handed to.
template <typename Job>
int run_jobs(const Search& search, int count, const Job& job) {
  JobPool* const pool = search.problem.pool;
  const int threads = job_thread_count(search.problem.threads, count);
  if (pool == nullptr || threads <= 1) {
    for (int i = 0; i < count; ++i) job(i);
    return 1;
  }
  return pool->run(count, threads - 1, [&job](int i, int) { job(i); });
}

struct ScanJob {
  int k = 0;
  int l = 0;
  long long cost = 0;  // grid size, to hand out the large scans first
  int order = 0;       // as listed
};

// Points marked by one job: the frame's 2,920 in one job would be the longest job of the search.
constexpr int MARK_CHUNK = 256;
constexpr int MAX_MARK_JOBS = (MAX_ROUTE_CONTOURS + 2) * (MAX_CONTOUR_POINTS / MARK_CHUNK + 1);

struct MarkJob {
  int k = 0;
  int from = 0;
  int to = 0;
};

// Threads that share the clearance checks of one scan's candidates, each taking the next unchecked one.
constexpr int CHECKS_PER_SCAN = 4;

// The end of a candidate of scan (k, l) on contour k, as the move built from it reads it: a start circle's
// candidate on the merged start circles, shifted as merge_circle_candidates shifts it (likewise a final
// circle's on the merged final circles), so that the check sees the move's own points.
struct CandidateEnd {
  int slot = 0;
  int shift = 0;
};
CandidateEnd candidate_end(const Search& search, int k) {
  const WorldContours& world = search.scene.world;
  if (k == START_LEFT_SLOT) return {START_CIRCLES_SLOT, 0};
  if (k == START_RIGHT_SLOT) return {START_CIRCLES_SLOT, world.slots[START_LEFT_SLOT].contour.count};
  if (k == FINAL_LEFT_SLOT) return {FINAL_CIRCLES_SLOT, 0};
  if (k == FINAL_RIGHT_SLOT) return {FINAL_CIRCLES_SLOT, world.slots[FINAL_LEFT_SLOT].contour.count};
  return {k, 0};
}

// Whether the tangent's samples from index i of a's slot to index j of b's keep the clearance, as the
// move's check measures them.
bool tangent_clear(const Search& search, CandidateEnd a, int i, CandidateEnd b, int j) {
  return segment_samples_clear(search.ws.clearance, point_of(search, a.slot, i + a.shift),
                               point_of(search, b.slot, j + b.shift), exempt_bit(a.slot), exempt_bit(b.slot));
}

// Every pair the search may use (ordered contour pairs, both start circles to each contour, each contour
// to both final circles), scanned in parallel with the blocked points of every contour; then the merged
// entries as the circle merges build them. Each scan keeps only its forward entry (k, l): the crossing
// rules of a scan's two contours differ (planning/tangents.cpp), so the pair typed as (l, k) is a scan of
// its own. The clearance of every candidate's tangent is checked in the same batch, once its scan is done
// (the self tangents' at once), for the moves built from it.
void compute_candidates(Search& search, const std::array<int, MAX_ROUTE_CONTOURS>& usable, int usable_count) {
  RouteWorkspace& ws = search.ws;
  const WorldContours& world = search.scene.world;
  join_circles(world.slots[START_LEFT_SLOT].contour, world.slots[START_RIGHT_SLOT].contour, ws.start_circles);
  join_circles(world.slots[FINAL_LEFT_SLOT].contour, world.slots[FINAL_RIGHT_SLOT].contour, ws.final_circles);

  std::array<int, MAX_ROUTE_CONTOURS + 2> marked{};
  int marked_count = 0;
  for (int a = 0; a < usable_count; ++a)
    marked[static_cast<std::size_t>(marked_count++)] = usable[static_cast<std::size_t>(a)];
  ws.arc_entry.fill(-1);
  for (int a = 0; a < usable_count; ++a)
    ws.arc_entry[static_cast<std::size_t>(usable[static_cast<std::size_t>(a)])] = a;
  marked[static_cast<std::size_t>(marked_count++)] = START_CIRCLES_SLOT;
  marked[static_cast<std::size_t>(marked_count++)] = FINAL_CIRCLES_SLOT;
  std::array<MarkJob, MAX_MARK_JOBS> mark_jobs{};
  int marks = 0;
  for (int m = 0; m < marked_count; ++m) {
    const int k = marked[static_cast<std::size_t>(m)];
    const int last = last_marked_point(route_contour(search, k));
    for (int from = 0; from <= last; from += MARK_CHUNK) {
      mark_jobs[static_cast<std::size_t>(marks++)] = MarkJob{k, from, std::min(from + MARK_CHUNK - 1, last)};
    }
  }

  auto count_of = [&](int k) {
    return static_cast<long long>(world.slots[static_cast<std::size_t>(k)].contour.count);
  };
  std::array<ScanJob, MAX_SCAN_JOBS> jobs{};
  int n = 0;
  auto add = [&](int k, int l) {
    jobs[static_cast<std::size_t>(n)] = ScanJob{k, l, count_of(k) * count_of(l), n};
    ++n;
  };
  for (int a = 0; a < usable_count; ++a) {
    for (int b = 0; b < usable_count; ++b) {
      if (a != b) add(usable[static_cast<std::size_t>(a)], usable[static_cast<std::size_t>(b)]);
    }
  }
  for (int a = 0; a < usable_count; ++a) {
    const int k = usable[static_cast<std::size_t>(a)];
    add(START_LEFT_SLOT, k);
    add(START_RIGHT_SLOT, k);
    add(k, FINAL_LEFT_SLOT);
    add(k, FINAL_RIGHT_SLOT);
  }
  // Ties in the order listed (std::stable_sort would take a buffer from the heap on every search).
  std::sort(jobs.begin(), jobs.begin() + n, [](const ScanJob& x, const ScanJob& y) {
    return x.cost > y.cost || (x.cost == y.cost && x.order < y.order);
  });

  // The scan bounds of each contour, prepared once and shared by all of its scans.
  std::array<int, MAX_ROUTE_CONTOURS + 4> bounded{};
  int bounds = 0;
  ws.scan_entry.fill(-1);
  auto bound = [&](int k) {
    ws.scan_entry[static_cast<std::size_t>(k)] = bounds;
    bounded[static_cast<std::size_t>(bounds++)] = k;
  };
  for (int a = 0; a < usable_count; ++a) bound(usable[static_cast<std::size_t>(a)]);
  for (int k : {START_LEFT_SLOT, START_RIGHT_SLOT, FINAL_LEFT_SLOT, FINAL_RIGHT_SLOT}) bound(k);
  std::array<std::atomic<bool>, MAX_ROUTE_CONTOURS + 4> ready{};
  for (auto& r : ready) r.store(false, std::memory_order_relaxed);
  auto bounds_of = [&](int k) -> const ContourScanBounds& {
    const auto e = static_cast<std::size_t>(ws.scan_entry[static_cast<std::size_t>(k)]);
    // Jobs are handed out in order, so every preparation has been taken by a running thread before any
    // scan is: waiting for one cannot wait on a job that is not running.
    while (!ready[e].load(std::memory_order_acquire)) std::this_thread::yield();
    return ws.scan_bounds[e];
  };

  std::array<std::atomic<bool>, MAX_SCAN_JOBS> scanned{};
  std::array<std::atomic<int>, MAX_SCAN_JOBS> next_check{};
  for (int i = 0; i < n; ++i) {
    scanned[static_cast<std::size_t>(i)].store(false, std::memory_order_relaxed);
    next_check[static_cast<std::size_t>(i)].store(0, std::memory_order_relaxed);
  }
  // Checks of a scan's candidates, shared by the CHECKS_PER_SCAN jobs of that scan.
  auto check_scan = [&](int i) {
    // A scan's checks come after every scan, which running threads have all taken by then.
    while (!scanned[static_cast<std::size_t>(i)].load(std::memory_order_acquire)) std::this_thread::yield();
    const ScanJob& scan = jobs[static_cast<std::size_t>(i)];
    const TangentPair& pair = ws.tangents.at(scan.k, scan.l);
    auto& clear = ws.candidate_clear[static_cast<std::size_t>(scan.k)][static_cast<std::size_t>(scan.l)];
    const CandidateEnd a = candidate_end(search, scan.k);
    const CandidateEnd b = candidate_end(search, scan.l);
    for (int j = next_check[static_cast<std::size_t>(i)].fetch_add(1); j < pair.count;
         j = next_check[static_cast<std::size_t>(i)].fetch_add(1)) {
      const TangentCandidate& c = pair.candidates[static_cast<std::size_t>(j)];
      clear[static_cast<std::size_t>(j)] = tangent_clear(search, a, c.first_index, b, c.second_index);
    }
  };
  // A self tangent's checks both ways (a self pair's moves run it either way).
  auto check_self = [&](int k, int j) {
    const TangentPair& pair = search.scene.tangents.at(k, k);
    if (j >= pair.count) return;
    const TangentCandidate& c = pair.candidates[static_cast<std::size_t>(j)];
    const CandidateEnd e{k, 0};
    ws.candidate_clear[static_cast<std::size_t>(k)][static_cast<std::size_t>(k)]
                      [static_cast<std::size_t>(j)] =
        tangent_clear(search, e, c.first_index, e, c.second_index);
    ws.reversed_clear[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] =
        tangent_clear(search, e, c.second_index, e, c.first_index);
  };
  const int selfs = usable_count * MAX_PAIR_TANGENTS;
  const int checks = n * CHECKS_PER_SCAN;

  std::atomic<long long> evaluations{0};
  // The bounds first, then the scans, largest first, then the small chunks of point marks and the self
  // tangents' checks, then the scans' checks, the smallest scan's first, which fill the threads' last gaps.
  auto job = [&](int i) {
    if (i < bounds) {
      const int k = bounded[static_cast<std::size_t>(i)];
      prepare_scan_bounds(world.slots[static_cast<std::size_t>(k)].contour,
                          ws.scan_bounds[static_cast<std::size_t>(i)]);
      ready[static_cast<std::size_t>(i)].store(true, std::memory_order_release);
      return;
    }
    i -= bounds;
    if (i >= n + marks + selfs) {
      check_scan(n - 1 - (i - n - marks - selfs) / CHECKS_PER_SCAN);
      return;
    }
    if (i >= n + marks) {
      const int self = i - n - marks;
      check_self(usable[static_cast<std::size_t>(self / MAX_PAIR_TANGENTS)], self % MAX_PAIR_TANGENTS);
      return;
    }
    if (i >= n) {
      const MarkJob& mark = mark_jobs[static_cast<std::size_t>(i - n)];
      mark_blocked(search, mark.k, mark.from, mark.to);
      return;
    }
    const ScanJob& scan = jobs[static_cast<std::size_t>(i)];
    TangentScanStats stats;
    // Only the forward entry: the (l, k) entry of a (k, l) scan belongs to the scan of (l, k).
    common_tangents(world, ws.tangents.at(scan.k, scan.l), scan.k, scan.l, bounds_of(scan.k),
                    bounds_of(scan.l), &stats);
    scanned[static_cast<std::size_t>(i)].store(true, std::memory_order_release);
    evaluations.fetch_add(stats.evaluations);
  };
  ws.stats.threads = run_jobs(search, bounds + n + marks + selfs + checks, job);
  for (int m = 0; m < marked_count; ++m) count_blocked(search, marked[static_cast<std::size_t>(m)]);
  ws.stats.pairs = n;
  ws.stats.evaluations = evaluations.load();

  // The merged entries (14, k) and (k, 15), as the circle merges build them (their mirrors are unused).
  const int start_n = world.slots[START_LEFT_SLOT].contour.count;
  const int final_n = world.slots[FINAL_LEFT_SLOT].contour.count;
  TangentTable& t = ws.tangents;
  for (int a = 0; a < usable_count; ++a) {
    const int k = usable[static_cast<std::size_t>(a)];
    merge_circle_candidates(t.at(START_LEFT_SLOT, k), t.at(START_RIGHT_SLOT, k), start_n, 0,
                            t.at(START_CIRCLES_SLOT, k), t.at(k, START_CIRCLES_SLOT));
    merge_circle_candidates(t.at(k, FINAL_LEFT_SLOT), t.at(k, FINAL_RIGHT_SLOT), 0, final_n,
                            t.at(k, FINAL_CIRCLES_SLOT), t.at(FINAL_CIRCLES_SLOT, k));
    // Self tangents are the scene's own: placement writes them and no scan changes them.
    t.at(k, k) = search.scene.tangents.at(k, k);
  }
}

// ---- Moves ----------------------------------------------------------------------------------------

// The check of candidate j of pair (i1, i2) made with the scans: a merged pair's candidate is its source
// scan's, in the order merge_circle_candidates lists them.
bool candidate_clear(const RouteWorkspace& ws, int i1, int i2, int j, bool reversed) {
  auto at = [&](int k, int l, int c) {
    return ws.candidate_clear[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)]
                             [static_cast<std::size_t>(c)];
  };
  if (i1 == START_CIRCLES_SLOT) {
    const int first = ws.tangents.at(START_LEFT_SLOT, i2).count;
    return j < first ? at(START_LEFT_SLOT, i2, j) : at(START_RIGHT_SLOT, i2, j - first);
  }
  if (i2 == FINAL_CIRCLES_SLOT) {
    const int first = ws.tangents.at(i1, FINAL_LEFT_SLOT).count;
    return j < first ? at(i1, FINAL_LEFT_SLOT, j) : at(i1, FINAL_RIGHT_SLOT, j - first);
  }
  if (reversed) return ws.reversed_clear[static_cast<std::size_t>(i1)][static_cast<std::size_t>(j)];
  return at(i1, i2, j);
}

void add_move(Search& search, int i1, int i2, int j, bool reversed) {
  RouteWorkspace& ws = search.ws;
  const TangentCandidate& c = ws.tangents.at(i1, i2).candidates[static_cast<std::size_t>(j)];
  RouteMove m;
  m.first_slot = i1;
  m.second_slot = i2;
  m.candidate = j;
  m.reversed = reversed;
  m.depart = reversed ? c.second_index : c.first_index;
  m.arrive = reversed ? c.first_index : c.second_index;

  const Vec2 a = point_of(search, i1, m.depart);
  const Vec2 b = point_of(search, i2, m.arrive);
  if (i1 != START_CIRCLES_SLOT) m.direction = arc_direction(route_contour(search, i1), m.depart, a, b);
  const TangentMeasure tangent = measure_tangent(a, b);
  m.tangent_length = tangent.d;
  m.tangent_samples = tangent.n;
  m.has_heading = m.tangent_length > 0.0;
  if (m.has_heading) m.heading = tangent.heading;

  if (i1 == START_CIRCLES_SLOT) {
    const MergedArc arc = start_arc(ws.start_circles, m.depart);
    const int i = arc.index;
    m.end_arc_samples = arc.n;
    m.end_arc_length = m.end_arc_samples * SAMPLE_STEP;
    m.end_arc_clear = blocked_on_merged(ws, i1, arc.first, arc.last) == 0;
    // A tangent of length 0 leaves the start arc's last sample, point i, as the path's end.
    const double arc_heading = ws.start_circles.angles[static_cast<std::size_t>(i)];
    if (!m.has_heading) m.heading = arc_heading;
    m.has_heading = true;
    m.reverses_at_end = m.end_arc_samples > 0 && heading_reverses(arc_heading, m.heading);
  } else if (i2 == FINAL_CIRCLES_SLOT) {
    const MergedArc arc = final_arc(ws.final_circles, m.arrive);
    const int i = arc.index;
    m.end_arc_samples = arc.n;
    m.end_arc_length = m.end_arc_samples * SAMPLE_STEP;
    m.end_arc_clear = blocked_on_merged(ws, i2, arc.first, arc.last) == 0;
    // The closing arc starts in the final circle's own direction of travel at i.
    m.reverses_at_end =
        m.has_heading && heading_reverses(m.heading, ws.final_circles.angles[static_cast<std::size_t>(i)]);
  }
  m.clear = candidate_clear(ws, i1, i2, j, reversed);
  ws.moves[static_cast<std::size_t>(ws.move_count++)] = m;
}

void build_moves(Search& search, const std::array<int, MAX_ROUTE_CONTOURS>& usable, int usable_count) {
  RouteWorkspace& ws = search.ws;
  ws.move_count = 0;
  ws.first_moves.fill(0);
  auto pair_moves = [&](int i1, int i2) {
    const int count = ws.tangents.at(i1, i2).count;
    for (int j = 0; j < count; ++j) {
      add_move(search, i1, i2, j, false);
      if (i1 == i2) add_move(search, i1, i2, j, true);
    }
  };
  // Grouped by first slot, in slot order, so that first_moves brackets each group.
  for (int k = 0; k < WORLD_SLOTS; ++k) {
    ws.first_moves[static_cast<std::size_t>(k)] = ws.move_count;
    const bool contour =
        std::find(usable.begin(), usable.begin() + usable_count, k) != usable.begin() + usable_count;
    if (k == START_CIRCLES_SLOT) {
      for (int a = 0; a < usable_count; ++a) pair_moves(k, usable[static_cast<std::size_t>(a)]);
    } else if (contour) {
      for (int a = 0; a < usable_count; ++a) pair_moves(k, usable[static_cast<std::size_t>(a)]);
      pair_moves(k, FINAL_CIRCLES_SLOT);
    }
  }
  ws.first_moves[WORLD_SLOTS] = ws.move_count;
  ws.stats.moves = ws.move_count;
}

// ---- Bans ------------------------------------------------------------------------------------------

int direction_index(int direction) { return direction > 0 ? 0 : 1; }

void clear_bans(RouteWorkspace& ws) {
  const std::size_t states = static_cast<std::size_t>(ws.move_count + 1);
  std::fill(ws.banned.begin(), ws.banned.begin() + static_cast<std::ptrdiff_t>(states), false);
  std::fill(ws.step_ban_head.begin(), ws.step_ban_head.begin() + static_cast<std::ptrdiff_t>(states), -1);
  for (auto& heads : ws.arc_ban_head) heads.fill(-1);
  ws.arc_ban_count = 0;
  ws.step_ban_count = 0;
  ws.refusal = RouteRefusal{};
}

bool step_banned(const RouteWorkspace& ws, int from, int to) {
  for (int b = ws.step_ban_head[static_cast<std::size_t>(from)]; b >= 0;
       b = ws.step_bans[static_cast<std::size_t>(b)].next) {
    if (ws.step_bans[static_cast<std::size_t>(b)].to == to) return true;
  }
  return false;
}

// Whether the arc along contour k from index from, n intervals in direction, holds a banned window among
// its samples with the contour's heading: the first n (the last one takes the next tangent's heading).
bool arc_banned(const Search& search, int k, int from, int n, int direction) {
  const RouteWorkspace& ws = search.ws;
  int b = ws.arc_ban_head[static_cast<std::size_t>(k)][static_cast<std::size_t>(direction_index(direction))];
  if (b < 0 || n <= 0) return false;
  const ContourTable& c = route_contour(search, k);
  const int start = reduced_index(c, from);
  for (; b >= 0; b = ws.arc_bans[static_cast<std::size_t>(b)].next) {
    const ArcBan& ban = ws.arc_bans[static_cast<std::size_t>(b)];
    int offset = direction > 0 ? ban.start - start : start - ban.start;
    if (offset < 0) offset += c.count;
    if (offset + ban.intervals <= n - 1) return true;
  }
  return false;
}

// ---- Dijkstra -------------------------------------------------------------------------------------

// Queue order: label length, then state number, so ties pop in a fixed order.
bool label_less(const RouteWorkspace& ws, int a, int b) {
  const double la = ws.labels[static_cast<std::size_t>(a)].length;
  const double lb = ws.labels[static_cast<std::size_t>(b)].length;
  return la < lb || (la == lb && a < b);
}

// Offers a label to a state; the queue keeps the shorter one.
void relax(RouteWorkspace& ws, int state, const RouteLabel& label) {
  RouteLabel& current = ws.labels[static_cast<std::size_t>(state)];
  if (ws.settled[static_cast<std::size_t>(state)] || !(label.length < current.length)) return;
  current = label;
  ws.queue.push_or_raise(state, [&ws](int a, int b) { return label_less(ws, a, b); });
}

// The free-space path copied as the pair S F copies it, when it has samples and keeps the clearance.
bool free_path_usable(const Search& search, int& samples) {
  samples = search.scene.free_steps.count[0][STEP_TOTAL];
  if (samples < 0 || samples > LAST_SAMPLE) return false;
  const auto& track = search.scene.tracks.reference_track[0];
  ClearanceProbe probe(search.ws.clearance);
  for (int i = 0; i <= samples; ++i) {
    const TrackRow& row = track[static_cast<std::size_t>(i)];
    if (!probe.clear(Vec2{row[TRACK_X], row[TRACK_Y]}, 0u)) return false;
  }
  return true;
}

// The free-space path's words only drive forward; its samples are checked all the same, as any path's.
bool free_path_reverses(const Search& search, int samples) {
  const auto& track = search.scene.tracks.reference_track[0];
  for (int i = 1; i <= samples; ++i) {
    if (heading_reverses(track[static_cast<std::size_t>(i - 1)][TRACK_HEADING],
                         track[static_cast<std::size_t>(i)][TRACK_HEADING])) {
      return true;
    }
  }
  return false;
}

// Length after the pieces of move m are appended to a path of the given length, added in the builder's
// order: arc, tangent, closing arc.
double extended_length(double length, double arc_length, const RouteMove& m) {
  double total = length + arc_length;
  total += m.tangent_length;
  if (m.second_slot == FINAL_CIRCLES_SLOT) total += m.end_arc_length;
  return total;
}

void seed_first_steps(Search& search) {
  RouteWorkspace& ws = search.ws;
  for (int s = ws.first_moves[START_CIRCLES_SLOT]; s < ws.first_moves[START_CIRCLES_SLOT + 1]; ++s) {
    const RouteMove& m = ws.moves[static_cast<std::size_t>(s)];
    if (!m.clear || !m.end_arc_clear || ws.banned[static_cast<std::size_t>(s)]) continue;
    if (search.problem.forward_only && m.reverses_at_end) continue;
    RouteLabel label;
    label.samples = m.end_arc_samples + m.tangent_samples;
    if (label.samples > LAST_SAMPLE) continue;
    label.length = m.end_arc_length;
    label.length += m.tangent_length;
    label.steps = 1;
    label.heading = m.heading;
    relax(ws, s, label);
  }
  int samples = 0;
  if (!ws.banned[static_cast<std::size_t>(ws.move_count)] && free_path_usable(search, samples) &&
      !(search.problem.forward_only && free_path_reverses(search, samples))) {
    RouteLabel label;
    label.length = search.scene.free_path.total_length;
    label.samples = samples;
    label.steps = 1;
    relax(ws, ws.move_count, label);
  }
}

void expand(Search& search, int state) {
  RouteWorkspace& ws = search.ws;
  const RouteLabel from = ws.labels[static_cast<std::size_t>(state)];
  const RouteMove& in = ws.moves[static_cast<std::size_t>(state)];
  const int b = in.second_slot;
  const int s = from.steps;  // index of the next step
  if (s > LAST_STEP) return;
  start_arc_lengths(search, b, in.arrive);
  for (int next = ws.first_moves[static_cast<std::size_t>(b)];
       next < ws.first_moves[static_cast<std::size_t>(b + 1)]; ++next) {
    const RouteMove& m = ws.moves[static_cast<std::size_t>(next)];
    if (!m.clear || !m.end_arc_clear || ws.banned[static_cast<std::size_t>(next)]) continue;
    if (m.second_slot == FINAL_CIRCLES_SLOT && s + 1 > LAST_STEP) continue;
    if (m.first_slot == m.second_slot) {
      // A self tangent runs the way the path already travels along the contour, as the accept key decides.
      const bool forward = travels_along(from.heading, angle_of(search, b, in.arrive));
      if (m.reversed == forward) continue;
    }
    if (search.problem.forward_only) {
      if (m.reverses_at_end) continue;
      // The arc's travel direction against the heading the path arrived with.
      const double a = angle_of(search, b, in.arrive);
      const double travel = m.direction > 0 ? a : a - PI;
      if (heading_reverses(from.heading, travel)) continue;
    }
    const int arc_n = contour_arc_count(search, b, in.arrive, m.depart, m.direction);
    const int final_n = m.second_slot == FINAL_CIRCLES_SLOT ? m.end_arc_samples : 0;
    if (static_cast<long long>(from.samples) + arc_n + m.tangent_samples + final_n > LAST_SAMPLE) continue;
    if (!arc_clear(search, b, in.arrive, arc_n, m.direction)) continue;
    if (step_banned(ws, state, next) || arc_banned(search, b, in.arrive, arc_n, m.direction)) continue;
    RouteLabel label;
    label.length = extended_length(from.length, arc_length(search, b, arc_n, m.direction), m);
    label.samples = from.samples + arc_n + m.tangent_samples + final_n;
    label.steps = s + 1;
    if (m.has_heading) {
      label.heading = m.heading;
    } else {
      const double a = angle_of(search, b, m.depart);
      label.heading = m.direction > 0 ? a : a - PI;
    }
    label.previous = state;
    relax(ws, next, label);
  }
}

bool is_terminal(const RouteWorkspace& ws, int state) {
  return state == ws.move_count ||
         ws.moves[static_cast<std::size_t>(state)].second_slot == FINAL_CIRCLES_SLOT;
}

// Dijkstra over the accepted candidates; returns the terminal state reached first, or -1.
int shortest_terminal(Search& search) {
  RouteWorkspace& ws = search.ws;
  const int states = ws.move_count + 1;
  for (int i = 0; i < states; ++i) {
    ws.labels[static_cast<std::size_t>(i)] = RouteLabel{UNREACHED, 0, 0, 0.0, -1};
    ws.settled[static_cast<std::size_t>(i)] = false;
  }
  ws.queue.reset(states);
  ws.stats.settled = 0;
  seed_first_steps(search);
  while (!ws.queue.empty()) {
    const int state = ws.queue.pop([&ws](int a, int b) { return label_less(ws, a, b); });
    ws.settled[static_cast<std::size_t>(state)] = true;
    ws.stats.settled += 1;
    if (is_terminal(ws, state)) return state;
    expand(search, state);
  }
  return -1;
}

// ---- Building the route ---------------------------------------------------------------------------

// The current path slot as a fresh path at its first step, as 'c' leaves the next one.
void restart_current_path(AppState& app) {
  InteractionState& ui = app.session.ui;
  const int p = app.scene().path_number;
  PathSlot& path = app.scene().paths[static_cast<std::size_t>(p)];
  path.chain_length = 0;
  path.steps.fill(ChainStep{});
  path.sample_count = 0;
  path.length = 0.0;
  ui.current_path = p;
  ui.tangent_state = ENTERING_PAIR;
  ui.chain_step = 0;
  ui.candidate_index = 0;
  empty_entry_line(app.session.entry);
}

void build_route(AppState& app, const RouteResult& route) {
  const RouteWorkspace& ws = app.scratch.route;
  restart_current_path(app);
  for (int s = 0; s < route.steps; ++s) {
    const int mi = route.moves[static_cast<std::size_t>(s)];
    const int first = mi < 0 ? START_CIRCLES_SLOT : ws.moves[static_cast<std::size_t>(mi)].first_slot;
    const int second = mi < 0 ? FINAL_CIRCLES_SLOT : ws.moves[static_cast<std::size_t>(mi)].second_slot;
    [[maybe_unused]] const PairRefusal why = choose_pair(app, first, second);
    assert(why == PairRefusal::None);
    echo_pair(app.session.entry, first, second, true);
    if (mi < 0) break;
    const RouteMove& m = ws.moves[static_cast<std::size_t>(mi)];
    assert(app.session.ui.tangent_state == CHOOSING_CANDIDATE);
    choose_candidate(app, m.candidate);
    accept_candidate(app);
    assert(app.session.ui.tangent_state == STEP_CONFIRMED && app.session.ui.depart == m.depart &&
           app.session.ui.arrive == m.arrive);
  }
}

// ---- Feasibility ----------------------------------------------------------------------------------

void prepare_feasibility(Search& search) {
  RouteWorkspace& ws = search.ws;
  prepare_verdict_scene(search.scene.world, std::clamp(search.scene.obstacle_count, 0, MAX_OBSTACLES),
                        ws.verdict_scene);
  ws.verdict_limits = verdict_limits(search.scene);
  // Where the search lets routes back up, a cusp is no failure.
  ws.verdict_limits.cusps_allowed = !search.problem.forward_only;
}

// The route ending with state end, as its moves in order (a single -1 for the free-space path).
void take_route(RouteWorkspace& ws, int end) {
  ws.route_length = ws.labels[static_cast<std::size_t>(end)].length;
  if (end == ws.move_count) {
    ws.route_steps = 1;
    ws.route[0] = -1;
    return;
  }
  int steps = 0;
  for (int s = end; s >= 0; s = ws.labels[static_cast<std::size_t>(s)].previous) ++steps;
  assert(steps <= MAX_CHAIN_STEPS);
  ws.route_steps = steps;
  for (int s = end, at = steps - 1; s >= 0; s = ws.labels[static_cast<std::size_t>(s)].previous, --at) {
    ws.route[static_cast<std::size_t>(at)] = s;
  }
}

void set_origins(RouteWorkspace& ws, int from, int n, const SampleOrigin& o) {
  for (int j = from; j <= from + n && j <= LAST_SAMPLE; ++j) ws.origins[static_cast<std::size_t>(j)] = o;
}

// The route's samples in ws.trial, built piece by piece with the builder's own functions in the order the
// accept key appends them (a later piece overwrites the sample it shares), and each sample's origin.
void build_trial(Search& search, int route_steps, const std::array<int, MAX_CHAIN_STEPS>& route) {
  RouteWorkspace& ws = search.ws;
  PathSlot& path = ws.trial;
  path.steps.fill(ChainStep{});
  path.sample_count = 0;
  path.length = 0.0;
  path.chain_length = 0;
  if (route_steps == 1 && route[0] < 0) {
    // The free-space path, as the pair S F copies it.
    const int n = search.scene.free_steps.count[0][STEP_TOTAL];
    const auto& track = search.scene.tracks.reference_track[0];
    for (int i = 0; i <= n; ++i) {
      const TrackRow& row = track[static_cast<std::size_t>(i)];
      path.samples[static_cast<std::size_t>(i)] = PathSample{row[TRACK_X], row[TRACK_Y], row[TRACK_HEADING]};
    }
    path.sample_count = n;
    path.length = search.scene.free_path.total_length;
    path.steps[0].first_slot = START_CIRCLES_SLOT;
    path.steps[0].second_slot = FINAL_CIRCLES_SLOT;
    set_origins(ws, 0, n, SampleOrigin{0, ws.move_count, 0, 0, 1});
    return;
  }
  for (int s = 0; s < route_steps; ++s) {
    const int mi = route[static_cast<std::size_t>(s)];
    const RouteMove& m = ws.moves[static_cast<std::size_t>(mi)];
    const ContourTable& c1 = route_contour(search, m.first_slot);
    const ContourTable& c2 = route_contour(search, m.second_slot);
    ChainStep& step = path.steps[static_cast<std::size_t>(s)];
    step.first_slot = m.first_slot;
    step.second_slot = m.second_slot;
    step.depart_index = m.depart;
    step.arrive_index = m.arrive;
    double length = 0.0;
    const int b = path.sample_count;
    if (s == 0) {
      step.arc_samples = append_start_arc(path, c1, m.depart, length);
      set_origins(ws, 0, step.arc_samples, SampleOrigin{0, mi, 0, 0, 1});
    } else {
      const int from = path.steps[static_cast<std::size_t>(s - 1)].arrive_index;
      step.arc_samples = append_contour_arc(path, b, c1, from, m.depart, m.direction, length);
      const int start = reduced_index(c1, from);
      for (int j = 0; j <= step.arc_samples && b + j <= LAST_SAMPLE; ++j) {
        const int i = reduced_index(c1, m.direction > 0 ? start + j : start - j);
        ws.origins[static_cast<std::size_t>(b + j)] =
            SampleOrigin{s, ARC_SAMPLE, m.first_slot, i, m.direction};
      }
    }
    step.arc_length = length;
    path.sample_count += step.arc_samples;
    path.length += length;
    const int t = path.sample_count;
    step.tangent_samples = append_tangent_segment(path, t, c1, m.depart, c2, m.arrive, length);
    step.tangent_length = length;
    // A tangent of length 0 keeps the heading already there: the sample is the step's as a whole.
    set_origins(ws, t, step.tangent_samples,
                length > 0.0 ? SampleOrigin{s, mi, 0, 0, 1} : SampleOrigin{s, STEP_SAMPLE, 0, 0, 1});
    path.sample_count += step.tangent_samples;
    path.length += length;
    path.chain_length = s;
    if (m.second_slot == FINAL_CIRCLES_SLOT) {
      ChainStep& closing = path.steps[static_cast<std::size_t>(s + 1)];
      const int f = path.sample_count;
      closing.arc_samples = append_final_arc(path, f, c2, m.arrive, length);
      closing.arc_length = length;
      set_origins(ws, f, closing.arc_samples, SampleOrigin{s, mi, 0, 0, 1});
      path.sample_count += closing.arc_samples;
      path.length += length;
    }
  }
}

PathVerdict judge_trial(Search& search, VerdictMode mode) {
  RouteWorkspace& ws = search.ws;
  const PathSlot& path = ws.trial;
  const bool free_copy = is_free_space_copy(path, 1);
  profile_of_path(search.scene, path, free_copy, ws.trial_profile);
  const int last = std::clamp(path.sample_count, 0, LAST_SAMPLE);
  for (int j = 0; j <= last; ++j) {
    const PathSample& q = path.samples[static_cast<std::size_t>(j)];
    ws.trial_poses[static_cast<std::size_t>(j)] = Pose{q.x, q.y, q.heading};
  }
  const std::size_t n = static_cast<std::size_t>(last + 1);
  const VerdictPath trial{std::span<const Pose>(ws.trial_poses.data(), n),
                          std::span<const double>(ws.trial_profile.s.data(), n),
                          std::span<const double>(ws.trial_profile.curvature.data(), n)};
  // The search's own verdicts run in parts on the pool; the notice's whole verdict in one.
  const int threads = job_thread_count(search.problem.threads, MAX_JOB_THREADS);
  const PathVerdict v =
      mode == VerdictMode::FIRST_FAILURE
          ? judge_path_in_parts(ws.verdict_scene, ws.verdict_limits, trial, search.problem.pool, threads - 1)
          : judge_path(ws.verdict_scene, ws.verdict_limits, trial, {}, mode);
  ws.stats.judged += 1;
  ws.stats.placements += v.placements;
  return v;
}

// Rules out the part of the graph that decides the trial route's first failure, so that no route holding
// it comes back: the samples the failed check reads (the sample, and the one before for the sweep, a kink
// or a cusp, and the one after too for the curvature, which is measured between its neighbours) all come
// from one move, or all from one arc's samples with the contour's heading, or else from one step and the
// tangent before it. False when the bans are full.
bool refuse_route(Search& search, const PathVerdict& v) {
  RouteWorkspace& ws = search.ws;
  RouteRefusal& r = ws.refusal;
  if (r.routes == 0) {
    r.shortest_steps = ws.route_steps;
    r.shortest = ws.route;
  }
  r.routes += 1;
  assert(v.reason_count > 0);
  const VerdictReason* first = &v.reasons[0];
  for (int i = 1; i < v.reason_count; ++i) {
    if (v.reasons[static_cast<std::size_t>(i)].sample < first->sample)
      first = &v.reasons[static_cast<std::size_t>(i)];
  }
  const VerdictKind kind = first->kind;
  r.by_kind[static_cast<std::size_t>(kind)] += 1;
  if (kind == VerdictKind::BODY && r.by_kind[static_cast<std::size_t>(kind)] == 1) r.first_body = *first;
  if (kind == VerdictKind::CLEARANCE && r.by_kind[static_cast<std::size_t>(kind)] == 1)
    r.first_clearance = *first;

  const int last = std::clamp(ws.trial.sample_count, 0, LAST_SAMPLE);
  const int j = std::clamp(first->sample, 0, last);
  const int lo = kind == VerdictKind::CLEARANCE ? j : std::max(j - 1, 0);
  const int hi = kind == VerdictKind::CURVATURE ? std::min(j + 1, last) : j;
  const SampleOrigin& o = ws.origins[static_cast<std::size_t>(lo)];
  bool one_move = o.move >= 0;
  bool one_arc = o.move == ARC_SAMPLE;
  int step = 0;
  for (int i = lo; i <= hi; ++i) {
    const SampleOrigin& q = ws.origins[static_cast<std::size_t>(i)];
    one_move = one_move && q.move == o.move;
    one_arc = one_arc && q.move == ARC_SAMPLE && q.step == o.step;
    step = std::max(step, q.step);
  }
  ws.stats.bans += 1;
  if (one_move || step == 0) {
    ws.banned[static_cast<std::size_t>(one_move ? o.move : ws.route[0])] = true;
    return true;
  }
  if (one_arc) {
    if (ws.arc_ban_count >= MAX_ROUTE_BANS) return !(r.gave_up = true);
    int& head = ws.arc_ban_head[static_cast<std::size_t>(o.slot)]
                               [static_cast<std::size_t>(direction_index(o.direction))];
    ws.arc_bans[static_cast<std::size_t>(ws.arc_ban_count)] = ArcBan{o.index, hi - lo, head};
    head = ws.arc_ban_count++;
    return true;
  }
  if (ws.step_ban_count >= MAX_ROUTE_BANS) return !(r.gave_up = true);
  const int from = ws.route[static_cast<std::size_t>(step - 1)];
  int& head = ws.step_ban_head[static_cast<std::size_t>(from)];
  ws.step_bans[static_cast<std::size_t>(ws.step_ban_count)] =
      StepBan{ws.route[static_cast<std::size_t>(step)], head};
  head = ws.step_ban_count++;
  return true;
}

// The whole verdict of the shortest turned-down route, for the notice.
void judge_shortest_refused(Search& search) {
  RouteWorkspace& ws = search.ws;
  build_trial(search, ws.refusal.shortest_steps, ws.refusal.shortest);
  ws.refusal.verdict = judge_trial(search, VerdictMode::WHOLE_PATH);
}

// A radius as the notice gives it: at least one decimal, at most three ("1.0", "0.7", "1.25").
void format_radius(double r, std::array<char, 32>& out) {
  int n = std::snprintf(out.data(), out.size(), "%.3f", r);
  while (n > 0 && out[static_cast<std::size_t>(n - 1)] == '0' && n >= 2 &&
         out[static_cast<std::size_t>(n - 2)] != '.') {
    out[static_cast<std::size_t>(--n)] = '\0';
  }
}

// "obstacle 3" or "the wall".
void format_outline(int slot, std::array<char, 32>& out) {
  if (slot == FRAME_SLOT || slot <= 0) {
    std::snprintf(out.data(), out.size(), "the wall");
  } else {
    std::snprintf(out.data(), out.size(), "obstacle %d", slot);
  }
}

// The clearance failure to name: the shortest turned-down route's own, else the first one met.
const VerdictReason& named_failure(const RouteRefusal& r, VerdictKind kind) {
  const VerdictReason* own = find_reason(r.verdict, kind);
  if (own != nullptr) return *own;
  return kind == VerdictKind::BODY ? r.first_body : r.first_clearance;
}

void note_no_feasible_route(AppState& app, const RouteRefusal& r) {
  const auto count = [&](VerdictKind k) { return r.by_kind[static_cast<std::size_t>(k)]; };
  std::array<char, STATUS_CAPACITY> text{};
  std::size_t n = 0;
  const auto add = [&](const char* format, auto... args) {
    if (n >= text.size()) return;
    const int w = std::snprintf(text.data() + n, text.size() - n, format, args...);
    if (w > 0) n = std::min(text.size() - 1, n + static_cast<std::size_t>(w));
  };
  if (r.gave_up) {
    add("No feasible route found among the %d shortest routes: each ", r.routes);
  } else {
    add("No feasible route: every route ");
  }
  const char* joint = "";
  if (count(VerdictKind::CURVATURE) + count(VerdictKind::KINK) > 0) {
    std::array<char, 32> radius{};
    format_radius(app.scene().vehicle.min_turning_radius, radius);
    add("turns tighter than %s m", radius.data());
    joint = " or ";
  }
  for (const VerdictKind kind : {VerdictKind::BODY, VerdictKind::CLEARANCE}) {
    if (count(kind) == 0) continue;
    const VerdictReason& why = named_failure(r, kind);
    std::array<char, 32> outline{};
    format_outline(why.slot, outline);
    add("%spasses %.2f m from %s%s", joint, std::max(why.value, 0.0), outline.data(),
        kind == VerdictKind::BODY ? " with the body" : "");
    joint = " or ";
  }
  if (count(VerdictKind::CUSP) > 0) add("%sreverses", joint);
  set_status(app.session.ui.status, std::string_view(text.data(), n));
}

// The shortest route the problem admits, in search.ws (route_steps, route, route_length); false without.
bool run_search(Search& search) {
  RouteWorkspace& ws = search.ws;
  ws.stats = RouteSearchStats{};
  std::array<int, MAX_ROUTE_CONTOURS> usable{};
  const int usable_count = usable_contours(search, usable);
  prepare_clearance(search.scene.world, std::min(search.scene.obstacle_count, MAX_OBSTACLES), ws.clearance,
                    search.scene.vehicle.clearance);
  compute_candidates(search, usable, usable_count);
  build_moves(search, usable, usable_count);
  clear_bans(ws);
  if (search.problem.feasible_only) prepare_feasibility(search);

  for (;;) {
    if (search.problem.feasible_only) keep_helpers_awake(search, VERDICT_AHEAD);
    const int end = shortest_terminal(search);
    ws.stats.searches += 1;
    ws.route_steps = 0;
    ws.route_length = 0.0;
    if (end < 0) break;
    take_route(ws, end);
    if (!search.problem.feasible_only) return true;
    build_trial(search, ws.route_steps, ws.route);
    const PathVerdict v = judge_trial(search, VerdictMode::FIRST_FAILURE);
    if (v.feasible) return true;
    if (!refuse_route(search, v)) break;
  }
  ws.route_steps = 0;
  ws.route_length = 0.0;
  if (ws.refusal.routes > 0) judge_shortest_refused(search);
  return false;
}

}  // namespace

RouteResult plan_route(const RouteProblem& problem, RouteWorkspace& ws) {
  assert(problem.scene != nullptr);
  Search search{problem, *problem.scene, ws};
  // The helpers wake while the search prepares its first batch.
  keep_helpers_awake(search, FIRST_BATCH_AHEAD);
  RouteResult result;
  if (run_search(search)) {
    result.status = RouteStatus::FOUND;
    result.steps = ws.route_steps;
    result.moves = ws.route;
    result.length = ws.route_length;
  } else if (ws.refusal.routes > 0) {
    // Collision-free routes exist, and the vehicle can drive none of them.
    result.status = RouteStatus::NO_FEASIBLE_ROUTE;
  } else if (problem.forward_only) {
    // Tell a walled-in final pose from one reached only by backing up somewhere.
    RouteProblem any = problem;
    any.forward_only = false;
    any.feasible_only = false;
    Search probe{any, *problem.scene, ws};
    const bool reversing = run_search(probe);
    ws.route_steps = 0;
    ws.route_length = 0.0;
    result.status = reversing ? RouteStatus::ONLY_REVERSING_ROUTES : RouteStatus::NO_ROUTE;
  }
  result.refusal = ws.refusal;
  return result;
}

RouteProblem route_problem(const AppState& app) {
  const RouteWorkspace& ws = app.scratch.route;
  return RouteProblem{&app.scene(), ws.forward_only, ws.feasible_only, ws.threads, app.route_workers.get()};
}

bool find_shortest_route(AppState& app) {
  return plan_route(route_problem(app), app.scratch.route).status == RouteStatus::FOUND;
}

bool compute_shortest_route(AppState& app) {
  const RouteResult result = plan_route(route_problem(app), app.scratch.route);
  app.session.ui.route_status = result.status;
  switch (result.status) {
    case RouteStatus::FOUND:
      build_route(app, result);
      return true;
    case RouteStatus::NO_FEASIBLE_ROUTE:
      // Say what blocks the routes the vehicle cannot drive.
      note_no_feasible_route(app, result.refusal);
      return false;
    case RouteStatus::ONLY_REVERSING_ROUTES:
      set_status(app.session.ui.status, ONLY_REVERSING_ROUTES);
      return false;
    case RouteStatus::NO_ROUTE:
      return false;
  }
  return false;
}

KeyResult route_key(AppState& app) {
  // Routes that all back up somewhere, or that the vehicle cannot drive, have said so already.
  if (!compute_shortest_route(app) && app.session.ui.route_status == RouteStatus::NO_ROUTE)
    note_no_route(app);
  return {};
}

}  // namespace agv
