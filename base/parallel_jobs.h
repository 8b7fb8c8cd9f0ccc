// Runs a batch of independent jobs on a few threads, for the route search's scans and checks.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>

namespace agv {

inline constexpr int MAX_JOB_THREADS = 64;

// The threads a batch of `jobs` jobs runs on: `requested` (0: every core), at least 1, at most one per job.
inline int job_thread_count(int requested, int jobs) {
  int t = requested;
  if (t <= 0) t = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(t, 1, std::min(jobs < 1 ? 1 : jobs, MAX_JOB_THREADS));
}

// Runs job(i, scratch) for i = 0..count - 1 on up to `requested` threads (0: every core), the calling
// thread among them, each with its own Scratch. Jobs must write disjoint data; which thread runs which job
// does not change any result. A thread that cannot be started leaves its jobs to the others. Returns the
// number of threads that ran.
template <typename Scratch, typename Job>
int run_parallel(int requested, int count, const Job& job) {
  std::atomic<int> next{0};
  auto worker = [&]() {
    Scratch scratch{};
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i, scratch);
  };
  const int wanted = job_thread_count(requested, count);
  std::array<std::thread, MAX_JOB_THREADS> helpers;
  int started = 0;
  for (; started < wanted - 1; ++started) {
    try {
      helpers[static_cast<std::size_t>(started)] = std::thread(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker();
  for (int t = 0; t < started; ++t) helpers[static_cast<std::size_t>(t)].join();
  return started + 1;
}

// The Scratch of jobs that need none.
struct NoScratch {};

}  // namespace agv
