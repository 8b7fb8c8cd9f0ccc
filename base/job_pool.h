// A few threads started once and kept waiting, for small batches of independent jobs on the key path
// (the vehicle models along a run path), where starting threads per batch would cost more than the jobs.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace agv {

inline constexpr int MAX_POOL_HELPERS = 7;

class JobPool {
 public:
  // Starts `helpers` threads (clamped to 0..MAX_POOL_HELPERS; fewer when the system refuses one).
  explicit JobPool(int helpers);
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  int helpers() const { return started_; }

  // Runs job(i) for i = 0..count - 1 on the helpers and the calling thread, and returns when all are done.
  // Jobs must write disjoint data; which thread runs which job changes no result. Allocates nothing.
  // One batch at a time: a thread that finds the pool running another's batch runs its own jobs itself.
  template <typename Job>
  void run(int count, const Job& job) {
    std::unique_lock batch(batch_, std::try_to_lock);
    if (!batch.owns_lock()) {
      for (int i = 0; i < count; ++i) job(i);
      return;
    }
    run_batch(count, &job, [](const void* j, int i) { (*static_cast<const Job*>(j))(i); });
  }

 private:
  using Invoke = void (*)(const void*, int);
  void run_batch(int count, const void* job, Invoke invoke);
  void serve();

  std::mutex batch_;  // held by the thread whose batch runs
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  const void* job_ = nullptr;
  Invoke invoke_ = nullptr;
  int count_ = 0;  // jobs of the current batch
  int next_ = 0;   // the next job to claim; claimed under the mutex, so a late helper never runs a stale job
  int finished_ = 0;  // jobs of the current batch that have returned
  bool stop_ = false;
  // Batches started so far: a helper that has run out of jobs watches it a little while before it
  // sleeps, so that batches in quick succession (a key's passes) need no wake-up each.
  std::atomic<unsigned> batches_{0};
  std::array<std::thread, MAX_POOL_HELPERS> threads_;
  int started_ = 0;
};

// The JobPool of a state, shared by its copies (a batch evaluation's copy, a test's snapshot), so that a
// copy compares equal byte for byte and never outlives the threads it uses; copies used side by side run
// whatever finds the pool busy on their own threads, to the same results.
class PoolSlot {
 public:
  // Starts the pool once (later calls keep it).
  void start(int helpers) {
    if (!pool_) pool_ = std::make_shared<JobPool>(helpers);
  }
  JobPool* get() const { return pool_.get(); }

 private:
  std::shared_ptr<JobPool> pool_;
};

}  // namespace agv
