#include "base/job_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace agv {

JobPool::JobPool(int helpers) {
  const int wanted = std::clamp(helpers, 0, MAX_POOL_HELPERS);
  for (; started_ < wanted; ++started_) {
    try {
      const int worker = started_ + 1;
      threads_[static_cast<std::size_t>(started_)] = std::thread([this, worker] { serve(worker); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

JobPool::~JobPool() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (int t = 0; t < started_; ++t) threads_[static_cast<std::size_t>(t)].join();
}

void JobPool::claim(const void* job, Invoke invoke, int count, int worker) {
  for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
       i = next_.fetch_add(1, std::memory_order_relaxed)) {
    invoke(job, i, worker);
  }
}

// How long a helper stays awake for the next batch.
constexpr auto AWAKE = std::chrono::microseconds(100);

void JobPool::serve(int worker) {
  unsigned seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!stop_ && batches_.load(std::memory_order_relaxed) == seen) {
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + AWAKE;
      while (batches_.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < until) {
      }
      lock.lock();
    }
    work_.wait(lock, [&] { return stop_ || batches_.load(std::memory_order_relaxed) != seen; });
    if (stop_) return;
    seen = batches_.load(std::memory_order_relaxed);
    if (!open_ || worker > helpers_) continue;
    const void* job = job_;
    const Invoke invoke = invoke_;
    const int count = count_;
    ++active_;
    lock.unlock();
    claim(job, invoke, count, worker);
    lock.lock();
    if (--active_ == 0) done_.notify_one();
  }
}

int JobPool::run_batch(int count, int helpers, const void* job, Invoke invoke) {
  const int joined = std::min({helpers, started_, count - 1});
  {
    const std::lock_guard lock(mutex_);
    job_ = job;
    invoke_ = invoke;
    count_ = count;
    helpers_ = joined;
    next_.store(0, std::memory_order_relaxed);
    open_ = true;
    batches_.fetch_add(1, std::memory_order_relaxed);
  }
  work_.notify_all();
  // The calling thread claims jobs as the helpers do, so a batch finishes even while they sleep.
  claim(job, invoke, count, 0);
  // Every job is claimed; it is done once the helpers that claimed one have left the batch.
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return active_ == 0; });
  open_ = false;
  return joined + 1;
}

}  // namespace agv
