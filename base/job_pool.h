// Threads started once and kept waiting, for batches of independent jobs on the key path (the vehicle
// models along a run path, the route search's scans and checks), where starting threads per batch would
// cost more than the jobs.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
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

  // A batch for up to `helpers` helpers follows within `ahead`: wakes them now, to watch for it until
  // then. Waking a sleeping thread costs tens of microseconds on a virtual machine whose idle processors
  // halt; a caller with other work before its batch hides that cost behind it.
  void wake(int helpers, std::chrono::microseconds ahead);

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
    int threads = 1;
    for (int first = 0; first < count; first += MAX_BATCH) {
      const int n = count - first < MAX_BATCH ? count - first : MAX_BATCH;
      const auto part = [&job, first](int i, int worker) { job(first + i, worker); };
      const Invoke invoke = [](const void* j, int i, int worker) {
        (*static_cast<const decltype(part)*>(j))(i, worker);
      };
      const int t = run_batch(n, helpers, &part, invoke);
      threads = t > threads ? t : threads;
    }
    return threads;
  }

 private:
  using Invoke = void (*)(const void*, int, int);
  // A batch's jobs are claimed from one word holding the batch's number, its size and the next job, so
  // that a helper late for a batch that has ended can never claim a job of the next.
  static constexpr int INDEX_BITS = 20;
  static constexpr int MAX_BATCH = (1 << INDEX_BITS) - 1;

  // A helper's wake-up word: the waker counts a post and, only if the helper said it sleeps, wakes it.
  struct alignas(64) Helper {
    std::atomic<std::uint32_t> posts{0};
    std::atomic<bool> asleep{false};
  };

  int run_batch(int count, int helpers, const void* job, Invoke invoke);
  void serve(int worker);
  void post(int worker);
  // Claims and runs jobs of batch `number` until none is left.
  void claim(std::uint32_t number, int worker);

  std::mutex batch_;  // held by the thread whose batch runs
  // The open batch: set before its number is published (release) and kept until all its jobs are done.
  const void* job_ = nullptr;
  Invoke invoke_ = nullptr;
  std::atomic<int> joined_{0};            // helpers 1..joined_ may take part
  std::atomic<std::uint32_t> number_{0};  // batches opened so far (24 bits of it in claim_)
  std::atomic<std::uint64_t> claim_{0};   // number << 40 | count << 20 | next
  std::atomic<int> done_{0};              // jobs of the open batch finished
  std::atomic<bool> caller_asleep_{false};
  std::atomic<int> woken_{0};                 // helpers 1..woken_ told of a batch ahead
  std::atomic<std::int64_t> awake_until_{0};  // when they may sleep again (steady clock ticks)
  std::atomic<bool> stop_{false};
  std::array<Helper, MAX_POOL_HELPERS + 1> helper_{};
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
