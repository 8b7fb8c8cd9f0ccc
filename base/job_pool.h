// Threads started once and kept waiting, for batches of independent jobs on the key path (the vehicle
// models along a run path, the route search's scans and checks), where starting threads per batch would
// cost more than the jobs.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace agv {

// One helper fewer than the most threads a batch of the route search runs on (base/parallel_jobs.h).
inline constexpr int MAX_POOL_HELPERS = 63;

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
  int run(int count, const Job& job) {
    return run(count, MAX_POOL_HELPERS, [&job](int i, int) { job(i); });
  }

  // As run, on at most `helpers` of the helpers, job(i, worker) told which thread runs it: 0 the calling
  // thread, 1..helpers() a helper, so that a job can use scratch of its thread's own. Returns the threads
  // the batch was handed to (1 when it ran on the calling thread alone).
  template <typename Job>
  int run(int count, int helpers, const Job& job) {
    std::unique_lock batch(batch_, std::try_to_lock);
    if (!batch.owns_lock() || helpers <= 0 || started_ == 0 || count <= 1) {
      for (int i = 0; i < count; ++i) job(i, 0);
      return 1;
    }
    return run_batch(count, helpers, &job,
                     [](const void* j, int i, int worker) { (*static_cast<const Job*>(j))(i, worker); });
  }

 private:
  using Invoke = void (*)(const void*, int, int);
  int run_batch(int count, int helpers, const void* job, Invoke invoke);
  void serve(int worker);
  // Claims and runs jobs of the open batch until none is left.
  void claim(const void* job, Invoke invoke, int count, int worker);

  std::mutex batch_;  // held by the thread whose batch runs
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  // The open batch, set under the mutex: helpers join it only while it is open, so a helper waking late
  // never runs a job of a batch that has ended.
  const void* job_ = nullptr;
  Invoke invoke_ = nullptr;
  int count_ = 0;
  int helpers_ = 0;  // helpers 1..helpers_ may join it
  // Batches opened so far (changed under the mutex), to wake each helper once per batch: a helper that has
  // run out of jobs watches it a little while before it sleeps, so that batches in quick succession (a
  // key's passes) need no wake-up each.
  std::atomic<unsigned> batches_{0};
  bool open_ = false;
  int active_ = 0;  // helpers inside the open batch
  // The next job to claim: claimed without the mutex, as jobs of a few microseconds would queue on it.
  std::atomic<int> next_{0};
  bool stop_ = false;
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
